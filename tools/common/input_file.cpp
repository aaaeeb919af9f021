/*
 * Loads a whole input file into memory and gives shared helpers for reporting failures.
 * ReadInputFile checks that the path exists and is no directory, then reads in chunks up to a byte
 * limit. On failure it leaves out empty and puts a phrase in reason, which FailOn prints after the
 * program name and path. GuardMain wraps a tool's body so that an escaping exception becomes exit
 * status 2.
 */
#include "input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

namespace tools {

namespace fs = std::filesystem;

bool ReadInputFile(const std::string& path, std::string& out, std::string& reason,
                   bool requireContent, size_t prefix) {
    // One byte beyond the largest input tells a file that is too large.
    const size_t limit = prefix > 0 ? prefix : kLargestInput + 1;
    out.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        // A missing file gets the plain message, while other failures, such as a parent directory
        // without access, keep the system's text.
        reason = ec && ec != std::errc::no_such_file_or_directory
                     ? "cannot be read: " + ec.message()
                     : "no such file";
        return false;
    }
    if (fs::is_directory(status)) {
        reason = "is a directory, not a file";
        return false;
    }
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        reason = std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    char buffer[65536];
    bool failed = false;
    try {
        while (out.size() < limit) {
            const size_t want = std::min(sizeof buffer, limit - out.size());
            const size_t got = std::fread(buffer, 1, want, f);
            out.append(buffer, got);
            // A short read means end of file or an error, and only ferror tells them apart.
            if (got < want) {
                failed = std::ferror(f) != 0;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        out.clear();
        reason = "is too large to read into memory";
        return false;
    }
    // Saved before fclose, which may change errno.
    const int readErrno = errno;
    std::fclose(f);
    if (failed) {
        out.clear();
        reason = std::string("read error: ") + std::strerror(readErrno);
        return false;
    }
    // Exactly 268435456 bytes pass; the one extra byte allowed by limit is what trips this test.
    if (out.size() > kLargestInput) {
        out.clear();
        reason = "is larger than " + std::to_string(kLargestInput >> 20) + " MiB";
        return false;
    }
    if (requireContent && out.empty()) {
        reason = "is empty";
        return false;
    }
    return true;
}

int FailOn(const char* program, const std::string& path, const std::string& reason,
           int status) {
    std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), reason.c_str());
    return status;
}

int GuardMain(const char* program, const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", program);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: internal error: %s\n", program, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: internal error\n", program);
    }
    return 2;
}

}  // namespace tools
