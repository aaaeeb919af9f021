// The scene parser: every malformed line is refused with its line number
// and a reason; well-formed lines become the commands the runner needs.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "scene.h"

namespace {

using sim::CommandKind;

struct BadScene {
    const char* label;
    // A std::string and not a char pointer, because one case holds a NUL character that has to
    // survive in the middle of the text.
    std::string text;
    int line;            // line of the error, counted in text
    const char* reason;  // part of the reason
};

// googletest finds this by argument type and prints the label when a case fails, instead of the
// raw bytes of the struct.
void PrintTo(const BadScene& c, std::ostream* os) { *os << c.label; }

std::vector<BadScene> BadScenes() {
    // Some values sit just past a limit. Two steps of 99999999 are each allowed, but their sum,
    // 199999998, is over 100000000, so the second line is refused. The hand mode 4294967296 is 2
    // to the power 32 and would become 0 if it were cut to 32 bits before the range check. The NUL
    // case passes its length, 14, because the string constructor would otherwise stop at the NUL.
    return {
        {"unknown command", "bogus 1", 1, "unknown command: bogus"},
        {"save with an empty name", "save \"\"", 1, "save NAME: the name is empty"},
        {"step without count", "step", 1, "expected: step N"},
        {"step of zero", "step 0", 1, "steps: must be 1 to"},
        {"step fraction", "step 2.5", 1, "steps: not an integer: 2.5"},
        {"step exponent", "step 1e3", 1, "not an integer"},
        {"steps beyond the limit", "step 99999999\nstep 99999999", 2, "more than 100000000 steps"},
        {"model too short", "model a.mqo 1 2", 1, "expected: model PATH"},
        {"model with four numbers", "model a.mqo 1 2 3 4", 1, "expected: model PATH"},
        {"model as without name", "model a.mqo 1 2 3 as", 1, "expected: model PATH"},
        {"model position word", "model a.mqo x 2 3", 1, "position: not a number: x"},
        {"model angle word", "model a.mqo 1 2 3 0 y 0", 1, "angle: not a number: y"},
        {"model bad name", "model a.mqo 1 2 3 as 9x", 1, "not a usable name: 9x"},
        {"model reserved name", "model a.mqo 1 2 3 as none", 1, "not a usable name: none"},
        {"name used twice", "model a.mqo 0 0 0 as c\nmodel b.mqo 0 0 0 as c", 2,
         "the name c is already used on line"},
        {"unknown name", "mass ghost 1 0.1", 1, "no model line before this one is named ghost"},
        {"name used before its model", "mass c 1 0.1\nmodel a.mqo 0 0 0 as c", 1, "named c"},
        {"bad body index", "model a.mqo 0 0 0 as c\nmass c.x 1 1", 2, "bad body index in c.x"},
        {"signed body index", "model a.mqo 0 0 0 as c\nmass c.-1 1 1", 2, "bad body index"},
        {"huge body index", "model a.mqo 0 0 0 as c\nmass c.99999999999 1 1", 2, "bad body index"},
        {"negative id", "flag -1 3", 1, "not a body id or name: -1"},
        {"nan", "mass 1 nan 0.1", 1, "mass: not a number: nan"},
        {"infinity", "mass 1 inf 0", 1, "mass: not a number: inf"},
        {"hex", "mass 1 0x10 0", 1, "not a number: 0x10"},
        {"overflowing real", "gravity 0 1e400 0", 1, "gravity: out of range"},
        {"too large real", "velocity 0 2e9 0 0", 1, "velocity: out of range"},
        {"flag above a byte", "flag 0 256", 1, "flag: must be 0 to 255"},
        {"velocity short", "velocity 0 1 2", 1, "expected: velocity BODY DX DY DZ"},
        {"hand short", "hand 0 0 0 0 0 0 0 1 0", 1, "expected: hand X Y Z"},
        {"hand mode fraction", "hand 0 0 0 0 0 0 0 1.5 0 0", 1, "mode: not an integer"},
        {"hand mode beyond int", "hand 0 0 0 0 0 0 0 4294967296 0 0", 1, "mode: must be"},
        {"sweep without hand", "sweep 10 0 20", 1, "sweep needs a hand line before it"},
        {"sweep of zero steps", "hand 0 0 0 0 0 0 0 1 0 0\nsweep 10 0 0", 2, "steps: must be 1"},
        {"expect alone", "expect", 1, "expected: expect asleep"},
        {"unknown expectation", "expect sleeping 0", 1, "unknown expectation: sleeping"},
        {"below without height", "expect below 0", 1, "expected: expect below BODY HEIGHT"},
        {"negative distance", "expect near 0 1 2 3 -1", 1, "distance must not be negative"},
        {"holding without body", "expect holding", 1, "expected: expect holding BODY|none"},
        {"bodies word", "expect bodies many", 1, "bodies: not an integer"},
        {"camera short", "camera 0 0 0 90", 1, "expected: camera X Y Z YAW PITCH"},
        {"camera twice", "camera 0 0 0 90 0\ncamera 0 0 0 90 0", 2, "the camera is already set"},
        {"frames zero", "frames 0", 1, "frames: must be 1 to 100"},
        {"delete with argument", "delete now", 1, "expected: delete"},
        {"unclosed quote", "model \"a b.mqo 0 0 0", 1, "unclosed quote"},
        {"quote in a word", "model a\"b.mqo 0 0 0", 1, "quote inside a word"},
        {"text after a quote", "model \"a\"b 0 0 0", 1, "text after a closing quote"},
        {"NUL in a line", std::string("step 1\nstep\0 1", 14), 2, "NUL character"},
    };
}

class BadSceneTest : public ::testing::TestWithParam<BadScene> {};

// Each case is parsed after two lines of comment and blank, with Unix and
// with Windows line ends, so the reported line must count them.
TEST_P(BadSceneTest, RefusedWithLineAndReason) {
    const BadScene& c = GetParam();
    for (const char* eol : {"\n", "\r\n"}) {
        std::string text = std::string("# a scene") + eol + eol;
        // The line ends inside the case are replaced too, so a text of two lines does not mix both
        // styles. Going through the std::string by character also carries the NUL over.
        for (char ch : c.text) {
            if (ch == '\n')
                text += eol;
            else
                text += ch;
        }
        // New objects for each line end, so names or a camera accepted in the first pass cannot
        // cause a refusal in the second.
        sim::Scene scene;
        sim::ParseError error;
        ASSERT_FALSE(sim::ParseScene(text, "dir/x.scene", scene, error)) << c.label;
        EXPECT_EQ(error.line, c.line + 2) << c.label;
        EXPECT_NE(error.reason.find(c.reason), std::string::npos)
            << c.label << ": got \"" << error.reason << "\"";
        EXPECT_EQ(error.Message().rfind("dir/x.scene:" + std::to_string(c.line + 2) + ": ", 0), 0u)
            << error.Message();
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, BadSceneTest, ::testing::ValuesIn(BadScenes()),
                         [](const ::testing::TestParamInfo<BadScene>& info) {
                             // Test names may hold only letters, digits and underscores, so "step
                             // of zero" becomes step_of_zero. Labels must stay distinct after this
                             // change, since googletest refuses duplicate names. The cast is
                             // needed because isalnum is undefined for negative char values.
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(SceneParser, EveryCommandWithItsArguments) {
    // The order of these lines fixes the indices used below: a line added in the middle shifts the
    // commands after it, and with them the expected count and possibly the step total.
    const char* text =
        "camera 1 2 3 45 -10   # the view\n"
        "frames 4\n"
        "model ../models/cube10.mqo 0 50 0 as cube\n"
        "model \"with blank.mqo\" 1 2 3 10 20 30\n"
        "step 20\n"
        "mass cube 2.5 0.2\n"
        "gravity cube.1 0.01 0.99\n"
        "flag 3 15\n"
        "velocity cube -1 +2 3e-1\n"
        "switchgravity\n"
        "player 0\n"
        "hand 0 10 -50 90 -5 1 2 1 0 1\n"
        "sweep 120 -7 30\n"
        "delete\n"
        "clear\n"
        "expect asleep cube\n"
        "expect awake 2\n"
        "expect above cube 4.5\n"
        "expect below cube.1 -2\n"
        "expect near cube 1 2 3 0.5\n"
        "expect holding none\n"
        "expect holding cube.2\n"
        "expect bodies 3\n";
    sim::Scene s;
    sim::ParseError error;
    ASSERT_TRUE(sim::ParseScene(text, "scenes/t.scene", s, error)) << error.Message();
    EXPECT_EQ(s.camera.x, 1);
    EXPECT_EQ(s.camera.z, 3);
    EXPECT_EQ(s.camera.yaw, 45);
    EXPECT_EQ(s.camera.pitch, -10);
    EXPECT_EQ(s.frames, 4);
    // The text has 23 lines, two of them settings. This must be an ASSERT, because the checks
    // below index up to c[20] and would read past the end of a shorter list.
    ASSERT_EQ(s.commands.size(), 21u);  // camera and frames are settings
    const auto& c = s.commands;

    EXPECT_EQ(c[0].kind, CommandKind::Model);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[0].path, "../models/cube10.mqo");
    EXPECT_EQ(c[0].name, "cube");
    // values holds the position in 0 to 2 and the angles in 3 to 5. The second model gives all six
    // numbers, so its last angle, 30, is in values[5].
    EXPECT_EQ(c[0].values[1], 50);
    EXPECT_EQ(c[0].values[3], 0);  // angles default to zero
    EXPECT_EQ(c[1].path, "with blank.mqo");
    EXPECT_EQ(c[1].values[5], 30);
    // A relative path is taken from the directory of the scene file and joined without folding the
    // ".."; an absolute path stays as it is.
    EXPECT_EQ(sim::ResolvePath(s, c[0].path), "scenes/../models/cube10.mqo");
    EXPECT_EQ(sim::ResolvePath(s, "/abs/m.mqo"), "/abs/m.mqo");

    EXPECT_EQ(c[2].kind, CommandKind::Step);
    EXPECT_EQ(c[2].count, 20);
    EXPECT_EQ(c[3].kind, CommandKind::Mass);
    EXPECT_EQ(c[3].body.Text(), "cube");
    EXPECT_EQ(c[3].values[1], 0.2);
    EXPECT_EQ(c[4].kind, CommandKind::GravityDamping);
    // The part after the dot selects one body of a model that has several, so cube.1 is split into
    // name and index. A plain number, as in the flag line, goes into id instead.
    EXPECT_EQ(c[4].body.name, "cube");
    EXPECT_EQ(c[4].body.index, 1);
    EXPECT_EQ(c[5].kind, CommandKind::Flag);
    EXPECT_EQ(c[5].body.id, 3);
    EXPECT_EQ(c[5].integer, 15);
    EXPECT_EQ(c[6].kind, CommandKind::Velocity);
    EXPECT_EQ(c[6].values[1], 2);
    // Exact comparison is right here: 3e-1 and 0.3 are the same decimal number and so round to the
    // same double. The +2 before it shows that a leading plus sign is accepted.
    EXPECT_EQ(c[6].values[2], 0.3);
    // The command keeps its line as written, with +2 and 3e-1 not rewritten from the parsed
    // values.
    EXPECT_EQ(c[6].text, "velocity cube -1 +2 3e-1");
    EXPECT_EQ(c[7].kind, CommandKind::GravitySwitch);
    EXPECT_EQ(c[8].kind, CommandKind::Player);
    EXPECT_EQ(c[8].body.id, 0);

    EXPECT_EQ(c[9].kind, CommandKind::Hand);
    // The ten numbers of the hand line are origin, yaw, pitch, turn, tilt, mode, signKeep and
    // viewTurn, in that order. Most neighbours differ, so two swapped fields would show up in
    // these checks.
    EXPECT_EQ(c[9].hand.origin[1], 10);
    EXPECT_EQ(c[9].hand.yaw, 90);
    EXPECT_EQ(c[9].hand.pitch, -5);
    EXPECT_EQ(c[9].hand.turn, 1);
    EXPECT_EQ(c[9].hand.tilt, 2);
    EXPECT_EQ(c[9].hand.mode, 1);
    EXPECT_EQ(c[9].hand.signKeep, 0);
    EXPECT_EQ(c[9].hand.viewTurn, 1);
    // A sweep keeps the hand line's other settings and changes the angles.
    EXPECT_EQ(c[10].kind, CommandKind::Sweep);
    // The sweep line gives only yaw, pitch and a step count; the rest comes from the hand line
    // before it, which is why a sweep without one is refused.
    EXPECT_EQ(c[10].hand.yaw, 120);
    EXPECT_EQ(c[10].hand.pitch, -7);
    EXPECT_EQ(c[10].hand.origin[2], -50);
    EXPECT_EQ(c[10].hand.mode, 1);
    EXPECT_EQ(c[10].count, 30);
    // A sweep takes simulation time as well: 20 from the step line and 30 from the sweep.
    EXPECT_EQ(s.TotalSteps(), 50);

    EXPECT_EQ(c[11].kind, CommandKind::Delete);
    EXPECT_EQ(c[12].kind, CommandKind::Clear);
    EXPECT_EQ(c[13].kind, CommandKind::ExpectAsleep);
    EXPECT_EQ(c[14].kind, CommandKind::ExpectAwake);
    EXPECT_EQ(c[14].body.id, 2);
    EXPECT_EQ(c[15].kind, CommandKind::ExpectAbove);
    // Numbers after the body are stored from index 0, so a height is values[0], while near has its
    // point in 0 to 2 and its distance in 3.
    EXPECT_EQ(c[15].values[0], 4.5);
    EXPECT_EQ(c[16].kind, CommandKind::ExpectBelow);
    EXPECT_EQ(c[16].values[0], -2);
    EXPECT_EQ(c[16].body.index, 1);
    EXPECT_EQ(c[17].kind, CommandKind::ExpectNear);
    EXPECT_EQ(c[17].values[3], 0.5);
    EXPECT_EQ(c[18].kind, CommandKind::ExpectHolding);
    // The word none is not looked up as a body. That is why a model may not take it as its name,
    // as one of the refused cases checks.
    EXPECT_TRUE(c[18].holdsNothing);
    EXPECT_FALSE(c[19].holdsNothing);
    EXPECT_EQ(c[19].body.index, 2);
    EXPECT_EQ(c[20].kind, CommandKind::ExpectBodies);
    EXPECT_EQ(c[20].integer, 3);
}

TEST(SceneParser, EmptyAndCommentOnlySceneHasNoCommandsAndDefaults) {
    sim::Scene s;
    sim::ParseError error;
    // The third line has only blanks and tabs, and the last has no line end; both must be
    // accepted.
    ASSERT_TRUE(sim::ParseScene("# nothing\n\n   \t\n# more", "x.scene", s, error));
    EXPECT_TRUE(s.commands.empty());
    EXPECT_EQ(s.frames, 6);
    EXPECT_EQ(s.camera.yaw, 90);
    // The path has no slash, so there is no directory part to put before model paths.
    EXPECT_EQ(s.directory, "");
}

TEST(SceneParser, MissingFileIsReported) {
    sim::Scene s;
    sim::ParseError error;
    EXPECT_FALSE(sim::LoadScene("/nonexistent/dir/x.scene", s, error));
    // The path is looked for in the whole message and the cause in the reason alone.
    EXPECT_NE(error.Message().find("/nonexistent/dir/x.scene"), std::string::npos);
    EXPECT_NE(error.reason.find("cannot open"), std::string::npos);
}

}  // namespace
