#include "support/test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "world/world.h"

namespace tbtest {

namespace fs = std::filesystem;

std::string SourcePath(const std::string& relative) {
    return std::string(TUMBREL_SOURCE_DIR) + "/" + relative;
}

std::string TempDir() {
    static const std::string dir = [] {
        fs::path p = fs::temp_directory_path() /
                     ("tumbrel-test-" + std::to_string(static_cast<long>(getpid())));
        fs::create_directories(p);
        return p.string();
    }();
    return dir;
}

std::string WriteTempFile(const std::string& name, const std::string& content) {
    fs::path p = fs::path(TempDir()) / name;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return p.string();
}

void WorldTest::SetUp() { tb::ResetWorld(); }
void WorldTest::TearDown() { tb::ResetWorld(); }

}  // namespace tbtest
