// The frame-rate meter behind TB_GetFps.
#pragma once

#include <cstdint>

namespace tb {

template <typename T>
class Singleton {
public:
    static T& Instance() {
        static T instance;
        return instance;
    }
    virtual ~Singleton() = default;

protected:
    Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;
};

class Fps : public Singleton<Fps> {
public:
    ~Fps() override = default;
    // One call of TB_GetFps: counts it and returns the current rate.
    float Tick();
    // Back to the state of a fresh meter (tests).
    void Reset() { lastTime = 0; frameCount = 0; rate = 0; }

    uint32_t lastTime = 0;
    int32_t frameCount = 0;
    float rate = 0;
};

}  // namespace tb
