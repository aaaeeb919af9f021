// STUB: replaced by the module's implementation.
#include "api/fps.h"
#include "platform/platform.h"

namespace tb {
float Fps::Tick() { return rate; }
}  // namespace tb
