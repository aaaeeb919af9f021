// The frame-rate meter: counts calls and measures every 60th against the
// millisecond clock.
#include "api/fps.h"

#include <limits>

#include "platform/platform.h"

namespace tb {

float Fps::Tick() {
    constexpr int32_t kPeriod = 60;
    if (frameCount == 0) lastTime = MillisecondClock();
    if (frameCount == kPeriod) {
        const uint32_t now = MillisecondClock();
        // Unsigned difference: correct across the counter's wrap-around.
        const uint32_t elapsed = now - lastTime;
        lastTime = now;
        // Double precision, rounded to float. Sixty calls within one
        // millisecond divide by zero: +infinity, written out so that no
        // division by zero happens.
        const double perFrame = static_cast<double>(elapsed) / kPeriod;
        rate = elapsed == 0 ? std::numeric_limits<float>::infinity()
                            : static_cast<float>(1000.0 / perFrame);
        frameCount = 0;
    }
    frameCount += 1;
    return rate;
}

}  // namespace tb
