// Helpers shared by the test suites.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "math/vec3.h"

namespace tbtest {

// Component-wise comparisons of vectors.
void ExpectVecEq(tb::Vec3f expected, tb::Vec3f actual);
void ExpectVecNear(tb::Vec3f expected, tb::Vec3f actual, float tolerance);

// Adds a sample model (a path under samples/models/) at a position,
// unturned, and returns the id of its first body.
int AddSample(const std::string& model, tb::Vec3f at);

// Path of a file in the source tree, e.g. SourcePath("samples/models/cube2.mqo").
std::string SourcePath(const std::string& relative);

// Writes content to a fresh file in a per-process temporary folder and
// returns its path. name may contain sub-folders.
std::string WriteTempFile(const std::string& name, const std::string& content);

// The per-process temporary folder (created on first use).
std::string TempDir();

// A test whose world starts as at library load and is cleared afterwards.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace tbtest
