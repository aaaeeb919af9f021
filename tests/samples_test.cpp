// The sample models: each loads with no diagnostic, has the size and
// layout its name promises, and every triangle faces outward under the
// reader's normal rule.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/add_objects.h"
#include "model/body_build.h"
#include "model/model_file.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using tb::Vec3f;

struct Sample {
    const char* file;
    int32_t objects;
    Vec3f size;          // bounding box of every object (library frame)
    // Zero is a marker, not a count: it turns the exact comparison off and makes the test check
    // for 334 to 999 triangles instead.
    int32_t triangles;   // per object; 0: more than 333
    int32_t inner;       // inner vertices per object
};

// A box has six sides of two triangles each, hence 12. The ball row uses the zero marker, and
// inner_chain is the row with inner vertices.
const std::vector<Sample> kSamples = {
    {"cube2.mqo", 1, {2, 2, 2}, 12, 0},
    {"cube10.mqo", 1, {10, 10, 10}, 12, 0},
    {"cube20.mqo", 1, {20, 20, 20}, 12, 0},
    {"plank.mqo", 1, {40, 4, 10}, 12, 0},
    {"tallbox.mqo", 1, {10, 30, 10}, 12, 0},
    {"multi.mqo", 3, {10, 10, 10}, 12, 0},
    {"inner_chain.mqo", 1, {10, 10, 30}, 12, 3},
    {"ball.mqo", 1, {20, 20, 20}, 0, 0},
};

std::string SamplePath(const char* file) {
    return tbtest::SourcePath(std::string("samples/models/") + file);
}

TEST(Samples, EveryObjectIsAcceptedWithTheExpectedShape) {
    for (const Sample& s : kSamples) {
        const tb::ModelFile file = tb::LoadModelFile(SamplePath(s.file).c_str());
        // An ASSERT leaves the whole test, so after a wrong count the samples further down the
        // table are not checked in that run.
        ASSERT_EQ(file.objectCount, s.objects) << s.file;
        for (int32_t i = 0; i < file.objectCount; ++i) {
            // Declared inside the loop so that a reason printed on failure belongs to this object
            // and not to an earlier one.
            tb::ModelObject object;
            tb::RigitBody body;
            tb::ModelDiagnostic diag;
            ASSERT_TRUE(tb::MakeBodyFromObject(file, i, {0, 0, 0}, object, body, &diag))
                << s.file << " object " << i << ": " << diag.reason;
            // pointCount includes the inner vertices and vertexCount leaves them out, so the
            // difference is the inner count: 3 for inner_chain.mqo, 0 for a plain box.
            EXPECT_EQ(body.pointCount - body.vertexCount, s.inner) << s.file;
            if (s.triangles > 0) {
                EXPECT_EQ(body.triangleCount, s.triangles) << s.file;
            } else {
                // More than the drawing buffer's 333 triangles.
                EXPECT_GT(body.triangleCount, 333) << s.file;
                EXPECT_LT(body.triangleCount, 1000) << s.file;
            }
            // Starting from a real point instead of zero keeps the box right for an object that
            // does not contain the origin. The loop stops at vertexCount, so inner vertices do not
            // take part in the size.
            Vec3f lo = object.points[0], hi = object.points[0];
            for (int32_t k = 0; k < body.vertexCount; ++k) {
                const Vec3f& p = object.points[static_cast<size_t>(k)];
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
            EXPECT_NEAR(hi.x - lo.x, s.size.x, 1e-3f) << s.file;
            EXPECT_NEAR(hi.y - lo.y, s.size.y, 1e-3f) << s.file;
            EXPECT_NEAR(hi.z - lo.z, s.size.z, 1e-3f) << s.file;
        }
    }
}

// Every model file in samples/models, also those not listed above. Each
// object of a sample is convex, so outward means away from its centroid.
std::vector<std::string> AllSampleFiles() {
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(tbtest::SourcePath("samples/models"))) {
        if (entry.path().extension() == ".mqo") files.push_back(entry.path().string());
    }
    // directory_iterator gives no particular order; sorting makes the tests visit the files in the
    // same order on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// The tests below loop over this list and would pass without checking anything if it were empty.
// The comparison is not an equality because the directory may hold models that the table leaves
// out.
TEST(Samples, AllSampleFilesAreFound) {
    EXPECT_GE(AllSampleFiles().size(), kSamples.size());
}

TEST(Samples, EveryTriangleFacesAwayFromTheCentroid) {
    for (const std::string& path : AllSampleFiles()) {
        const tb::ModelFile file = tb::LoadModelFile(path.c_str());
        EXPECT_GT(file.objectCount, 0) << path;
        const char* name = path.c_str();
        for (int32_t i = 0; i < file.objectCount; ++i) {
            tb::ModelObject object;
            tb::RigitBody body;
            tb::ModelDiagnostic diag;
            ASSERT_TRUE(tb::MakeBodyFromObject(file, i, {0, 0, 0}, object, body, &diag))
                << name << " object " << i << ": " << diag.reason;
            const Vec3f c = tb::SurfaceCentroidOf(object);
            for (int32_t f = 0; f < object.faceCount; ++f) {
                const tb::ModelFace& face = object.faces[static_cast<size_t>(f)];
                // A face with two corners is an edge without area: it has no third corner to read
                // and no outward side.
                if (face.cornerCount == 2) continue;
                const Vec3f* p = object.points.data();
                const Vec3f mid = (p[face.corners[0]] + p[face.corners[1]] + p[face.corners[2]]) *
                                  (1.0f / 3.0f);
                // The mean of three corners lies on the face, so the vector from the centroid to
                // it has a positive part along an outward normal. In a cube of side 10 with its
                // centroid in the middle, the product is 5; a reversed corner order would give -5.
                EXPECT_GT(tb::Dot(face.normal, mid - c), 0.0f)
                    << name << " object " << i << " face " << f;
                EXPECT_NEAR(tb::LengthSquared(face.normal), 1.0f, 1e-5f) << name;
            }
        }
    }
}

class SamplesAdded : public tbtest::WorldTest {};

TEST_F(SamplesAdded, EverySampleAddsAllItsBodiesWithoutDiagnostics) {
    // Bodies of earlier files stay in the world, so this is a running total: a file with three
    // objects raises it by 3. It comes from loading the file separately, not from what AddObjects
    // reports.
    int32_t expected = 0;
    for (const std::string& path : AllSampleFiles()) {
        tb::AddObjects(path.c_str(), {0, 50, 0}, {0, 0, 0});
        EXPECT_TRUE(tb::LastAddDiagnostics().empty()) << path;
        expected += tb::LoadModelFile(path.c_str()).objectCount;
        EXPECT_EQ(tb::world.bodyCount, expected) << path;
    }
}

}  // namespace
