// A switch between the fast loops of the step (candidate pairs from a
// spatial grid, one vertex per iteration in the body update, bounded
// triangle rejection in the segment tests, the SSE2 lanes of the shape
// restore, point weights and vertex refresh) and the straightforward
// loops and scalar code they replace. Both give the same results bit for
// bit; the straightforward ones stay for the equivalence tests and for
// measuring.
#pragma once

namespace tb {

// true: the straightforward loops. false (the default): the fast loops.
void SetReferenceLoops(bool on);
bool ReferenceLoops();

}  // namespace tb
