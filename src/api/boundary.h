// The exported functions' boundary: no exception may reach the host (a C
// caller cannot catch it, and the DLL's caller may not even be C++). The
// work that can allocate runs inside Guarded; what it leaves after a
// failure is made sound by the work itself (AddObjects undoes a partial
// add); the export then returns as if it had nothing to do.
#pragma once

namespace tb {

template <typename Work>
void Guarded(Work&& work) noexcept {
    try {
        work();
    } catch (...) {
    }
}

template <typename Result, typename Work>
Result Guarded(Result fallback, Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return fallback;
    }
}

}  // namespace tb
