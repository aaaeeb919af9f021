/*
 * Keeps one plain process-wide flag; setting it affects later queries only.
 */
#include "math/reference_loops.h"

namespace tb {

namespace {
bool referenceLoops = false;
}  // namespace

void SetReferenceLoops(bool on) { referenceLoops = on; }
bool ReferenceLoops() { return referenceLoops; }

}  // namespace tb
