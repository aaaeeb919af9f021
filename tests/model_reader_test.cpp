// The model file reader: number rules, text operations, object chunks,
// faces, normals, sharp edges, and the rejection of malformed objects.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/model_file.h"
#include "support/test_support.h"

namespace {

using tb::ModelDiagnostic;
using tb::ModelFile;
using tb::ModelFileFromText;
using tb::ModelObject;

// One object chunk in the layout the reader expects.
std::string ObjectText(const std::string& name, const std::vector<std::string>& vertices,
                       const std::vector<std::string>& faces) {
    std::string s = "Object \"" + name + "\" {\n";
    // The header count is taken from the vector, so the text built here agrees with itself; tests
    // that need a wrong count have to alter the finished string with Replace.
    s += "\tvertex " + std::to_string(vertices.size()) + " {\n";
    for (const auto& v : vertices) s += "\t\t" + v + "\n";
    s += "\t}\n\tface " + std::to_string(faces.size()) + " {\n";
    for (const auto& f : faces) s += "\t\t" + f + "\n";
    s += "\t}\n}\n";
    return s;
}

// Lies in the plane z = 0, so negating z leaves it in place. kGood further down is built from it
// during static initialization, which runs in order of definition within a file, so this must stay
// above kGood.
const std::vector<std::string> kTriangle = {"0 0 0", "1 0 0", "0 1 0"};

// Uses EXPECT, since ASSERT cannot be used in a function that returns a value. After a failed
// parse the caller still gets the object, so a test that indexes into faces or points should
// assert the count first.
ModelObject ParseOnly(const std::string& text, int index = 0) {
    ModelFile file = ModelFileFromText(text);
    ModelObject object;
    ModelDiagnostic diag;
    EXPECT_TRUE(tb::ParseModelObject(file, index, object, &diag)) << diag.reason;
    return object;
}

// ---------------------------------------------------------------- numbers

struct RealCase {
    const char* text;
    float expected;
};

TEST(ModelNumbers, RealsFollowTheAtofRuleAndRoundToFloat) {
    const float inf = std::numeric_limits<float>::infinity();
    // The longest valid decimal prefix counts: "1.5e+" gives 1.5 because the exponent has no
    // digits, and "12abc" gives 12. Words such as nan and inf are no numbers here and give 0, and
    // "0x1p4" stops after its first 0 where strtod would read 16. "1e39" fits a double but not a
    // float and becomes infinity; "-1e400" is beyond both.
    const std::vector<RealCase> cases = {
        {"1.5", 1.5f},          {"\t\t-2.25", -2.25f},   {"  +7", 7.0f},
        {"1e3", 1000.0f},       {"2.5E-1", 0.25f},       {"5.", 5.0f},
        {".5", 0.5f},           {"-.5e1", -5.0f},        {"12abc", 12.0f},
        {"1.5e", 1.5f},         {"1.5e+", 1.5f},         {"3.e2", 300.0f},
        {"", 0.0f},             {"-", 0.0f},             {".", 0.0f},
        {"abc", 0.0f},          {"nan", 0.0f},           {"inf", 0.0f},
        {"-infinity", 0.0f},    {"0x1p4", 0.0f},         {"1e39", inf},
        {"-1e400", -inf},       {"1e-400", 0.0f},        {"0.1", 0.1f},
        // Correctly rounded through double, then to float.
        {"3.14159265358979", static_cast<float>(3.14159265358979)},
        {"0.30000000000000004", static_cast<float>(0.30000000000000004)},
        {"1000000000000000000000000000000000000000e-30", 1e9f},
    };
    for (const RealCase& c : cases) {
        // The comparison is exact, without a tolerance, because the rounding itself is under test.
        // It also treats -0 and +0 as equal.
        EXPECT_EQ(tb::ParseReal(c.text), c.expected) << '"' << c.text << '"';
    }
    // An equality check would pass for +0 as well, so the sign bit is read directly.
    EXPECT_TRUE(std::signbit(tb::ParseReal("-0.0")));
}

TEST(ModelNumbers, IntegersFollowTheAtoiRuleAndSaturate) {
    // Reading stops at the first character that is not a digit, so "3.9" gives 3 and is not
    // rounded. 2147483647 is the largest value that fits; one more stays at that maximum instead
    // of wrapping to a negative number.
    const std::vector<std::pair<const char*, int32_t>> cases = {
        {"42", 42},         {"  -7", -7},       {"\t+3", 3},    {"3.9", 3},
        {"x1", 0},          {"", 0},            {"0012", 12},   {"2147483647", 2147483647},
        {"2147483648", std::numeric_limits<int32_t>::max()},
        {"-99999999999999", std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(tb::ParseInt(c.first), c.second) << c.first;
}

// -------------------------------------------------------- text operations

TEST(ModelText, OccurrencesSlicesLinesAndTokens) {
    // The last two arguments are the position to search from and the zero-based number of the hit.
    // The braces stand at 1, 3 and 5, so hit 2 from the start is 5, and hit 0 from position 2 is
    // 3.
    EXPECT_EQ(tb::NthOccurrence("a}b}c}", "}", 0, 0), 1u);
    EXPECT_EQ(tb::NthOccurrence("a}b}c}", "}", 0, 2), 5u);
    EXPECT_EQ(tb::NthOccurrence("a}b}c}", "}", 2, 0), 3u);
    EXPECT_EQ(tb::NthOccurrence("a}b}c}", "}", 0, 3), std::string::npos);
    EXPECT_EQ(tb::NthOccurrence("aaa", "aa", 0, 1), 1u);  // next search starts one after

    // The slice keeps the start marker and leaves out the end marker. It ends at the first "}"
    // after the start, so the later one plays no part.
    EXPECT_EQ(tb::SliceFromTo("x face 2 {\n1\n} y }", "face ", "}"), "face 2 {\n1\n");
    EXPECT_EQ(tb::SliceFromTo("no marker", "face ", "}"), "");

    EXPECT_EQ(tb::NthLine("a\nbb\nccc\n", 1), "bb");
    EXPECT_EQ(tb::NthLine("a\nbb\nccc\n", 3), "");
    EXPECT_EQ(tb::NthLine("a\nbb\nccc\n", 9), "");

    // Tabs do not delimit, so the indentation stays on the first token. That does no harm to
    // numbers, as ParseReal and ParseInt skip leading blanks.
    EXPECT_EQ(tb::NthToken("\t\t1 2 3", 0), "\t\t1");
    EXPECT_EQ(tb::NthToken("\t\t1 2 3", 2), "3");
    EXPECT_EQ(tb::NthToken("1  2", 1), "");  // single spaces delimit
    EXPECT_EQ(tb::NthToken("1  2", 2), "2");
    EXPECT_EQ(tb::NthToken("1 2", 5), "");
}

// ------------------------------------------------------------ file level

TEST(ModelFileText, CarriageReturnsBeforeLineFeedsAreDroppedAndLastLineEnds) {
    const std::string path = tbtest::WriteTempFile("crlf.mqo", "a\r\nb\r\r\nc\rd");
    ModelFile file = tb::LoadModelFile(path.c_str());
    // Only the one carriage return directly before a line feed goes: "b\r\r\n" keeps its first,
    // and the lone one in "c\rd" stays. The last line had no line feed and gains one.
    EXPECT_EQ(file.text, "a\nb\r\nc\rd\n");
    // Empty text stays empty rather than becoming one blank line, and text that already ends in a
    // line feed does not get a second.
    EXPECT_EQ(ModelFileFromText("").text, "");
    EXPECT_EQ(ModelFileFromText("x\n").text, "x\n");
}

TEST(ModelFileText, MissingFileReadsAsEmpty) {
    ModelFile file = tb::LoadModelFile((tbtest::TempDir() + "/does-not-exist.mqo").c_str());
    EXPECT_EQ(file.text, "");
    EXPECT_EQ(file.objectCount, 0);
    EXPECT_EQ(tb::LoadModelFile(nullptr).objectCount, 0);
}

TEST(ModelFileText, ObjectChunksStartOnlyWhereTheKeywordOpensALine) {
    const std::string body = ObjectText("ObjectA", kTriangle, {"3 V(0 1 2)"});
    // Blanks may come before the keyword, but a space must follow it: "Objects", a tab and a quote
    // directly after it all fail to open a chunk. In the third case the body's first line is
    // swapped for an indented one, so the rest of the chunk stays whole.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {body, 1},  // the word inside the name is not another object
        {"# comment about Object \"x\"\n" + body, 1},
        {"  \tObject \"i\" {\n" + body.substr(body.find('\n') + 1), 1},
        {"Objects 2\nObject\t\"t\"\nObject\"x\"\n", 0},
        {body + body, 2},
        {"no objects here\n", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelFileFromText(c.first).objectCount, c.second) << c.first;
    }
    ModelFile file = ModelFileFromText("\n\n" + body + body);
    ASSERT_EQ(file.objectCount, 2);
    EXPECT_EQ(file.objectLines[0], 3);
    EXPECT_EQ(file.objectLines[1], 13);
}

// ---------------------------------------------------------------- objects

TEST(ModelObjectParse, PointsHaveZNegated) {
    ModelObject o = ParseOnly(ObjectText("t", {"1.0 2.0 3.0", "0 0 0", "0 1 0"}, {"3 V(0 1 2)"}));
    ASSERT_EQ(o.pointCount, 3);
    EXPECT_EQ(o.points[0], (tb::Vec3f{1.0f, 2.0f, -3.0f}));
}

TEST(ModelObjectParse, FourCornerFaceKeepsThreeCornersAndTheirCoordinates) {
    ModelObject o = ParseOnly(ObjectText("q", {"0 0 0", "1 0 0", "1 1 0", "0 1 0"},
                                         {"4 V(0 1 2 3) M(0) UV(0 0 1 0 1 1 0 1)"}));
    ASSERT_EQ(o.faceCount, 1);
    const tb::ModelFace& f = o.faces[0];
    EXPECT_EQ(f.cornerCount, 4);
    EXPECT_EQ(f.corners[0], 0);
    EXPECT_EQ(f.corners[1], 1);
    EXPECT_EQ(f.corners[2], 2);
    // The file gives eight numbers, a u and v for each of four corners. The six for the first
    // three corners are kept, in file order.
    const float uv[6] = {0, 0, 1, 0, 1, 1};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(f.uv[k], uv[k]) << k;
    // Only the first three corners make the triangle: three sharp edges.
    EXPECT_EQ(o.edgeCount, 3);
}

TEST(ModelObjectParse, TextureCoordinatesAfterOtherAttributes) {
    ModelObject o = ParseOnly(
        ObjectText("t", kTriangle, {"3 V(0 1 2) M(3) UV(0.25 0.5 1 0 0 1) COL(4294967295)"}));
    EXPECT_EQ(o.faces[0].uv[0], 0.25f);
    EXPECT_EQ(o.faces[0].uv[1], 0.5f);
    // Coordinates are stored as u, v pairs by corner, so index 5 is the v of the third corner, the
    // last number inside UV( ).
    EXPECT_EQ(o.faces[0].uv[5], 1.0f);
}

TEST(ModelObjectParse, NoUVAnywhereLeavesCoordinatesUnread) {
    ModelObject o = ParseOnly(ObjectText("t", kTriangle, {"3 V(0 1 2) M(0)"}));
    for (float u : o.faces[0].uv) EXPECT_EQ(u, 0.0f);
}

TEST(ModelObjectParse, LineFaceHasTwoCornersNoNormalNoEdges) {
    // Ten points, so that corners 8 and 9 are in range; an index at or past the point count would
    // reject the object.
    std::vector<std::string> points(10, "0 0 0");
    ModelObject o = ParseOnly(ObjectText("l", points, {"2 V(8 9)"}));
    ASSERT_EQ(o.faceCount, 1);
    EXPECT_EQ(o.faces[0].cornerCount, 2);
    EXPECT_EQ(o.faces[0].corners[0], 8);
    EXPECT_EQ(o.faces[0].corners[1], 9);
    EXPECT_EQ(o.faces[0].normal, (tb::Vec3f{0, 0, 0}));
    EXPECT_EQ(o.edgeCount, 0);
}

TEST(ModelObjectParse, NormalFollowsCornerOrderInTheLibraryFrame) {
    // File (0,0,0) (1,0,0) (0,1,0) becomes the same points (z = 0); the
    // corners wind counter-clockwise seen from +z, so the normal is +z.
    ModelObject o = ParseOnly(ObjectText("t", kTriangle, {"3 V(0 1 2)"}));
    // (V1-V0) x (V2-V0) = (1,0,0) x (0,1,0) = (0,0,1).
    EXPECT_NEAR(o.faces[0].normal.z, 1.0f, 1e-6f);
    // With z negated the winding turns: in the file's frame this triangle
    // would face +x.
    ModelObject p = ParseOnly(ObjectText("t", {"0 0 0", "0 1 0", "0 0 1"}, {"3 V(0 1 2)"}));
    // Library points (0,0,0) (0,1,0) (0,0,-1): (V1-V0) x (V2-V0) = (-1,0,0).
    EXPECT_NEAR(p.faces[0].normal.x, -1.0f, 1e-6f);
}

TEST(ModelObjectParse, SharpEdges) {
    // Square (0 1 2 3) split along 0-2; point 4 lifts a folded variant.
    const std::vector<std::string> pts = {"0 0 0", "1 0 0", "1 1 0", "0 1 0", "0 1 1"};
    struct Case {
        const char* name;
        std::vector<std::string> faces;
        std::vector<tb::EdgePair> edges;
    };
    // Point 4 becomes (0,1,-1) once z is negated. Face 0 2 4 then has a normal along (-1,1,1),
    // while face 0 1 2 has +z, so edge 0-2 is sharp. Face 0 2 3 has +z too, so there the shared
    // edge drops out and 3 + 3 - 2 = 4 edges remain.
    const std::vector<Case> cases = {
        {"coplanar pair: shared edge smooth",
         {"3 V(0 1 2)", "3 V(0 2 3)"},
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
        {"folded pair: shared edge once, first face's order",
         {"3 V(0 1 2)", "3 V(0 2 4)"},
         {{0, 1}, {1, 2}, {2, 0}, {2, 4}, {4, 0}}},
        {"opposite facing: shared edge sharp",
         {"3 V(0 1 2)", "3 V(0 2 1)"},
         {{0, 1}, {1, 2}, {2, 0}}},
        // For face 0 the folded face 1 shares 0-2 first; face 2 still makes
        // it smooth, so the edge comes from face 1 (its second edge).
        {"a later face can still make the edge smooth",
         {"3 V(0 1 2)", "3 V(4 2 0)", "3 V(0 2 3)"},
         {{0, 1}, {1, 2}, {4, 2}, {2, 0}, {0, 4}, {2, 3}, {3, 0}}},
    };
    for (const Case& c : cases) {
        ModelObject o = ParseOnly(ObjectText("s", pts, c.faces));
        // Copied into pairs so that one comparison checks both the order of the edges and the
        // direction of each: {2, 0} does not match {0, 2}.
        std::vector<std::pair<int, int>> got, want;
        for (const auto& e : o.edges) got.emplace_back(e.a, e.b);
        for (const auto& e : c.edges) want.emplace_back(e.a, e.b);
        EXPECT_EQ(got, want) << c.name;
        EXPECT_EQ(o.edgeCount, static_cast<int32_t>(o.edges.size())) << c.name;
    }
}

// -------------------------------------------------------- malformed input

struct MalformedCase {
    const char* name;
    std::string text;
    int32_t line;          // expected 1-based line of the diagnostic
    const char* reasonHas;  // part of the expected reason
};

// Changes the first match only. A pattern that is not found fails the test, as the unchanged text
// would otherwise pass for a malformed case while still being well formed.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

// Lines of the triangle fixture: 1 Object, 2 vertex header, 3-5 points,
// 6 "}", 7 face header, 8 face line, 9 "}", 10 "}".
const std::string kGood = ObjectText("t", kTriangle, {"3 V(0 1 2) M(0) UV(0 0 1 0 0 1)"});

// A function and not a constant, so that the checks inside Replace run within a test.
std::vector<MalformedCase> MalformedCases() {
    auto face = [](const std::string& line) {
        return Replace(kGood, "3 V(0 1 2) M(0) UV(0 0 1 0 0 1)", line);
    };
    // Faults in a block's count are reported on its header, faults in an entry on the entry's own
    // line. A missing block or closing brace has no line of its own and is reported on the
    // object's line, 1. A vertex header without a number counts as 0 points, so the fault shows
    // only at the first face index, where the valid range is 0 ... -1. The binary case passes its
    // length, 14, because it contains a zero byte.
    return {
        {"vertex count above the lines present", Replace(kGood, "vertex 3", "vertex 9"), 2,
         "counts 9"},
        {"vertex count far above the lines", Replace(kGood, "vertex 3", "vertex 2000000000"), 2,
         "counts"},
        {"vertex count one above: reads the closing line", Replace(kGood, "vertex 3", "vertex 4"),
         6, "fewer than three"},
        {"negative vertex count", Replace(kGood, "vertex 3", "vertex -1"), 2, "negative"},
        {"vertex count not a number: no points for the faces",
         Replace(kGood, "vertex 3 {", "vertex {"), 8, "outside 0 ... -1"},
        {"face count above the lines", Replace(kGood, "face 1", "face 5"), 7, "counts 5"},
        {"vertex line with two numbers", Replace(kGood, "\t\t1 0 0\n", "\t\t1 0\n"), 4,
         "fewer than three"},
        {"coordinate beyond float", Replace(kGood, "\t\t1 0 0\n", "\t\t1e39 0 0\n"), 4,
         "32-bit float"},
        {"index beyond pointCount", face("3 V(0 1 3)"), 8, "outside 0 ... 2"},
        {"negative index", face("3 V(0 -1 2)"), 8, "outside"},
        {"face line without )", face("3 V(0 1 2"), 8, "no \")\""},
        {"too few corner indices", face("3 V(0 1) UV(0 0 1 0 0 1)"), 8, "fewer than 3"},
        {"line face with one index", face("2 V(0)"), 8, "fewer than 2"},
        {"corner count 5", face("5 V(0 1 2 0 1)"), 8, "corner count 5"},
        {"corner count 1", face("1 V(0)"), 8, "corner count 1"},
        {"count not a digit", face("x V(0 1 2)"), 8, "corner count 0"},
        {"face line too short", face("3"), 8, "too short"},
        {"face line without room for V(", face("3 V"), 8, "too short"},
        {"too few texture coordinates", face("3 V(0 1 2) UV(0 0 1)"), 8, "texture"},
        {"texture coordinate beyond float", face("3 V(0 1 2) UV(0 0 1 0 0 1e99)"), 8, "float"},
        {"no vertex block", Replace(kGood, "vertex 3", "vertices 3"), 1, "\"vertex \""},
        {"no face block", Replace(kGood, "face 1", "faces 1"), 1, "\"face \""},
        {"object not closed at the end of the file", kGood.substr(0, kGood.rfind('}')), 1,
         "not closed"},
        {"object not closed before the next object",
         kGood.substr(0, kGood.rfind('}')) + "Object \"u\" {\n}\n}\n}\n", 1, "not closed"},
        {"binary junk after the keyword", std::string("Object \0\xff\x01}}\x80}", 14), 1,
         "\"vertex \""},
    };
}

TEST(ModelMalformed, EveryCaseRejectsTheObjectWithLineAndReason) {
    for (const MalformedCase& c : MalformedCases()) {
        ModelFile file = ModelFileFromText(c.text);
        ASSERT_GE(file.objectCount, 1) << c.name;
        ModelObject object;
        // Fresh for each case, so a reason left by the case before cannot satisfy the checks.
        ModelDiagnostic diag;
        EXPECT_FALSE(tb::ParseModelObject(file, 0, object, &diag)) << c.name;
        EXPECT_EQ(diag.objectIndex, 0) << c.name;
        EXPECT_EQ(diag.line, c.line) << c.name << ": " << diag.reason;
        EXPECT_NE(diag.reason.find(c.reasonHas), std::string::npos)
            << c.name << ": " << diag.reason;
    }
}

TEST(ModelMalformed, ABadObjectDoesNotSpoilTheNextOne) {
    const std::string text = Replace(kGood, "V(0 1 2)", "V(0 1 7)") + kGood;
    ModelFile file = ModelFileFromText(text);
    ASSERT_EQ(file.objectCount, 2);
    // Shared by both parses: the counts at the end would show anything the rejected first object
    // left behind.
    ModelObject object;
    ModelDiagnostic diag;
    EXPECT_FALSE(tb::ParseModelObject(file, 0, object, &diag));
    EXPECT_TRUE(tb::ParseModelObject(file, 1, object, &diag)) << diag.reason;
    EXPECT_EQ(object.pointCount, 3);
    EXPECT_EQ(object.faceCount, 1);
}

TEST(ModelMalformed, EmptyAndBinaryFilesHaveNoObjects) {
    // The length is given because a string built from the bare literal would end at its leading
    // zero byte and repeat the empty case.
    for (const std::string& text : {std::string(), std::string("\0\0\xff\n\x7fObj", 8)}) {
        ModelFile file = ModelFileFromText(text);
        EXPECT_EQ(file.objectCount, 0);
        ModelObject object;
        // Index 0 is already out of range when there are no objects. The parse must return false,
        // also when no diagnostic is wanted.
        EXPECT_FALSE(tb::ParseModelObject(file, 0, object, nullptr));
    }
}

}  // namespace
