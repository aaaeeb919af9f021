// The sample models: each loads with no diagnostic, has the size and
// layout its name promises, and every triangle faces outward under the
// reader's normal rule.
#include <algorithm>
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
    int32_t triangles;   // per object; 0: more than 333
    int32_t inner;       // inner vertices per object
};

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
        ASSERT_EQ(file.objectCount, s.objects) << s.file;
        for (int32_t i = 0; i < file.objectCount; ++i) {
            tb::ModelObject object;
            tb::RigitBody body;
            tb::ModelDiagnostic diag;
            ASSERT_TRUE(tb::MakeBodyFromObject(file, i, {0, 0, 0}, object, body, &diag))
                << s.file << " object " << i << ": " << diag.reason;
            EXPECT_EQ(body.pointCount - body.vertexCount, s.inner) << s.file;
            if (s.triangles > 0) {
                EXPECT_EQ(body.triangleCount, s.triangles) << s.file;
            } else {
                // More than the drawing buffer's 333 triangles.
                EXPECT_GT(body.triangleCount, 333) << s.file;
                EXPECT_LT(body.triangleCount, 1000) << s.file;
            }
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

TEST(Samples, EveryTriangleFacesAwayFromTheCentroid) {
    for (const Sample& s : kSamples) {
        const tb::ModelFile file = tb::LoadModelFile(SamplePath(s.file).c_str());
        for (int32_t i = 0; i < file.objectCount; ++i) {
            tb::ModelObject object;
            ASSERT_TRUE(tb::ParseModelObject(file, i, object, nullptr)) << s.file;
            const Vec3f c = tb::SurfaceCentroidOf(object);
            for (int32_t f = 0; f < object.faceCount; ++f) {
                const tb::ModelFace& face = object.faces[static_cast<size_t>(f)];
                if (face.cornerCount == 2) continue;
                const Vec3f* p = object.points.data();
                const Vec3f mid = (p[face.corners[0]] + p[face.corners[1]] + p[face.corners[2]]) *
                                  (1.0f / 3.0f);
                EXPECT_GT(tb::Dot(face.normal, mid - c), 0.0f)
                    << s.file << " object " << i << " face " << f;
                EXPECT_NEAR(tb::LengthSquared(face.normal), 1.0f, 1e-5f) << s.file;
            }
        }
    }
}

class SamplesAdded : public tbtest::WorldTest {};

TEST_F(SamplesAdded, EverySampleAddsAllItsBodiesWithoutDiagnostics) {
    int32_t expected = 0;
    for (const Sample& s : kSamples) {
        tb::AddObjects(SamplePath(s.file).c_str(), {0, 50, 0}, {0, 0, 0});
        EXPECT_TRUE(tb::LastAddDiagnostics().empty()) << s.file;
        expected += s.objects;
        EXPECT_EQ(tb::world.bodyCount, expected) << s.file;
    }
}

}  // namespace
