// A hint to the processor to start loading a body's record before its turn
// or its pair reads it. The records lie wherever they were allocated, so
// the hardware's own prefetching cannot guess them; with 10000 bodies the
// step waited on them. Changes no result.
#pragma once

#include <cstddef>

#include "world/body.h"

namespace tb {

inline void PrefetchBody(const RigitBody& b) {
#if defined(__GNUC__) || defined(__clang__)
    const char* p = reinterpret_cast<const char*>(&b);
    for (std::size_t offset = 0; offset < sizeof(RigitBody); offset += 64) __builtin_prefetch(p + offset);
#else
    (void)b;
#endif
}

}  // namespace tb
