// Whole-file reads with the C library, so that nothing throws: a stream
// would throw on a directory ("Is a directory") out of its read.
#include "platform/file_read.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace tb {

namespace {

std::string SystemReason(int error) {
    const char* text = error != 0 ? std::strerror(error) : nullptr;
    return text ? std::string(text) : std::string("unknown error");
}

}  // namespace

bool ReadWholeFile(const char* path, std::string* out, std::string* reason) noexcept {
    try {
        out->clear();
        if (!path) {
            *reason = "no path";
            return false;
        }
        errno = 0;
        std::FILE* f = std::fopen(path, "rb");
        if (!f) {
            *reason = SystemReason(errno);
            return false;
        }
        // Read in pieces to the end: a file that shrinks or grows while
        // it is read gives what was there, never a read past its end.
        char piece[1 << 16];
        bool failed = false;
        int error = 0;
        try {
            for (;;) {
                const size_t got = std::fread(piece, 1, sizeof piece, f);
                if (got > 0) {
                    if (out->size() + got > kLargestReadFile) {
                        std::fclose(f);
                        out->clear();
                        *reason = "larger than " + std::to_string(kLargestReadFile >> 20) + " MiB";
                        return false;
                    }
                    out->append(piece, got);
                }
                if (got < sizeof piece) {
                    if (std::ferror(f)) {
                        failed = true;
                        error = errno;
                    }
                    break;
                }
            }
        } catch (...) {
            std::fclose(f);
            throw;
        }
        std::fclose(f);
        if (failed) {
            out->clear();
            *reason = SystemReason(error);
            return false;
        }
        return true;
    } catch (...) {
        // Out of memory for the text (or for the reason itself).
        std::string().swap(*out);
        try {
            *reason = "out of memory";
        } catch (...) {
        }
        return false;
    }
}

}  // namespace tb
