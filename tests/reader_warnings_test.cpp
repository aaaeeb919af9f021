// The model reader's warnings: content it reads as written but that is
// almost surely a mistake. Each case gives one warning on the right line,
// and the bodies are built exactly as from the same file without the
// mistake (the warnings change nothing the library does).
#include <cstring>
#include <string>
#include <vector>

#include "model/add_objects.h"
#include "model/model_file.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace {

using tb::ModelDiagnostic;
using tb::Severity;

// A tetrahedron of side 10 standing on the origin: line 1 is the object,
// lines 3-6 the vertices, lines 9-12 the faces.
std::string Tetra(const std::string& objectLine = "Object \"t\" {",
                  const std::string& vertexHeader = "\tvertex 4 {",
                  const std::string& firstVertex = "\t\t0 0 0",
                  const std::string& firstFace = "\t\t3 V(0 1 2) UV(0 0 1 0 0 1)",
                  const std::string& extraVertexLine = "",
                  const std::string& scale = "10") {
    // Each argument replaces one piece of the file, and the defaults together give a file without
    // mistakes. An extra vertex line goes in before the closing brace while the header still says
    // 4, and moves the faces down by one line.
    std::string s = objectLine + "\n" + vertexHeader + "\n" + firstVertex + "\n";
    // `scale` is text and sets the length of the three edges along the axes, so a case can change
    // the size of the body without touching anything else.
    s += "\t\t" + scale + " 0 0\n\t\t0 " + scale + " 0\n\t\t0 0 " + scale + "\n";
    if (!extraVertexLine.empty()) s += extraVertexLine + "\n";
    s += "\t}\n\tface 4 {\n" + firstFace + "\n";
    s += "\t\t3 V(0 3 1) UV(0 0 1 0 0 1)\n\t\t3 V(0 2 3) UV(0 0 1 0 0 1)\n";
    s += "\t\t3 V(1 3 2) UV(0 0 1 0 0 1)\n\t}\n}\n";
    return s;
}

struct WarningCase {
    const char* name;
    std::string text;       // the file with the mistake
    // Left empty where the size of the body is itself the mistake; the test then stops after
    // checking the warning and that the body was kept.
    std::string meant;      // the same file as the reader reads it
    int line;               // where the warning points
    const char* words;      // part of its reason
};

// GoogleTest finds this by the argument's type and prints the case name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

std::vector<WarningCase> Cases() {
    const std::string base = Tetra();
    // The first three cases are compared with a file whose first vertex is 0 0 0, so "nan", "-inf"
    // and "0x0" must each be read as 0. In the same way the fifth vertex line and the fourth
    // corner index must have no effect on the body, and an object line without its brace must
    // still open the object.
    return {
        {"NanVertex", Tetra("Object \"t\" {", "\tvertex 4 {", "\t\tnan 0 0"), base, 3, "\"nan\""},
        {"InfVertex", Tetra("Object \"t\" {", "\tvertex 4 {", "\t\t0 -inf 0"), base, 3, "\"-inf\""},
        {"HexVertex", Tetra("Object \"t\" {", "\tvertex 4 {", "\t\t0 0 0x0"), base, 3,
         "not decimal"},
        {"HexTextureCoordinate",
         Tetra("Object \"t\" {", "\tvertex 4 {", "\t\t0 0 0", "\t\t3 V(0 1 2) UV(0x0 0 1 0 0 1)"),
         base, 9, "texture coordinate \"0x0\""},
        {"CountSmallerThanLines",
         Tetra("Object \"t\" {", "\tvertex 4 {", "\t\t0 0 0", "\t\t3 V(0 1 2) UV(0 0 1 0 0 1)",
               "\t\t5 5 5"),
         base, 2, "counts 4 lines but holds 5"},
        {"MoreIndicesThanCorners",
         Tetra("Object \"t\" {", "\tvertex 4 {", "\t\t0 0 0", "\t\t3 V(0 1 2 3) UV(0 0 1 0 0 1)"),
         base, 9, "lists 4 corner indices for its corner count 3"},
        {"ObjectWithoutBrace", Tetra("Object \"t\""), base, 1, "has no \"{\""},
        {"BodyLargerThanTheWalls",
         Tetra("Object \"t\" {", "\tvertex 4 {", "\t\t0 0 0", "\t\t3 V(0 1 2) UV(0 0 1 0 0 1)", "",
               "10000"),
         "", 1, "exceeds the walls"},
        {"BodyBelowTheSmallestRadius",
         Tetra("Object \"t\" {", "\tvertex 4 {", "\t\t0 0 0", "\t\t3 V(0 1 2) UV(0 0 1 0 0 1)", "",
               "0.005"),
         "", 1, "below 0.01"},
    };
}

// The fixture needs both bases: WorldTest for the world the tests run in, and WithParamInterface
// because TEST_P calls GetParam.
class ReaderWarnings : public tbtest::WorldTest, public ::testing::WithParamInterface<WarningCase> {};

// Keeps the warnings in their reported order and drops diagnostics of any other severity.
std::vector<ModelDiagnostic> Warnings(const std::vector<ModelDiagnostic>& all) {
    std::vector<ModelDiagnostic> out;
    for (const ModelDiagnostic& d : all)
        if (d.severity == Severity::Warning) out.push_back(d);
    return out;
}

TEST_P(ReaderWarnings, OneWarningOnItsLineAndTheSameBody) {
    const WarningCase& c = GetParam();
    // The case name is part of the file name, so the cases do not overwrite each other's files.
    const std::string path = tbtest::WriteTempFile(std::string("warnings/") + c.name + ".mqo", c.text);
    TB_AddRigitObject(path.c_str(), 0, 20, 0, 0, 0, 0);
    const std::vector<ModelDiagnostic> all = tb::LastAddDiagnostics();
    const std::vector<ModelDiagnostic> warnings = Warnings(all);
    // An ASSERT, because the lines below read warnings[0], which does not exist in an empty list.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(all.size(), 1u) << "no error beside the warning";
    EXPECT_EQ(warnings[0].line, c.line);
    EXPECT_EQ(warnings[0].objectIndex, 0);
    EXPECT_NE(warnings[0].reason.find(c.words), std::string::npos) << warnings[0].reason;
    ASSERT_EQ(TB_GetRigitNum(), 1) << "a warning keeps the body";
    if (c.meant.empty()) return;

    // The file without the mistake gives the same body, bit for bit.
    const std::string meant = tbtest::WriteTempFile(std::string("warnings/") + c.name + "_meant.mqo", c.meant);
    // Placed exactly like the first body, so equal input must give equal particles. The two
    // overlap, which does not matter because no step is run.
    TB_AddRigitObject(meant.c_str(), 0, 20, 0, 0, 0, 0);
    EXPECT_TRUE(tb::LastAddDiagnostics().empty());
    ASSERT_EQ(TB_GetRigitNum(), 2);
    // Relies on ids being given from 0 in the order of adding, starting from an empty world: 0 is
    // the file with the mistake, 1 the one without.
    const tb::RigitBody& a = *tb::FindBody(0);
    const tb::RigitBody& b = *tb::FindBody(1);
    // Comparing bytes is stricter than comparing floats: it tells 0 from -0, so even a coordinate
    // read as a negative zero would be noticed.
    EXPECT_EQ(std::memcmp(a.particles, b.particles, sizeof a.particles), 0);
    // The sizes must agree before the loop, which indexes both lists with the same i. An extra
    // vertex taken from the file would stop the test here.
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_EQ(std::memcmp(&a.vertices[i].local, &b.vertices[i].local, sizeof(tb::Vec3f)), 0);
    }
    ASSERT_EQ(a.triangleUVs.size(), b.triangleUVs.size());
    for (size_t t = 0; t < a.triangleUVs.size(); ++t) {
        EXPECT_EQ(std::memcmp(&a.triangleUVs[t], &b.triangleUVs[t], sizeof a.triangleUVs[t]), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderWarnings, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<WarningCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so `name` in the cases must have no spaces, and each must be
                             // unique.
                             return std::string(info.param.name);
                         });

using ModelWarnings = tbtest::WorldTest;

TEST_F(ModelWarnings, EveryObjectRejectedAndNoObjectAtAll) {
    // A face naming a point the object lacks: rejected, and with it the
    // whole model.
    std::string bad = Tetra();
    // The object has points 0 to 3, so index 9 names none of them. The replacement has the same 8
    // characters in length, and the rest of the file stays as it was.
    bad.replace(bad.find("V(1 3 2)"), 8, "V(1 3 9)");
    const std::string path = tbtest::WriteTempFile("warnings/all_rejected.mqo", bad + bad);
    TB_AddRigitObject(path.c_str(), 0, 20, 0, 0, 0, 0);
    const auto& all = tb::LastAddDiagnostics();
    // The file holds the bad object twice: one error for each, then one warning for the file as a
    // whole, in that order.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].severity, Severity::Error);
    EXPECT_EQ(all[1].severity, Severity::Error);
    EXPECT_EQ(all[2].severity, Severity::Warning);
    EXPECT_NE(all[2].reason.find("every object"), std::string::npos);
    EXPECT_EQ(TB_GetRigitNum(), 0);

    const std::string none = tbtest::WriteTempFile("warnings/none.mqo", "Metasequoia Document\n");
    TB_AddRigitObject(none.c_str(), 0, 20, 0, 0, 0, 0);
    // The list covers the latest call only: it has one entry now, although the file before left
    // three.
    ASSERT_EQ(tb::LastAddDiagnostics().size(), 1u);
    EXPECT_EQ(tb::LastAddDiagnostics()[0].severity, Severity::Warning);
    EXPECT_NE(tb::LastAddDiagnostics()[0].reason.find("no object"), std::string::npos);
}

// The samples are written as meant: no warning at all.
TEST_F(ModelWarnings, SamplesHaveNone) {
    // Errors are filtered out here; the loop asks only about warnings, and the message names the
    // sample that gave one.
    for (const char* name : {"ball", "chain", "cube10", "cube2", "cube20", "door", "inner_chain",
                             "multi", "pendulum", "plank", "tallbox", "wheel"}) {
        const std::string path = tbtest::SourcePath(std::string("samples/models/") + name + ".mqo");
        TB_AddRigitObject(path.c_str(), 0, 20, 0, 0, 0, 0);
        EXPECT_TRUE(Warnings(tb::LastAddDiagnostics()).empty()) << name;
        TB_Clear();
    }
}

}  // namespace
