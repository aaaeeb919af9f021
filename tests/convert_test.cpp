// The model converter: modellers' files converted and loaded by the
// library's own reader; triangle counts, normal directions (the signed
// volume of closed meshes), bounds and the report, per case; the
// exported functions' contract; --keep-faces bodies bit-identical; a
// converted file converted again unchanged.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/float_text.h"
#include "model/add_objects.h"
#include "model/model_file.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel_ext.h"

namespace {

// One conversion as the tests see it. When status is zero or negative, text stays empty and only
// the report tells why, so tests that need the text assert status > 0 before they load it.
struct Converted {
    int status = 0;  // bytes, or a negative code
    std::string text;
    std::string report;
};

Converted Convert(const std::string& in, int options = 0) {
    Converted c;
    // The first call passes no buffer and capacity 0, which only asks for the size. The second,
    // with the same text and options, fills a string of exactly that size and must return the same
    // number.
    c.status = TBX_ConvertModelTextWith(in.data(), static_cast<int>(in.size()), options, nullptr, 0);
    // Only a positive status is a size. A negative code cast to size_t would ask for an enormous
    // string.
    if (c.status > 0) {
        c.text.assign(static_cast<size_t>(c.status), '\0');
        int again = TBX_ConvertModelTextWith(in.data(), static_cast<int>(in.size()), options,
                                             c.text.data(), c.status);
        EXPECT_EQ(again, c.status);
    }
    // The report belongs to the latest conversion, so it has to be fetched here, before another
    // call to Convert replaces it. Its size counts the terminating zero.
    int n = TBX_ConvertModelReport(nullptr, 0);
    // The vector has at least one element and starts as zeros, so r.data() is a valid, empty C
    // string for the assignment below even when there is no report to copy.
    std::vector<char> r(static_cast<size_t>(n > 0 ? n : 1));
    TBX_ConvertModelReport(r.data(), n);
    c.report = r.data();
    return c;
}

// The reader's view and the physics body of one object, kept together because the tests need both:
// the body has the counts of triangles and surface vertices, the object has the points, corner
// indices, normals and UVs those counts apply to.
struct LoadedObject {
    tb::ModelObject object;
    tb::RigitBody body;
};

// Every object of the text through the reader and body construction; a
// rejected object or a reader's warning fails the test.
std::vector<LoadedObject> Load(const std::string& text) {
    // The checks below are EXPECTs because gtest's ASSERT macros can only return from a void
    // function. A rejected object therefore still takes its place in the result, and the indices
    // of later objects do not shift.
    const tb::ModelFile file = tb::ModelFileFromText(text);
    std::vector<LoadedObject> out(static_cast<size_t>(file.objectCount));
    for (int32_t i = 0; i < file.objectCount; ++i) {
        tb::ModelDiagnostic diag;
        EXPECT_TRUE(tb::MakeBodyFromObject(file, i, {0.0f, 0.0f, 0.0f}, out[i].object, out[i].body,
                                           &diag))
            << "object " << i << ": " << diag.reason << "\n" << text;
        for (const tb::ModelDiagnostic& w : out[i].object.warnings) {
            ADD_FAILURE() << "object " << i << " warning: " << w.reason;
        }
    }
    return out;
}

// Six times the signed volume enclosed by the triangles, in the library's
// axes: positive when every normal points out of a closed surface.
double SignedVolume(const LoadedObject& o) {
    // Each triangle adds a · ((b - a) × (c - a)), six times the signed volume of the tetrahedron
    // it makes with the origin. On a closed surface the parts outside cancel, wherever the origin
    // lies: a box of side 10 gives 6000, or -6000 with every face turned round. On an open surface
    // the sum means nothing.
    double v = 0.0;
    for (int32_t t = 0; t < o.body.triangleCount; ++t) {
        const tb::ModelFace& f = o.object.faces[static_cast<size_t>(t)];
        const tb::Vec3f a = o.object.points[static_cast<size_t>(f.corners[0])];
        const tb::Vec3f b = o.object.points[static_cast<size_t>(f.corners[1])];
        const tb::Vec3f c = o.object.points[static_cast<size_t>(f.corners[2])];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
        v += a.x * (uy * wz - uz * wy) + a.y * (uz * wx - ux * wz) + a.z * (ux * wy - uy * wx);
    }
    return v;
}

// Starts inside out, so the first point sets both ends of every axis. With no points it stays that
// way, and no comparison with real bounds can pass.
struct Bounds {
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};
};

// Takes only the first vertexCount points, the ones the surface uses. The inner vertices of a
// chain follow them, up to pointCount, and do not count towards the bounds.
Bounds SurfaceBounds(const LoadedObject& o) {
    Bounds b;
    for (int32_t i = 0; i < o.body.vertexCount; ++i) {
        const tb::Vec3f p = o.object.points[static_cast<size_t>(i)];
        const float c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = std::min(b.lo[k], c[k]);
            b.hi[k] = std::max(b.hi[k], c[k]);
        }
    }
    return b;
}

// A box from (x0, y0, z0) to (x1, y1, z1) in file coordinates, wound as
// the format's modellers wind it (normals out after the reader's z flip).
std::string BoxPoints(float x0, float y0, float z0, float x1, float y1, float z1,
                      const char* indent = "\t\t") {
    std::string s;
    // Corner k takes the upper x, y or z where bit 0, 1 or 2 is set, so corner 5 is (x1, y0, z1).
    // The quads of the box and its binary form rely on this numbering.
    for (int k = 0; k < 8; ++k) {
        s += indent;
        s += std::to_string((k & 1) ? x1 : x0) + " " + std::to_string((k & 2) ? y1 : y0) + " " +
             std::to_string((k & 4) ? z1 : z0) + "\n";
    }
    return s;
}
// The six quads of that box (outward in the library's axes).
const char* kBoxQuads[6] = {"4 V(0 1 3 2)", "4 V(4 6 7 5)", "4 V(0 4 5 1)",
                            "4 V(2 3 7 6)", "4 V(0 2 6 4)", "4 V(1 5 7 3)"};

std::string BoxFaces(const char* indent = "\t\t", const char* after = "") {
    std::string s;
    // Quad 0 1 3 2 shows the winding. It lies at the file's z0 and turns from +x towards +y, so
    // its normal is +z. In the file that points into the box, but once z is negated the box lies
    // below that face and the same normal points out.
    for (const char* q : kBoxQuads) s += std::string(indent) + q + after + "\n";
    return s;
}

// Writes one object chunk. The two counts are written as given and not taken from the text, so a
// caller who adds lines to points or faces must raise them too: six box quads and one line face
// need 7. What is passed as between lands after the vertex chunk and before the face chunk.
std::string Object(const std::string& name, const std::string& attributes,
                   const std::string& points, int pointCount, const std::string& faces,
                   int faceCount, const std::string& between = "") {
    return "Object \"" + name + "\" {\n" + attributes + "\tvertex " + std::to_string(pointCount) +
           " {\n" + points + "\t}\n" + between + "\tface " + std::to_string(faceCount) + " {\n" +
           faces + "\t}\n}\n";
}

std::string Doc(const std::string& objects) {
    return "Metasequoia Document\nFormat Text Ver 1.0\n\n" + objects + "Eof\n";
}

// The standard box, 0 to 10 on each axis of the file, so z runs from -10 to 0 in the library. The
// attributes go before the vertex chunk, which is where the mirror cases put their settings.
std::string Box(const std::string& attributes = "") {
    return Object("box", attributes, BoxPoints(0, 0, 0, 10, 10, 10), 8, BoxFaces(), 6);
}

// BVertex chunk of the box's corners, little-endian floats.
std::string BinaryBox() {
    // Eight corners of three 4-byte floats make the 96 bytes that the Vector line announces. The
    // corners are numbered as in BoxPoints, so the same quads fit.
    std::string data;
    for (int k = 0; k < 8; ++k) {
        const float c[3] = {(k & 1) ? 10.0f : 0.0f, (k & 2) ? 10.0f : 0.0f, (k & 4) ? 10.0f : 0.0f};
        for (float f : c) {
            uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            // Shifting out the lowest byte first gives little-endian data on any host: 10.0f, bits
            // 0x41200000, becomes 00 00 20 41. Many of these bytes are zero, so the text has to
            // travel with its length and never as a C string.
            for (int b = 0; b < 4; ++b) data += static_cast<char>((bits >> (8 * b)) & 0xff);
        }
    }
    return "Object \"bin\" {\n\tBVertex 8 {\n\t\tVector 96 [\n" + data +
           "]\n\t\tweit {\n\t\t\t0 1.000\n\t\t}\n\t}\n\tface 6 {\n" + BoxFaces() + "\t}\n}\n";
}

// A prism over a polygon in (x, z), caps as single n-gons.
std::string Prism(const std::string& name, const std::vector<std::pair<float, float>>& outline,
                  const std::string& attributes = "") {
    // Points 0 to n - 1 are the outline at y = 0, and n to 2n - 1 repeat it at y = 5. Two caps of
    // n - 2 triangles and n sides of two give 4n - 4 in all, which is the 20 expected for both
    // six-cornered outlines.
    const int n = static_cast<int>(outline.size());
    std::string pts;
    for (int layer = 0; layer < 2; ++layer) {
        for (const auto& p : outline) {
            pts += "\t\t" + std::to_string(p.first) + " " + std::to_string(layer * 5.0f) + " " +
                   std::to_string(p.second) + "\n";
        }
    }
    // outline counter-clockwise in (x, z): the bottom cap in order, the
    // top reversed, sides (i, j, n + j, n + i).
    std::string faces = "\t\t" + std::to_string(n) + " V(";
    for (int i = 0; i < n; ++i) faces += std::to_string(i) + (i + 1 < n ? " " : ")\n");
    faces += "\t\t" + std::to_string(n) + " V(";
    for (int i = n - 1; i >= 0; --i) faces += std::to_string(n + i) + (i > 0 ? " " : ")\n");
    for (int i = 0; i < n; ++i) {
        // The last side wraps round to corner 0. Without the modulo it would join point n - 1 to
        // n, which belongs to the top layer.
        const int j = (i + 1) % n;
        faces += "\t\t4 V(" + std::to_string(i) + " " + std::to_string(j) + " " +
                 std::to_string(n + j) + " " + std::to_string(n + i) + ")\n";
    }
    return Object(name, attributes, pts, 2 * n, faces, n + 2);
}

const std::vector<std::pair<float, float>> kHexagon = {{10, 0}, {5, 8}, {-5, 8}, {-10, 0}, {-5, -8}, {5, -8}};
// An L: concave at (2, 2).
const std::vector<std::pair<float, float>> kEll = {{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 10}, {0, 10}};

// A file text and what its conversion must lead to. The length of triangles is also the number of
// objects expected in the result. The bounds have z negated and swapped against the file: 0 to 10
// there is -10 to 0 here.
struct Case {
    const char* what;
    std::string text;
    std::vector<int> triangles;  // per written object
    std::vector<int> inner;      // inner vertices per written object (empty: none anywhere)
    const char* reportHas;
    float lo[3], hi[3];          // bounds of object 0 in the library's axes
};

std::vector<Case> Cases() {
    std::vector<Case> c;
    c.push_back({"binary vertices", Doc(BinaryBox()), {12}, {}, "read binary vertices", {0, 0, -10}, {10, 10, 0}});
    c.push_back({"vertexattr before the faces",
                 Doc(Object("va", "", BoxPoints(0, 0, 0, 10, 10, 10), 8, BoxFaces(), 6,
                            "\tvertexattr {\n\t\tuid {\n\t\t\t1\n\t\t\t2\n\t\t}\n\t}\n")),
                 {12}, {}, "left out blocks vertexattr", {0, 0, -10}, {10, 10, 0}});
    // The hexagon reaches as far to -z as to +z, so the negated z leaves its bounds at -8 and 8.
    // The L in the next case only has z from 0 to 10 and moves to -10 to 0.
    c.push_back({"convex n-gon caps", Doc(Prism("hex", kHexagon)), {20}, {}, "triangulated 8 faces",
                 {-10, 0, -8}, {10, 5, 8}});
    c.push_back({"concave n-gon caps", Doc(Prism("ell", kEll)), {20}, {}, "into 20 triangles",
                 {0, 0, -10}, {10, 5, 0}});
    c.push_back({"space indentation",
                 Doc(Object("sp", "    depth 0\n", BoxPoints(0, 0, 0, 10, 10, 10, "        "), 8,
                            BoxFaces("        "), 6)),
                 {12}, {}, "triangulated 6 faces", {0, 0, -10}, {10, 10, 0}});
    // The line face from corner 0 to 7 comes before the quads, so it cannot be a trailing chain
    // and has to go, leaving the plain box.
    c.push_back({"stray line face first",
                 Doc(Object("stray", "", BoxPoints(0, 0, 0, 10, 10, 10), 8, "\t\t2 V(0 7)\n" + BoxFaces(), 7)),
                 {12}, {}, "line faces dropped", {0, 0, -10}, {10, 10, 0}});
    // Points 8, 9 and 10 come after the surface's points and are used by the two line faces alone,
    // which also come last. That makes them a chain the reader can take, giving three inner
    // vertices and no extra triangles.
    c.push_back({"trailing chain kept",
                 Doc(Object("chain", "", BoxPoints(0, 0, 0, 10, 10, 10) + "\t\t5 5 2\n\t\t5 5 5\n\t\t5 5 8\n", 11,
                            BoxFaces() + "\t\t2 V(8 9)\n\t\t2 V(9 10)\n", 8)),
                 {12}, {3}, "kept 2 line faces", {0, 0, -10}, {10, 10, 0}});
    // Here the line face also comes last, but its points 6 and 7 are corners of the box, so it is
    // dropped and no inner vertex is expected.
    c.push_back({"chain over points the surface uses",
                 Doc(Object("badchain", "", BoxPoints(0, 0, 0, 10, 10, 10), 8,
                            BoxFaces() + "\t\t2 V(6 7)\n", 7)),
                 {12}, {}, "not a trailing chain", {0, 0, -10}, {10, 10, 0}});
    // In these cases mirror_axis holds one bit per axis: 1 for x, 2 for y, 4 for z. The box
    // touches the plane x = 0 from one side, so its copy extends the bounds to -10 and doubles the
    // 12 triangles.
    c.push_back({"mirror x", Doc(Box("\tmirror 1\n\tmirror_axis 1\n")), {24}, {}, "added the mirror (x",
                 {-10, 0, -10}, {10, 10, 0}});
    c.push_back({"mirror y", Doc(Box("\tmirror 1\n\tmirror_axis 2\n")), {24}, {}, "added the mirror (y",
                 {0, -10, -10}, {10, 10, 0}});
    c.push_back({"mirror z", Doc(Box("\tmirror 1\n\tmirror_axis 4\n")), {24}, {}, "added the mirror (z",
                 {0, 0, -10}, {10, 10, 10}});
    // Axis value 3 is 1 + 2, x and y together: the box, its copy in x, its copy in y and the copy
    // in both, which is 4 times 12 triangles.
    c.push_back({"mirror x and y", Doc(Box("\tmirror 1\n\tmirror_axis 3\n")), {48}, {}, "3 copies",
                 {-10, -10, -10}, {10, 10, 0}});
    // The four corners at x = 0 lie on the mirror plane and are shared by both halves. The result
    // has 22 triangles, two fewer than the 24 of the unconnected mirror.
    c.push_back({"connected mirror shares the plane's points",
                 Doc(Box("\tmirror 2\n\tmirror_axis 1\n\tmirror_dis 0.5\n")), {22}, {},
                 "4 points shared", {-10, 0, -10}, {10, 10, 0}});
    // The Scene chunk never closes, so a reader that only counts braces would still be inside it
    // when the object begins. The object must be found all the same.
    c.push_back({"object after an unclosed chunk",
                 "Metasequoia Document\nScene {\n\tpos 0 0 1500\n" + Box() + "Eof\n", {12}, {},
                 "triangulated 6 faces", {0, 0, -10}, {10, 10, 0}});
    c.push_back({"empty object left out", Doc("Object \"group\" {\n\tdepth 0\n\tvisible 15\n}\n" + Box()),
                 {12}, {}, "left out: it has no vertices and no faces", {0, 0, -10}, {10, 10, 0}});
    c.push_back({"object of line faces only left out",
                 Doc(Object("lines", "", "\t\t0 0 0\n\t\t1 0 0\n", 2, "\t\t2 V(0 1)\n", 1) + Box()),
                 {12}, {}, "left out: it has no face of 3", {0, 0, -10}, {10, 10, 0}});
    // "マント" and "ボディ" in Shift-JIS: their second bytes are "}" and "{".
    c.push_back({"Shift-JIS names with brace bytes",
                 Doc(Object("\x83\x7d\x83\x93\x83\x67", "", BoxPoints(0, 0, 0, 10, 10, 10), 8, BoxFaces(), 6) +
                     Object("\x83\x7b\x83\x66\x83\x42", "", BoxPoints(20, 0, 0, 30, 10, 10), 8, BoxFaces(), 6)),
                 {12, 12}, {}, "renamed", {0, 0, -10}, {10, 10, 0}});
    // Four bad faces follow the six quads, hence the count of 10. The first two repeat corners and
    // have no area, and those are the 2 in the report. The other two name a point that does not
    // exist and an index that is not a number.
    c.push_back({"bad faces dropped",
                 Doc(Object("bad", "", BoxPoints(0, 0, 0, 10, 10, 10), 8,
                            BoxFaces() + "\t\t3 V(0 0 1)\n\t\t4 V(0 1 1 0)\n\t\t3 V(0 1 99)\n\t\t4 V(0 1 x 2)\n", 10)),
                 {12}, {}, "faces without area dropped (repeated or collinear corners): 2", {0, 0, -10}, {10, 10, 0}});
    // Point 1 is the middle of the edge from 0 to 2. The 5-gon must still give three triangles
    // that each have an area, so a cut that puts 0, 1 and 2 into one triangle would fail. The
    // second face has just those three corners and is dropped.
    c.push_back({"collinear corners in an n-gon",
                 Doc(Object("flat", "", "\t\t0 0 0\n\t\t5 0 0\n\t\t10 0 0\n\t\t10 10 0\n\t\t0 10 0\n", 5,
                            "\t\t5 V(0 4 3 2 1)\n\t\t3 V(0 1 2)\n", 2)),
                 {3}, {}, "faces without area dropped", {0, 0, 0}, {10, 10, 0}});
    return c;
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. Without
// it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class ConvertCases : public ::testing::TestWithParam<Case> {};

// Takes one case through conversion, the library's reader and a second conversion. The ASSERTs on
// status and object count come first because the later checks index the expected counts by object
// and use loaded[0].
TEST_P(ConvertCases, ConvertedFileLoadsAsTheModellerSeesIt) {
    const Case& k = GetParam();
    const Converted c = Convert(k.text);
    ASSERT_GT(c.status, 0) << c.report;
    EXPECT_NE(c.report.find(k.reportHas), std::string::npos) << c.report;
    const std::vector<LoadedObject> loaded = Load(c.text);
    ASSERT_EQ(loaded.size(), k.triangles.size()) << c.text;
    for (size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(loaded[i].body.triangleCount, k.triangles[i]) << "object " << i << "\n" << c.text;
        const int inner = k.inner.empty() ? 0 : k.inner[i];
        // Inner vertices are the points of a body beyond those of its surface, so the difference
        // of the two counts is their number.
        EXPECT_EQ(loaded[i].body.pointCount - loaded[i].body.vertexCount, inner);
        for (int32_t t = 0; t < loaded[i].body.triangleCount; ++t) {
            const tb::Vec3f n = loaded[i].object.faces[static_cast<size_t>(t)].normal;
            EXPECT_FALSE(n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) << "triangle " << t << " has no area";
        }
    }
    // Closed surfaces enclose a positive volume: every normal points out.
    if (std::string(k.what) != "collinear corners in an n-gon") {
        // The flat case is left out because all its points lie in the plane z = 0, through the
        // origin: each triangle adds 0 and the sum could never be above it.
        for (const LoadedObject& o : loaded) EXPECT_GT(SignedVolume(o), 0.0) << c.text;
    }
    const Bounds b = SurfaceBounds(loaded[0]);
    for (int a = 0; a < 3; ++a) {
        // Negating a file z of 0 may give -0. EXPECT_FLOAT_EQ takes that as equal to 0, which a
        // comparison of the bits would not.
        EXPECT_FLOAT_EQ(b.lo[a], k.lo[a]) << "axis " << a;
        EXPECT_FLOAT_EQ(b.hi[a], k.hi[a]) << "axis " << a;
    }
    // Converting the result again changes nothing.
    const Converted again = Convert(c.text);
    EXPECT_EQ(again.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ConvertCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // gtest accepts only letters, digits and underscores in a parameter's
                             // name, and the names must differ. So "mirror x" becomes mirror_x,
                             // and two cases whose texts differ only in punctuation would clash.
                             std::string n;
                             for (const char* p = info.param.what; *p; ++p) {
                                 n += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             }
                             return n;
                         });

// The concave cap's triangles cover exactly the L (a fan from corner 0
// would cover the notch and exceed its area).
TEST(Convert, ConcaveCapCoversItsOwnArea) {
    const Converted c = Convert(Doc(Prism("ell", kEll)));
    const std::vector<LoadedObject> loaded = Load(c.text);
    ASSERT_EQ(loaded.size(), 1u);
    double top = 0.0;
    for (int32_t t = 0; t < loaded[0].body.triangleCount; ++t) {
        const tb::ModelFace& f = loaded[0].object.faces[static_cast<size_t>(t)];
        // Keeps the top cap alone: its normal has y = 1, while the sides have 0 and the bottom -1.
        if (f.normal.y < 0.99f) continue;
        const tb::Vec3f a = loaded[0].object.points[static_cast<size_t>(f.corners[0])];
        const tb::Vec3f b = loaded[0].object.points[static_cast<size_t>(f.corners[1])];
        const tb::Vec3f d = loaded[0].object.points[static_cast<size_t>(f.corners[2])];
        // The cap is level, so its area can be measured in x and z. The absolute value makes
        // overlapping triangles add up instead of cancelling, which is what would give a wrong cut
        // away.
        top += 0.5 * std::abs((b.x - a.x) * (d.z - a.z) - (b.z - a.z) * (d.x - a.x));
    }
    EXPECT_DOUBLE_EQ(top, 36.0);  // 10 x 2 + 2 x 8
}

// Single faces of many shapes, flat or tilted: the triangles cover the
// face's area exactly once and all face the way the face does.
TEST(Convert, NgonsCoverTheirAreaFacingTheirWay) {
    struct Shape {
        const char* what;
        std::vector<std::array<double, 2>> outline;
    };
    // The star and the circle are filled in below through shapes[2] and shapes[3], so their places
    // in this list must not change.
    std::vector<Shape> shapes = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"comb", {{0, 0}, {12, 0}, {12, 8}, {10, 8}, {10, 2}, {8, 2}, {8, 8}, {6, 8}, {6, 2},
                  {4, 2}, {4, 8}, {2, 8}, {2, 2}, {0, 2}}},
        {"star", {}},
        {"circle of 64", {}},
        {"hook", {{0, 0}, {10, 0}, {10, 10}, {2, 10}, {2, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 8},
                  {8, 8}, {8, 2}, {0, 2}}},
    };
    for (int k = 0; k < 10; ++k) {
        // Ten corners 36 degrees apart, alternating between radius 9 and 3, make a star of five
        // points whose inner corners are all concave.
        const double r = k % 2 ? 3.0 : 9.0, a = 3.14159265358979 * k / 5;
        shapes[2].outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
    for (int k = 0; k < 64; ++k) {
        const double a = 2 * 3.14159265358979 * k / 64;
        shapes[3].outline.push_back({20 * std::cos(a), 20 * std::sin(a)});
    }
    for (const Shape& shape : shapes) {
        for (int tilt = 0; tilt < 2; ++tilt) {
            for (int reversed = 0; reversed < 2; ++reversed) {
                SCOPED_TRACE(std::string(shape.what) + (tilt ? " tilted" : "") + (reversed ? " reversed" : ""));
                std::vector<std::array<double, 3>> p;
                for (const auto& q : shape.outline) {
                    // Tilted: the plane z = 0.5 x + 0.25 y.
                    p.push_back({q[0], q[1], tilt ? 0.5 * q[0] + 0.25 * q[1] : 0.0});
                }
                const int n = static_cast<int>(p.size());
                std::string pts, face = "\t\t" + std::to_string(n) + " V(";
                for (int i = 0; i < n; ++i) {
                    pts += "\t\t" + std::to_string(p[i][0]) + " " + std::to_string(p[i][1]) + " " +
                           std::to_string(p[i][2]) + "\n";
                    // Only the order of the corners in the face is reversed. The points keep their
                    // places, so the same outline is tested facing the other way.
                    face += std::to_string(reversed ? n - 1 - i : i) + (i + 1 < n ? " " : ")\n");
                }
                const Converted c = Convert(Doc(Object("f", "", pts, n, face, 1)));
                const std::vector<LoadedObject> loaded = Load(c.text);
                ASSERT_EQ(loaded.size(), 1u) << c.report;
                // A simple polygon cut along its diagonals, with no new points, always gives n - 2
                // triangles: 12 for the comb's 14 corners, 62 for the circle.
                EXPECT_EQ(loaded[0].body.triangleCount, n - 2);
                // The face's normal and area in the library's axes (z negated),
                // by Newell's sums over the corners in face order.
                double nx = 0, ny = 0, nz = 0;
                for (int i = 0; i < n; ++i) {
                    const auto& u = p[reversed ? n - 1 - i : i];
                    // In reversed order the corner after n - 1 - i is n - 2 - i. Adding n before
                    // the modulo keeps it from going negative at the last step: with n = 4 and i =
                    // 3 the index is 3, the corner the face began with.
                    const auto& v = p[reversed ? (2 * n - 2 - i) % n : (i + 1) % n];
                    const double uz = -u[2], vz = -v[2];
                    // The three sums form a vector along the face's normal with twice its area as
                    // length, for concave outlines too. The square of side 10 gives a length of
                    // 200, hence the 0.5 * len below.
                    nx += (u[1] - v[1]) * (uz + vz);
                    ny += (uz - vz) * (u[0] + v[0]);
                    nz += (u[0] - v[0]) * (u[1] + v[1]);
                }
                const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
                double area = 0.0;
                for (int32_t t = 0; t < loaded[0].body.triangleCount; ++t) {
                    const tb::ModelFace& f = loaded[0].object.faces[static_cast<size_t>(t)];
                    const tb::Vec3f a = loaded[0].object.points[static_cast<size_t>(f.corners[0])];
                    const tb::Vec3f b = loaded[0].object.points[static_cast<size_t>(f.corners[1])];
                    const tb::Vec3f d = loaded[0].object.points[static_cast<size_t>(f.corners[2])];
                    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
                    const double wx = d.x - a.x, wy = d.y - a.y, wz = d.z - a.z;
                    const double cx = uy * wz - uz * wy, cy = uz * wx - ux * wz, cz = ux * wy - uy * wx;
                    area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
                    // The reader's normal of each triangle points the face's way.
                    EXPECT_GT((f.normal.x * nx + f.normal.y * ny + f.normal.z * nz) / len, 0.999)
                        << "triangle " << t;
                }
                // A gap would make the sum too small and an overlap too large. The tolerance of a
                // thousandth leaves room for coordinates written with six decimals and read as
                // floats.
                EXPECT_NEAR(area, 0.5 * len, 1e-3 * 0.5 * len);
            }
        }
    }
}

// Binary vertices are printed: the reader must read back the very float,
// over random bit patterns and the edges of the range.
TEST(Convert, PrintedFloatsReadBackExactly) {
    // Includes both sides of 2^24, where 16777217 has no float of its own and rounds to 16777216,
    // the largest finite and smallest normal floats, and two denormals.
    std::vector<float> values = {1.0f, 0.1f, -0.5f, 16777216.0f, 16777217.0f, 3.4028235e38f,
                                 1.17549435e-38f, 1.4e-45f, 1e-45f * 3, 123456.789f, -1e-7f};
    uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        // A fixed start and wrapping 32-bit arithmetic give the same patterns on each run and
        // platform, so a failure can be repeated.
        state = state * 1664525u + 1013904223u;
        float f = 0.0f;
        // Taking the bits as a float spreads the values over all exponents and both signs, where
        // random decimal numbers would cluster. Infinities and NaNs are passed over, since they
        // have no digits to print.
        std::memcpy(&f, &state, sizeof f);
        if (std::isfinite(f)) values.push_back(f);
    }
    for (float f : values) {
        const std::string text = tb::convert::FloatText(f);
        const float back = tb::ParseReal(text);
        // Compares bits, so a -0 that came back as 0 would also fail. ASSERT stops at the first
        // bad value instead of reporting thousands.
        ASSERT_EQ(std::memcmp(&back, &f, sizeof f), 0) << text << " for " << f;
        size_t digits = 0;
        // Counts the digits before the exponent, leading zeros included. Without an 'e', find
        // gives npos and substr keeps the whole text.
        for (char c : text.substr(0, text.find('e'))) digits += (c >= '0' && c <= '9');
        ASSERT_LE(digits, 30u) << text;
    }
    EXPECT_EQ(tb::convert::FloatText(1.0f), "1");
    EXPECT_EQ(tb::convert::FloatText(-0.5f), "-0.5");
    // Nine significant digits are enough to tell any two floats apart. The float nearest 0.1 is
    // 0.10000000149..., so the ninth digit shows as a 1.
    EXPECT_EQ(tb::convert::FloatText(0.1f), "0.100000001");
    EXPECT_EQ(tb::convert::FloatText(1e20f), "100000002000000000000");  // nine digits of 100000002004087734272
    EXPECT_EQ(tb::convert::FloatText(1.4e-45f), "1.40129846e-45");
}

// The converter's own reading of numbers judges the geometry: exact for
// what modellers write, close to the reader's value for the rest.
TEST(Convert, ReadRealAgreesWithTheReader) {
    const char* exact[] = {"1.0000", "-100.0000", "0.5", "12.375", "-0.0001", "1e5", "2.5E-3",
                           "+7", ".25", "16777216", "0.1"};
    for (const char* t : exact) {
        float f = 0.0f;
        ASSERT_TRUE(tb::convert::ReadReal(t, &f)) << t;
        EXPECT_EQ(f, tb::ParseReal(t)) << t;
    }
    const char* close[] = {"3.14159265358979", "123456789.123", "1e-30", "6.02214076e23",
                           "0.000000000000000000001234"};
    for (const char* t : close) {
        float f = 0.0f;
        ASSERT_TRUE(tb::convert::ReadReal(t, &f)) << t;
        // The tolerance is relative because the values run from about 1e-24 to 6e23. One part in a
        // million allows a difference of some units in a float's last place.
        EXPECT_NEAR(f, tb::ParseReal(t), std::fabs(tb::ParseReal(t)) * 1e-6f) << t;
    }
    // The whole text must be a plain decimal number. The C library's strtof would read the start
    // of "1.2.3" and accept "0x10", "nan" and "inf", so it would not do as it stands.
    for (const char* t : {"", "-", "1e", "1.2.3", "x", "1e+", "0x10", "nan", "inf"}) {
        float f = 0.0f;
        EXPECT_FALSE(tb::convert::ReadReal(t, &f)) << t;
    }
}

// Each corner's UV follows from its position, so the check holds whichever diagonal cuts the quad.
// Point 3 at (0, 10), second in the face, has the second pair (0, 0): u = 0 / 10 and v = 1 - 10 /
// 10.
TEST(Convert, UvsFollowTheirCorners) {
    const std::string text = Doc(Object("uv", "", "\t\t0 0 0\n\t\t10 0 0\n\t\t10 10 0\n\t\t0 10 0\n", 4,
                                        "\t\t4 V(0 3 2 1) M(2) UV(0 1 0 0 1 0 1 1)\n", 1));
    const Converted c = Convert(text);
    const std::vector<LoadedObject> loaded = Load(c.text);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(loaded[0].body.triangleCount, 2);
    for (int32_t t = 0; t < 2; ++t) {
        const tb::ModelFace& f = loaded[0].object.faces[static_cast<size_t>(t)];
        for (int k = 0; k < 3; ++k) {
            const tb::Vec3f p = loaded[0].object.points[static_cast<size_t>(f.corners[k])];
            // u = x / 10, v = 1 - y / 10 in this face.
            EXPECT_FLOAT_EQ(f.uv[2 * k], p.x / 10.0f);
            EXPECT_FLOAT_EQ(f.uv[2 * k + 1], 1.0f - p.y / 10.0f);
        }
    }
    // The face's material must be carried over to its triangles too.
    EXPECT_NE(c.text.find("M(2)"), std::string::npos);
}

TEST(Convert, TruncatedOrBrokenInputsLeaveObjectsOutSafely) {
    const std::string bin = BinaryBox();
    // Half of the binary box ends inside its packed floats. The others announce more bytes than
    // follow, hold a coordinate that is no number or is beyond a float's range (1e39), put all
    // three points in one place, or break off before an object is complete.
    const std::string cases[] = {
        Doc(bin.substr(0, bin.size() / 2)),
        Doc("Object \"x\" {\n\tBVertex 8 {\n\t\tVector 960 [\n\x01\x02]\n\t}\n}\n"),
        Doc("Object \"x\" {\n\tvertex 3 {\n\t\t0 0 nope\n\t}\n\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n"),
        Doc("Object \"x\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1e39 0 0\n\t\t0 1 0\n\t}\n\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n"),
        Doc("Object \"x\" {\n\tvertex 3 {\n\t\t1 1 1\n\t\t1 1 1\n\t\t1 1 1\n\t}\n\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n"),
        "",
        "Object",
        "Object \"x\" {\n\tface 1 {\n\t\t3 V(0 1 2)\n",
    };
    for (const std::string& text : cases) {
        const Converted c = Convert(text);
        // With no object left to write, the status is an error code rather than the size of an
        // empty file, and the report is still there to be read.
        EXPECT_EQ(c.status, TBX_ERROR_CONVERT_NO_OBJECT) << text << "\n" << c.report;
        EXPECT_NE(c.report.find("written"), std::string::npos);
    }
}

TEST(Convert, ExportedContract) {
    const std::string text = Doc(Box());
    const int n = static_cast<int>(text.size());
    EXPECT_EQ(TBX_ConvertModelText(nullptr, 10, nullptr, 0), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_ConvertModelText(text.data(), -1, nullptr, 0), TBX_ERROR_ARGUMENT);
    EXPECT_EQ(TBX_ConvertModelText(text.data(), n, nullptr, 5), TBX_ERROR_ARGUMENT);
    // A null buffer is accepted only together with capacity 0, where the call is a question for
    // the size. The three calls above break the other argument rules one at a time.
    const int needed = TBX_ConvertModelText(text.data(), n, nullptr, 0);
    ASSERT_GT(needed, 0);
    // Too small: nothing written, the size returned.
    std::string small(static_cast<size_t>(needed - 1), '#');
    EXPECT_EQ(TBX_ConvertModelText(text.data(), n, small.data(), needed - 1), needed);
    EXPECT_EQ(small, std::string(static_cast<size_t>(needed - 1), '#'));
    // One byte more than needed, filled with '#', so that a terminator written behind the text
    // would show up in the last character.
    std::string exact(static_cast<size_t>(needed) + 1, '#');
    EXPECT_EQ(TBX_ConvertModelText(text.data(), n, exact.data(), needed + 1), needed);
    EXPECT_EQ(exact.back(), '#');  // no terminator beyond the text
    // The report is terminated and fits what it asks for.
    const int r = TBX_ConvertModelReport(nullptr, 0);
    ASSERT_GT(r, 1);
    std::vector<char> report(static_cast<size_t>(r), '#');
    EXPECT_EQ(TBX_ConvertModelReport(report.data(), r), r);
    EXPECT_EQ(report.back(), '\0');
    EXPECT_EQ(TBX_ConvertModelReport(nullptr, 3), TBX_ERROR_ARGUMENT);
    // The kept last conversion answers only the same text and options.
    EXPECT_EQ(TBX_ConvertModelText(nullptr, 0, nullptr, 0), TBX_ERROR_ARGUMENT);
    const Converted mended = Convert(text);
    EXPECT_NE(mended.report.find("triangulated 6 faces"), std::string::npos) << mended.report;
    // Same text, other option, straight after the first conversion. If the kept result were looked
    // up by text alone, this would return the triangulated file.
    const Converted kept = Convert(text, TBX_CONVERT_KEEP_FACES);
    EXPECT_EQ(kept.text, text);  // the reader accepts the quads (as one triangle each)
    EXPECT_NE(kept.report.find("kept as it is"), std::string::npos) << kept.report;
    // One more newline at the end makes it a different text, which must be converted afresh.
    EXPECT_NE(Convert(text + "\n").text, kept.text);
}

// Binary mode keeps CRLF line ends, which a Windows text stream would turn into LF. A file that
// cannot be opened gives an empty string, so a wrong path shows up only in the caller's own
// checks.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The counts are asserted before the memory is compared, because each memcmp takes its length from
// the first body and would read past the second one's arrays if they were shorter. A failed ASSERT
// leaves only this function; the calling test goes on.
void ExpectSameBodies(const std::string& a, const std::string& b) {
    const std::vector<LoadedObject> x = Load(a), y = Load(b);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const tb::RigitBody& p = x[i].body;
        const tb::RigitBody& q = y[i].body;
        ASSERT_EQ(p.pointCount, q.pointCount);
        ASSERT_EQ(p.triangleCount, q.triangleCount);
        ASSERT_EQ(p.edgeCount, q.edgeCount);
        EXPECT_EQ(std::memcmp(p.vertices.data(), q.vertices.data(),
                              p.vertices.size() * sizeof p.vertices[0]), 0);
        EXPECT_EQ(std::memcmp(p.triangles.data(), q.triangles.data(),
                              p.triangles.size() * sizeof p.triangles[0]), 0);
        EXPECT_EQ(std::memcmp(p.triangleUVs.data(), q.triangleUVs.data(),
                              p.triangleUVs.size() * sizeof p.triangleUVs[0]), 0);
        EXPECT_EQ(std::memcmp(p.edges.data(), q.edges.data(), p.edges.size() * sizeof p.edges[0]), 0);
        EXPECT_EQ(std::memcmp(p.particles, q.particles, sizeof p.particles), 0);
        EXPECT_EQ(p.radius, q.radius);
    }
}

const char* kSamples[] = {"ball", "chain", "cube10", "cube2", "cube20", "door", "inner_chain",
                          "multi", "pendulum", "plank", "tallbox", "wheel"};

// Files the reader already accepts: with --keep-faces the text is copied
// and the bodies are bit-identical; without it the bodies keep the same
// triangles, and a second conversion changes nothing.
TEST(Convert, AcceptedFilesKeepTheirBodies) {
    for (const char* name : kSamples) {
        SCOPED_TRACE(name);
        const std::string in = ReadFile(tbtest::SourcePath(std::string("samples/models/") + name + ".mqo"));
        ASSERT_FALSE(in.empty());
        const Converted kept = Convert(in, TBX_CONVERT_KEEP_FACES);
        ASSERT_GT(kept.status, 0);
        EXPECT_EQ(kept.text, in);
        ExpectSameBodies(in, kept.text);
        const Converted mended = Convert(in);
        ASSERT_GT(mended.status, 0);
        const std::vector<LoadedObject> a = Load(in), b = Load(mended.text);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].body.triangleCount, b[i].body.triangleCount);
        EXPECT_EQ(Convert(mended.text).text, mended.text);
        EXPECT_EQ(Convert(kept.text, TBX_CONVERT_KEEP_FACES).text, kept.text);
    }
}

// Files in the style modelling tools save: every object with faces
// becomes a body, and a converted file converts to itself.
TEST(Convert, RealWorldFilesBecomeBodies) {
    // hash: FNV-1a of the converted text, the same on every target.
    struct File {
        const char* name;
        int objectsWithFaces;
        int objects;
        uint64_t hash;
    } files[] = {{"desk_lamp", 3, 3, 0xb6aad56ceeecadf3u},
                 {"robot_half", 3, 4, 0xe1144d602bac83bu},
                 {"props_exported", 3, 3, 0xf45f12b2ba33ec4au},
                 {"character_part", 2, 2, 0xa069e1908770a0fbu}};
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const std::string in = ReadFile(tbtest::SourcePath(std::string("tests/fixtures/convert/") + f.name + ".mqo"));
        ASSERT_FALSE(in.empty());
        // The classic reader rejects all of them.
        const tb::ModelFile classic = tb::ModelFileFromText(in);
        for (int32_t i = 0; i < classic.objectCount; ++i) {
            tb::ModelObject o;
            tb::RigitBody b;
            // The untouched file must be refused object by object. Otherwise the successful load
            // after conversion would say nothing about the converter.
            EXPECT_FALSE(tb::MakeBodyFromObject(classic, i, {0, 0, 0}, o, b, nullptr));
        }
        // Both options must give the same objects here. Keeping faces applies to what the reader
        // already accepts, and it accepts nothing in these files.
        for (int options : {0, TBX_CONVERT_KEEP_FACES}) {
            const Converted c = Convert(in, options);
            ASSERT_GT(c.status, 0) << c.report;
            const std::vector<LoadedObject> loaded = Load(c.text);
            EXPECT_EQ(static_cast<int>(loaded.size()), f.objectsWithFaces) << c.report;
            for (const LoadedObject& o : loaded) EXPECT_GT(SignedVolume(o), 0.0) << c.report;
            EXPECT_NE(c.report.find(std::to_string(f.objectsWithFaces) + " of " +
                                    std::to_string(f.objects) + " objects written"),
                      std::string::npos)
                << c.report;
            EXPECT_EQ(Convert(c.text, options).text, c.text);
            if (options == 0) {
                // The 64-bit product wraps, as the hash requires, and the unsigned char keeps
                // bytes from 0x80 up from being sign-extended on targets where char is signed. A
                // deliberate change to the converter's output needs new values in the table; the
                // failure message prints them in hex.
                uint64_t h = 0xcbf29ce484222325u;
                for (unsigned char b : c.text) h = (h ^ b) * 0x100000001b3u;
                EXPECT_EQ(h, f.hash) << std::hex << h;
            }
        }
    }
}

// At run time: a modeller's file converted and added from memory, one body
// per object with faces.
class ConvertAndAdd : public tbtest::WorldTest {};

TEST_F(ConvertAndAdd, ConvertedTextBecomesBodies) {
    const std::string in = ReadFile(tbtest::SourcePath("tests/fixtures/convert/robot_half.mqo"));
    int first = -1, count = 0;
    // The raw file goes in first and must add nothing, or the total of 3 bodies below would not
    // hold.
    EXPECT_NE(TBX_AddRigitObjectText(in.data(), static_cast<int>(in.size()), 0, 50, 0, 0, 0, 0,
                                     &first, &count, nullptr, 0),
              TBX_OK);
    EXPECT_EQ(count, 0);  // the reader alone makes nothing of it
    const Converted c = Convert(in);
    ASSERT_GT(c.status, 0);
    EXPECT_EQ(TBX_AddRigitObjectText(c.text.data(), c.status, 0, 50, 0, 0, 0, 0, &first, &count,
                                     nullptr, 0),
              TBX_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(TB_GetRigitNum(), 3);
    EXPECT_EQ(TB_GetRigitTnum(first), 24);  // the mirrored body: 12 triangles and their copies
}

// Text outside the objects is kept (header, scene, materials), CRLF stays.
TEST(Convert, KeepsTheRestOfTheFile) {
    const std::string in = ReadFile(tbtest::SourcePath("tests/fixtures/convert/desk_lamp.mqo"));
    const Converted c = Convert(in);
    ASSERT_GT(c.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The literals spell out \r\n, so a converter that wrote bare newlines would fail.
    EXPECT_EQ(c.text.rfind("Metasequoia Document\r\nFormat Text Ver 1.1\r\n", 0), 0u);
    EXPECT_NE(c.text.find("Material 2 {\r\n\t\"metal\" shader(3)"), std::string::npos);
    EXPECT_NE(c.text.find("\tfacet 59.5\r\n"), std::string::npos);
    EXPECT_NE(c.text.find("Eof\r\n"), std::string::npos);
    // The one block that must be gone: vertexattr is left out of the result while the text around
    // it stays.
    EXPECT_EQ(c.text.find("vertexattr"), std::string::npos);
}

}  // namespace
