/*
 * Gives the test suites source-tree paths, per-process scratch files, vector comparisons and a
 * world reset around each test. AddSample builds its model path through SourcePath, and
 * WriteTempFile places files under TempDir. WorldTest resets the world on both sides of a test, so
 * bodies from one test don't reach the next.
 */
#include "support/test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace tbtest {

namespace fs = std::filesystem;

std::string SourcePath(const std::string& relative) {
    return std::string(TUMBREL_SOURCE_DIR) + "/" + relative;
}

std::string TempDir() {
    // The static runs its initialiser on the first call only; the process id in the name keeps
    // test programs running at once apart.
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

void ExpectVecEq(tb::Vec3f expected, tb::Vec3f actual) {
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
    EXPECT_EQ(expected.z, actual.z);
}

void ExpectVecNear(tb::Vec3f expected, tb::Vec3f actual, float tolerance) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

int AddSample(const std::string& model, tb::Vec3f at) {
    // Read before the add, which uses up ids.
    const int id = tb::NextBodyId();
    const std::string path = SourcePath("samples/models/" + model);
    TB_AddRigitObject(path.c_str(), at.x, at.y, at.z, 0, 0, 0);
    return id;
}

void WorldTest::SetUp() { tb::ResetWorld(); }
void WorldTest::TearDown() { tb::ResetWorld(); }

}  // namespace tbtest
