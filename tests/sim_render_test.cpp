// The pictures of tumbrel-sim: the PNG writer checked by decoding what it
// wrote, and the renderer's camera checked against the library's own view
// (TB_CheckCulling) with real bodies.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "png_writer.h"
#include "render.h"
#include "sheet.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"

namespace {

// Reads a PNG through libpng, independently of the writer under test. On failure it returns a
// default image, so the size checks of the callers fail instead of the read stopping the test run.
sim::Image Decode(const std::string& path) {
    png_image png{};
    // libpng requires the version to be set, and the other fields to be zero, before the read
    // begins.
    png.version = PNG_IMAGE_VERSION;
    sim::Image out;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return out;
    // This must come after the begin call, which fills in the format of the file. Setting RGB asks
    // for three bytes per pixel, the layout of Image::rgb.
    png.format = PNG_FORMAT_RGB;
    sim::Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    // A row stride of 0 means rows packed without gaps, so the buffer can be compared directly
    // with the image that was written.
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return out;
    }
    return image;
}

bool SamePixel(const sim::Image& a, const sim::Image& b, int x, int y) {
    return std::equal(a.At(x, y), a.At(x, y) + 3, b.At(x, y));
}

TEST(PngWriter, DecodedImageHasEveryByteAndTheSize) {
    // Width and height differ, so swapping them would be noticed, and a row of 21 bytes is not a
    // multiple of four, so padded rows would be too.
    sim::Image image(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            uint8_t* p = image.At(x, y);
            // Each channel has its own formula, so swapped channels or rows change the bytes. The
            // red value wraps in one pixel: at x = 6, y = 4 the sum 266 is stored as 10.
            p[0] = static_cast<uint8_t>(x * 37 + y * 11);
            p[1] = static_cast<uint8_t>(x * 5);
            p[2] = static_cast<uint8_t>(255 - y * 40);
        }
    std::string path = tbtest::TempDir() + "/pattern.png";
    std::string error;
    ASSERT_TRUE(sim::WritePng(path, image, &error)) << error;
    sim::Image back = Decode(path);
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.rgb, image.rgb);
    // A stream that could not be opened converts to false, so this checks that the file does not
    // exist.
    EXPECT_FALSE(std::ifstream(path + ".tmp")) << "the temporary file must be gone";
}

TEST(PngWriter, FailureIsReportedAndLeavesNoFile) {
    std::string error;
    std::string missingDir = tbtest::TempDir() + "/no/such/dir/x.png";
    EXPECT_FALSE(sim::WritePng(missingDir, sim::Image(4, 4), &error));
    EXPECT_NE(error.find(missingDir), std::string::npos) << error;

    std::string empty = tbtest::TempDir() + "/empty.png";
    // An image without pixels must be refused before anything appears under the final name.
    EXPECT_FALSE(sim::WritePng(empty, sim::Image(), &error));
    EXPECT_FALSE(std::ifstream(empty));
}

// Pixels of the library's 640 x 480 view: a point at depth d that lies
// d * tan(30 degrees) above the axis is on the top edge, and the
// horizontal extent is 320/240 of that.
TEST(Projection, MatchesTheLibraryScreen) {
    const double t = std::tan(30.0 * 3.14159265358979323846 / 180.0);
    // At yaw 90 the camera looks along +z, so from z = -200 a point at z = 0 has depth 200.
    sim::Camera camera{0, 50, -200, 90, 0};
    struct Case {
        double point[3];
        double px, py;
    };
    // At depth 200 the top edge is 200 * 0.577 = 115.5 above the axis and the right edge 154
    // beside it. The last point has the same sideways offset at depth 400, so it moves only half
    // of the 320 pixels: 320 - 160 = 160.
    const Case cases[] = {
        {{0, 50, 0}, 320, 240},
        {{0, 50 + 200 * t, 0}, 320, 0},
        {{0, 50 - 200 * t, 0}, 320, 480},
        {{200 * t * 4 / 3, 50, 0}, 640, 240},   // +x is to the right at angle 90
        {{-200 * t * 4 / 3, 50, 200}, 160, 240},  // twice as deep: half way
    };
    for (const Case& c : cases) {
        double px = 0, py = 0, depth = 0;
        ASSERT_TRUE(sim::ProjectToScreen(camera, c.point, 640, 480, px, py, depth));
        EXPECT_NEAR(px, c.px, 1e-6) << c.point[0] << " " << c.point[1] << " " << c.point[2];
        EXPECT_NEAR(py, c.py, 1e-6);
    }
    // This point is 100 behind the camera. The call must return false but still set the depth,
    // which is negative.
    double behind[3] = {0, 50, -300}, px, py, depth;
    EXPECT_FALSE(sim::ProjectToScreen(camera, behind, 640, 480, px, py, depth));
    EXPECT_LT(depth, 0);
}

struct ViewCase {
    const char* label;
    double yaw, pitch;
    double offset[3];  // body position minus camera position
    bool visible;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.label; }

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the one from WorldTest.
class RenderedView : public tbtest::WorldTest, public ::testing::WithParamInterface<ViewCase> {};

// A cube of side 10 drawn from a camera at (0, 50, 0): drawn exactly when
// the library's culling query says it is in the view, so the picture uses
// the library's yaw and pitch conventions.
TEST_P(RenderedView, DrawnExactlyWhenTheLibrarySeesIt) {
    const ViewCase& c = GetParam();
    const double eye[3] = {0, 50, 0};
    TB_AddRigitObject(tbtest::SourcePath("samples/models/cube10.mqo").c_str(),
                      eye[0] + c.offset[0], eye[1] + c.offset[1], eye[2] + c.offset[2], 0, 0, 0);
    ASSERT_EQ(TB_GetRigitNum(), 1);
    sim::Mesh mesh = sim::MeshOfBody(0);
    ASSERT_EQ(mesh.triangles.size(), 12u);

    sim::Camera camera{eye[0], eye[1], eye[2], c.yaw, c.pitch};
    sim::Image image(160, 120);
    std::vector<int> bodyAt;
    sim::RenderOptions options;
    // One sample per pixel, so that bodyAt can be indexed as row * 160 + column below.
    options.supersample = 1;
    // Without the floor nothing can hide the cube, even in the case where it lies at y = -150.
    options.floor = false;
    sim::RenderScene(camera, {mesh}, image, options, &bodyAt);
    // bodyAt holds the index of the mesh seen at each pixel; the single mesh passed has index 0.
    long covered = std::count(bodyAt.begin(), bodyAt.end(), 0);

    TB_Vec3d cam{eye[0], eye[1], eye[2]};
    // The query answers whether the body is culled, so 0 means in view and the flag has to be
    // turned round.
    EXPECT_EQ(TB_CheckCulling(0, &cam, c.yaw, c.pitch), c.visible ? 0 : 1) << c.label;
    EXPECT_EQ(covered > 0, c.visible) << c.label << ": " << covered << " pixels";
    if (c.visible) {
        double centre[3] = {eye[0] + c.offset[0], eye[1] + c.offset[1], eye[2] + c.offset[2]};
        double px, py, depth;
        ASSERT_TRUE(sim::ProjectToScreen(camera, centre, 160, 120, px, py, depth));
        // Some covered pixel is not enough: the cube must also be where its centre projects. With
        // the offset {120, 0, 200} that is column 142 of 160.
        EXPECT_EQ(bodyAt[static_cast<size_t>(py) * 160 + static_cast<size_t>(px)], 0) << c.label;
    }
}

// The yaw cases show the convention: 0 looks along -x, 90 along +z, 180 along +x and 270 along -z.
// A positive pitch looks up. The offset {0, 300, 200} is about 56 degrees above level, outside the
// 30 degree half angle of a level view, but only 11 degrees off the axis at pitch 45.
INSTANTIATE_TEST_SUITE_P(
    Cameras, RenderedView,
    ::testing::Values(ViewCase{"ahead_at_90", 90, 0, {0, 0, 200}, true},
                      ViewCase{"behind_at_90", 90, 0, {0, 0, -200}, false},
                      ViewCase{"ahead_at_0", 0, 0, {-200, 0, 0}, true},
                      ViewCase{"behind_at_0", 0, 0, {200, 0, 0}, false},
                      ViewCase{"ahead_at_180", 180, 0, {200, 0, 0}, true},
                      ViewCase{"ahead_at_270", 270, 0, {0, 0, -200}, true},
                      ViewCase{"diagonal_at_45", 45, 0, {-141, 0, 141}, true},
                      ViewCase{"side_at_45", 45, 0, {141, 0, 141}, false},
                      ViewCase{"inside_right_edge", 90, 0, {120, 0, 200}, true},
                      ViewCase{"beyond_right_edge", 90, 0, {300, 0, 200}, false},
                      ViewCase{"above_level_view", 90, 0, {0, 300, 200}, false},
                      ViewCase{"above_looking_up", 90, 45, {0, 300, 200}, true},
                      ViewCase{"below_looking_down", 90, -45, {0, -200, 200}, true},
                      ViewCase{"below_looking_up", 90, 45, {0, -200, 200}, false}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.label); });

class SheetPicture : public tbtest::WorldTest {};

// Two frames on a sheet, written and decoded: the sheet has the size of
// its tiles, each cube shows where the camera projects it, and the sky far
// from it is as in a picture of the empty world.
TEST_F(SheetPicture, DecodedSheetShowsTheBodiesWhereTheCameraSeesThem) {
    const int w = 160, h = 120;
    TB_AddRigitObject(tbtest::SourcePath("samples/models/cube10.mqo").c_str(), -30, 40, 0, 0, 0, 0);
    TB_AddRigitObject(tbtest::SourcePath("samples/models/cube10.mqo").c_str(), 30, 60, 0, 0, 0, 0);
    ASSERT_EQ(TB_GetRigitNum(), 2);
    std::vector<sim::Mesh> meshes = {sim::MeshOfBody(0), sim::MeshOfBody(1)};
    const sim::Camera cameras[2] = {{0, 50, -150, 90, 0}, {0, 120, -150, 90, -20}};

    // The empty pictures use the same cameras, so a pixel that differs from them can only come
    // from a cube.
    std::vector<sim::Image> frames, empty;
    for (const sim::Camera& camera : cameras) {
        frames.emplace_back(w, h);
        sim::RenderScene(camera, meshes, frames.back());
        empty.emplace_back(w, h);
        sim::RenderScene(camera, {}, empty.back());
    }
    sim::Image sheet = sim::MakeSheet(frames, {"step 0", "step 10"}, 2);
    std::string path = tbtest::TempDir() + "/sheet.png";
    std::string error;
    ASSERT_TRUE(sim::WritePng(path, sheet, &error)) << error;
    sim::Image decoded = Decode(path);
    ASSERT_EQ(decoded.width, sheet.width);
    ASSERT_EQ(decoded.height, sheet.height);
    // Two tiles side by side have three margins. The next checks make sure that this division left
    // no remainder and that the same margin is used above and below.
    const int margin = (decoded.width - 2 * w) / 3;
    ASSERT_EQ(decoded.width, 2 * w + 3 * margin);
    ASSERT_EQ(decoded.height, h + 2 * margin);
    EXPECT_EQ(decoded.rgb, sheet.rgb);

    for (int f = 0; f < 2; ++f) {
        // Cut the frame back out of the decoded sheet.
        sim::Image tile(w, h);
        // Frame f starts at column margin + f * (160 + margin). A row is copied as 3 * w bytes
        // because At points to the first of three bytes.
        for (int y = 0; y < h; ++y)
            std::copy(decoded.At(margin + f * (w + margin), margin + y),
                      decoded.At(margin + f * (w + margin), margin + y) + 3 * w, tile.At(0, y));
        for (int body = 0; body < 2; ++body) {
            double centre[3] = {body == 0 ? -30.0 : 30.0, body == 0 ? 40.0 : 60.0, 0};
            double px, py, depth;
            ASSERT_TRUE(sim::ProjectToScreen(cameras[f], centre, w, h, px, py, depth));
            EXPECT_FALSE(SamePixel(tile, empty[f], static_cast<int>(px), static_cast<int>(py)))
                << "frame " << f << " body " << body;
        }
        // Column 157 is near the right edge, away from both cubes, so a picture that differs
        // everywhere would fail here.
        EXPECT_TRUE(SamePixel(tile, empty[f], w - 3, 40)) << "frame " << f;
    }
}

TEST(FrameSteps, EvenlySpacedFromStartToEnd) {
    struct Case {
        long long total;
        int count;
        std::vector<long long> steps;
    };
    // Positions are rounded down: four frames over 10 steps fall at 0, 3.33, 6.67 and 10, giving
    // 0, 3, 6, 10. A single frame shows the end and not the start, and a count of zero gives no
    // frames.
    const Case cases[] = {
        {600, 6, {0, 120, 240, 360, 480, 600}},
        {10, 4, {0, 3, 6, 10}},
        {100, 1, {100}},
        {2, 6, {0, 1, 2}},  // never the same step twice
        {0, 6, {0}},
        {50, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::FrameSteps(c.total, c.count), c.steps) << c.total << " " << c.count;
}

}  // namespace
