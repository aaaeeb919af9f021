// The viewer without its window: camera conventions against the library
// and the scene runner's renderer, the input script, the hand's modes, the
// controls acting on a real world, and the frame loop that plays a scene.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "camera.h"
#include "controller.h"
#include "hand_control.h"
#include "input.h"
#include "interact/hand.h"
#include "render.h"
#include "scene.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"
#include "viewer_loop.h"
#include "world/world.h"
#include "world_query.h"

namespace {

using view::InputEvent;
using view::Key;
using view::OrbitCamera;
using view::V3;

// Converts degrees to radians. The tests state angles in degrees while OrbitCamera stores radians,
// so each angle passes through this factor or through Camera() below.
constexpr double kDegree = view::kPi / 180.0;

// Takes yaw and pitch in degrees. Yaw 90 looks along +z and a negative pitch looks down; fields
// not set here keep the defaults of OrbitCamera.
OrbitCamera Camera(double yawDeg, double pitchDeg, V3 target, double distance) {
    OrbitCamera c;
    c.yaw = yawDeg * kDegree;
    c.pitch = pitchDeg * kDegree;
    c.target = target;
    c.distance = distance;
    return c;
}

// Reads the body's position back from the library and drops its up vector and rest flag. The tests
// use it to compare what the controls did with where the body really is.
V3 Position(int id) {
    TB_Vec3d p{}, up{};
    int rest = 0;
    TB_GetRigitStat(id, &p, &up, &rest);
    return {p.x, p.y, p.z};
}

std::string Cube10() { return tbtest::SourcePath("samples/models/cube10.mqo"); }

// The builders leave the event's frame at its default. Tests that script events or compare
// recorded ones set the frame afterwards.
InputEvent Cursor(double x, double y) {
    InputEvent e;
    e.kind = InputEvent::Kind::Cursor;
    e.x = x;
    e.y = y;
    return e;
}
InputEvent Mouse(InputEvent::Kind kind, view::Button b = view::Button::Left) {
    InputEvent e;
    e.kind = kind;
    e.button = b;
    return e;
}
InputEvent KeyEvent(InputEvent::Kind kind, Key k) {
    InputEvent e;
    e.kind = kind;
    e.key = k;
    return e;
}
// Both events arrive with no step between them, so this suits keys that act when pressed. Keys
// that act while held, such as Forward or TurnLeft, need a KeyDown, some Steps and then a KeyUp.
void Tap(view::Controller& c, Key k) {
    c.Handle(KeyEvent(InputEvent::Kind::KeyDown, k));
    c.Handle(KeyEvent(InputEvent::Kind::KeyUp, k));
}
// BeforeStep comes ahead of each library step, so that the input handled since the last step can
// act in the step that follows. Swapping the two would delay the input by a step.
void Steps(view::Controller& c, int n) {
    for (int k = 0; k < n; ++k) {
        c.BeforeStep();
        TB_Oparation();
    }
}
// Points the cursor at a world point.
void PointAt(view::Controller& c, V3 p) {
    double px = 0, py = 0;
    // The function returns void because ASSERT_TRUE leaves it by a plain return. A failure ends
    // only this helper: the cursor stays where it was and the calling test goes on.
    ASSERT_TRUE(c.camera.Project(p, px, py));
    c.Handle(Cursor(px, py));
}

// ---- camera ----

struct CameraCase {
    double yaw, pitch;
    double px, py;  // a point of the 640 x 480 screen
};

// The cases mix the screen centre with points near its corners, and level views with steep ones.
// Pitch -89 stops one degree short of straight down, where a view direction no longer determines a
// heading.
const CameraCase kCameraCases[] = {
    {90, 0, 320, 240}, {90, -12, 10, 470}, {0, 30, 600, 20},
    {-135, -60, 320, 100}, {200, 45, 1, 479}, {37, -89, 639, 1},
};

TEST(ViewerCamera, CursorRayPassesThroughThePointTheSceneRendererProjectsThere) {
    for (const CameraCase& c : kCameraCases) {
        OrbitCamera cam = Camera(c.yaw, c.pitch, {5, 10, -3}, 80);
        V3 ray = cam.Ray(c.px, c.py);
        // Each point ahead of the eye on the ray lands on the same pixel, so 57 is an arbitrary
        // distance. It must be positive, since the eye itself has no projection.
        V3 point = cam.Eye() + ray * 57.0;
        double sx = 0, sy = 0, depth = 0;
        const double p[3] = {point.x, point.y, point.z};
        // The projection used here is the scene renderer's, not the camera's own Project. An error
        // shared by Ray and Project would therefore still show up.
        ASSERT_TRUE(sim::ProjectToScreen(cam.ToScene(), p, 640, 480, sx, sy, depth));
        EXPECT_NEAR(sx, c.px, 1e-6) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(sy, c.py, 1e-6) << c.yaw << " " << c.pitch;
        double yaw = 0, pitch = 0;
        view::AnglesOfDirection(ray, yaw, pitch);
        // The round trip compares directions, not angles, because yaws a full turn apart mean the
        // same direction.
        V3 back = view::DirectionOfAngles(yaw, pitch);
        EXPECT_NEAR(Length(back - ray), 0, 1e-12);
    }
}

class ViewerWorld : public tbtest::WorldTest {};

TEST_F(ViewerWorld, HandAnglesGiveTheLibraryTheCursorRay) {
    for (const CameraCase& c : kCameraCases) {
        OrbitCamera cam = Camera(c.yaw, c.pitch, {0, 20, 0}, 100);
        V3 ray = cam.Ray(c.px, c.py);
        double yaw = 0, pitch = 0;
        view::AnglesOfDirection(ray, yaw, pitch);
        // The origin is away from zero and differs on each axis, so a hand point that ignored it
        // or swapped its axes would fail the comparison below.
        TB_Vec3d origin{1, 2, 3};
        TB_SetRigitHand(&origin, view::LibraryDegrees(yaw), view::LibraryDegrees(pitch), 0, 0, 0,
                        1, 0);
        TB_Oparation();  // a release step: the hand reaches 200 units
        tb::Vec3f h = tb::HandPointFromAngles();
        // Taking off the origin and dividing by the reach leaves a direction of length one,
        // comparable with the ray. The tolerance is wider than the 1e-12 of the pure camera test
        // to leave room for rounding inside the library.
        V3 along = V3{h.x - 1.0, h.y - 2.0, h.z - 3.0} * (1.0 / view::kHandReach);
        EXPECT_NEAR(Length(along - ray), 0, 2e-6) << c.yaw << " " << c.pitch;
    }
}

TEST_F(ViewerWorld, LibraryCullsWhatLiesOutsideTheViewersScreen) {
    // The visible cases lie 20 pixels inside an edge and the culled ones 90 pixels outside, as in
    // 640 + 90 = 730. The band between is left open, because a cube whose centre is just off
    // screen can still reach into view.
    struct Case {
        double px, py;
        int culled;
    };
    // Well inside, just inside each edge, beyond each edge, behind.
    const Case cases[] = {{320, 240, 0}, {20, 240, 0},   {620, 240, 0},  {320, 20, 0},
                          {320, 460, 0}, {-90, 240, 1},  {730, 240, 1},  {320, -90, 1},
                          {320, 570, 1}};
    OrbitCamera cam = Camera(70, -20, {0, 30, 0}, 150);
    TB_Vec3d eye{cam.Eye().x, cam.Eye().y, cam.Eye().z};
    for (const Case& c : cases) {
        // Emptying the world for each case makes the new cube body 0 again, which is the id the
        // culling call below asks about.
        tb::ResetWorld();
        // A cube of side 10 (bounding radius about 8.7) 400 units out.
        V3 at = cam.Eye() + cam.Forward() * 400.0 +
                cam.Right() * ((c.px - 320) / (240 / std::tan(view::kHalfAngle)) * 400.0) +
                cam.Up() * ((240 - c.py) / (240 / std::tan(view::kHalfAngle)) * 400.0);
        // The position undoes the projection. For px 20 the offset along Right is (20 - 320) / 240
        // * 400 = -500 times tan(kHalfAngle), which puts the centre on that pixel. The vertical
        // term is 240 - py because screen y grows downwards.
        TB_AddRigitObject(Cube10().c_str(), at.x, at.y, at.z, 0, 0, 0);
        int culled = TB_CheckCulling(0, &eye, view::LibraryDegrees(cam.yaw),
                                     view::LibraryDegrees(cam.pitch));
        EXPECT_EQ(culled, c.culled) << c.px << " " << c.py;
    }
    tb::ResetWorld();
    // This point lies on the view axis, so its projection would be the screen centre if the sign
    // of the depth were ignored. At 50 units back, the whole cube is behind the eye.
    V3 behind = cam.Eye() - cam.Forward() * 50.0;
    TB_AddRigitObject(Cube10().c_str(), behind.x, behind.y, behind.z, 0, 0, 0);
    EXPECT_EQ(TB_CheckCulling(0, &eye, view::LibraryDegrees(cam.yaw), view::LibraryDegrees(cam.pitch)), 1);
}

// ---- input script ----

TEST(ViewerInput, ScriptLinesBecomeEventsAndFormatBack) {
    const char* text =
        "# comment\n"
        "0 cursor 320 240.5\n"
        "3 press left   # pick\n"
        "3 key c\n"
        "7 down q\n"
        "9 up q\n"
        "9 wheel -2\n"
        "12 release right\n";
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(view::ParseInputScript(text, "s.input", events, error)) << error;
    // Seven script lines give eight events, because the key line stands for a down and an up.
    // Events 2 and 3 are that pair, and the release on the last line becomes event 7.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::Cursor);
    EXPECT_EQ(events[0].y, 240.5);
    EXPECT_EQ(events[2].kind, InputEvent::Kind::KeyDown);  // key = down and up
    EXPECT_EQ(events[3].kind, InputEvent::Kind::KeyUp);
    EXPECT_EQ(events[3].key, Key::CarryDrag);
    EXPECT_EQ(events[7].button, view::Button::Right);
    std::string again;
    for (const InputEvent& e : events) again += view::FormatInputEvent(e) + "\n";
    std::vector<InputEvent> reparsed;
    // Only the events have to survive the round trip, not the text: the comments are gone, and the
    // parser turns one key line into two events.
    ASSERT_TRUE(view::ParseInputScript(again, "again", reparsed, error)) << error;
    EXPECT_EQ(reparsed, events);
}

TEST(ViewerInput, BadLinesAreReportedWithTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"0 cursor 1 2\nx press left\n", "s:2: not a frame number: x"},
        {"-1 press left\n", "s:1: not a frame number: -1"},
        {"4\n", "s:1: an event is missing after the frame number"},
        {"4 jump\n", "s:1: unknown event: jump"},
        {"4 cursor 1\n", "s:1: cursor wants: FRAME cursor X Y"},
        {"4 cursor 1 nan\n", "s:1: cursor: not a screen point: 1 nan"},
        {"4 press thumb\n", "s:1: press: unknown button: thumb"},
        {"4 key k9\n", "s:1: key: unknown key: k9"},
        {"4 wheel\n", "s:1: wheel wants: FRAME wheel STEPS"},
        {"5 key c\n\n4 key c\n", "s:3: frame 4 comes after frame 5"},
    };
    for (const Case& c : cases) {
        std::vector<InputEvent> events;
        std::string error;
        EXPECT_FALSE(view::ParseInputScript(c.text, "s", events, error)) << c.text;
        EXPECT_EQ(error, c.message);
    }
}

// ---- hand modes ----

TEST(ViewerHand, PressPicksForOneStepThenHoldsAndReleaseLetsGo) {
    // 'p' press, 'r' release, '.' a step; the modes the steps send.
    struct Case {
        const char* ops;
        std::vector<int> modes;
    };
    // Mode 0 is an open hand, 1 picks and 2 holds. In ".pr.." the release comes before any step
    // has used the press, so the next step still sends 1 and the one after it 0, without a 2
    // between.
    const Case cases[] = {
        {"...", {0, 0, 0}},
        {"p...", {0, 1, 2}},         // the first step gives the hand its reach
        {".p...r..", {0, 1, 2, 2, 0, 0}},
        {".pr..", {0, 1, 0}},        // a click between steps still picks once
        {".p.r.p..", {0, 1, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        // Each case needs a new hand, because NextMode moves the state on as well as reporting it.
        // It has to be called once per step; a second call would use up the pick before the
        // library saw it.
        view::HandControl hand;
        std::vector<int> modes;
        for (const char* op = c.ops; *op; ++op) {
            if (*op == 'p') hand.Press();
            else if (*op == 'r') hand.Release();
            else modes.push_back(hand.NextMode());
        }
        EXPECT_EQ(modes, c.modes) << c.ops;
    }
}

// ---- controls on a world ----

class ViewerControls : public tbtest::WorldTest {
protected:
    void SetUp() override {
        // The base set-up runs first, then the camera is aimed. With yaw 90 and pitch -20 it looks
        // along +z and down at the bodies near the origin, so the tests can point at both cubes
        // and floor.
        tbtest::WorldTest::SetUp();
        controls.camera = Camera(90, -20, {0, 10, 0}, 120);
    }
    // The controller gets one model path, which gives the drop key a body to add.
    view::Controller controls{{Cube10()}};
};

TEST_F(ViewerControls, MouseCarriesTheBodyUnderTheCursor) {
    TB_AddRigitObject(Cube10().c_str(), -30, 5.1, 0, 0, 0, 0);
    // The body to be picked is the second one, id 1, so a pick that simply took the first body
    // would fail.
    TB_AddRigitObject(Cube10().c_str(), 30, 5.1, 0, 0, 0, 0);
    PointAt(controls, Position(1));
    EXPECT_TRUE(controls.Handle(Mouse(InputEvent::Kind::Press)));
    // Two steps are the least that work: with no step taken yet, the first sends mode 0 and gives
    // the hand its reach, and the second sends mode 1 and picks.
    Steps(controls, 2);
    int held = -1;
    double distance = 0;
    TB_GetRigitHand(&held, &distance);
    ASSERT_EQ(held, 1);
    // Up and to the left: the body follows the cursor.
    double px = 0, py = 0;
    controls.camera.Project(Position(1), px, py);
    // The cursor moves one pixel per step, so the body is led along rather than jerked. It ends 40
    // pixels left of and above the body's starting projection, and the 40 steps after the loop let
    // the body catch up.
    for (int k = 1; k <= 40; ++k) {
        controls.Handle(Cursor(px - k, py - k));
        Steps(controls, 1);
    }
    Steps(controls, 40);
    double nx = 0, ny = 0;
    ASSERT_TRUE(controls.camera.Project(Position(1), nx, ny));
    EXPECT_NEAR(nx, px - 40, 6);
    EXPECT_NEAR(ny, py - 40, 6);
    EXPECT_GT(Position(1).y, 15);
    EXPECT_NEAR(Position(0).x, -30, 1);  // the other body stays

    controls.Handle(Mouse(InputEvent::Kind::Release));
    // The release reaches the library only with a step, so the hand is read after one more.
    Steps(controls, 1);
    TB_GetRigitHand(&held, &distance);
    EXPECT_EQ(held, -1);
}

TEST_F(ViewerControls, CarryKeyTogglesTheCarryBitOfTheHeldOrPointedBody) {
    TB_AddRigitObject(Cube10().c_str(), 0, 5.1, 0, 0, 0, 0);
    PointAt(controls, Position(0));
    Tap(controls, Key::CarryDrag);
    // Nothing is held yet, so this tap acts on the body under the cursor and clears bit 8, which
    // was set when the body was added. The second tap, with the body held, sets it again: the low
    // bits go from 11 to 3 and back to 11.
    EXPECT_EQ(view::BodyFlag(0) & 8, 0);
    controls.Handle(Mouse(InputEvent::Kind::Press));
    Steps(controls, 3);
    controls.Handle(Cursor(0, 0));  // the cursor leaves; the held body counts
    Tap(controls, Key::CarryDrag);
    EXPECT_EQ(view::BodyFlag(0) & 8, 8);
    EXPECT_EQ(view::BodyFlag(0) & 3, 3);  // the other bits stay
}

TEST_F(ViewerControls, PlayerIsChosenOnceAndMovesAlongTheView) {
    TB_AddRigitObject(Cube10().c_str(), 0, 5.1, 0, 0, 0, 0);
    TB_AddRigitObject(Cube10().c_str(), 40, 5.1, 0, 0, 0, 0);
    // The cubes start slightly above the ground. Letting them settle first keeps that small fall
    // out of the motion measured later.
    Steps(controls, 10);
    PointAt(controls, Position(0));
    Tap(controls, Key::Player);
    ASSERT_EQ(view::PlayerId(), 0);
    // Read after the first tap, so the value already includes the enlargement that choosing the
    // player brings. The second tap must leave it exactly equal.
    float edge = tb::FindBody(0)->edgeLength;
    Tap(controls, Key::Player);  // again: not enlarged twice
    EXPECT_EQ(tb::FindBody(0)->edgeLength, edge);

    V3 start = Position(0);
    // No KeyUp follows, so the key counts as held through all 30 steps.
    controls.Handle(KeyEvent(InputEvent::Kind::KeyDown, Key::Forward));
    Steps(controls, 30);
    V3 moved = Position(0) - start;
    // The camera looks along +z.
    EXPECT_GT(moved.z, 5);
    EXPECT_LT(std::fabs(moved.x), 0.5 * moved.z);
    EXPECT_NEAR(Position(1).z, 0, 0.5);

    controls.Handle(Cursor(0, 0));  // at the sky: no player
    Tap(controls, Key::Player);
    EXPECT_EQ(view::PlayerId(), -1);
}

TEST_F(ViewerControls, DeleteRemovesThePointedAndTheMarkedBodies) {
    // The ids follow the order of adding: 0 at x -40, 1 at x 0 and 2 at x 40.
    for (double x : {-40.0, 0.0, 40.0}) TB_AddRigitObject(Cube10().c_str(), x, 5.1, 0, 0, 0, 0);
    PointAt(controls, Position(0));
    Tap(controls, Key::Mark);
    EXPECT_EQ(view::BodyFlag(0) & 4, 4);
    Tap(controls, Key::Mark);  // unmarked again
    EXPECT_EQ(view::BodyFlag(0) & 4, 0);
    Tap(controls, Key::Mark);
    PointAt(controls, Position(2));
    // Body 0 carries the mark and body 2 is under the cursor, so one key press removes both. The
    // body left over keeps its id 1.
    Tap(controls, Key::Delete);
    EXPECT_EQ(view::LiveIds(), std::vector<int>{1});
}

TEST_F(ViewerControls, DropAddsABodyAboveThePointUnderTheCursor) {
    TB_AddRigitObject(Cube10().c_str(), 0, 5.1, 0, 0, 0, 0);
    V3 floor{25, 0.1, 30};
    PointAt(controls, floor);
    Tap(controls, Key::Drop);
    // No step runs between the drop and the checks, so the new body is still at its starting
    // height and has not begun to fall.
    ASSERT_EQ(TB_GetRigitNum(), 2);
    V3 p = Position(1);
    EXPECT_NEAR(p.x, 25, 0.5);
    EXPECT_NEAR(p.z, 30, 0.5);
    EXPECT_NEAR(p.y, 0.1 + view::kDropHeight, 0.5);
    PointAt(controls, Position(0));  // onto a body: above the point hit
    Tap(controls, Key::Drop);
    // The camera looks down, so the ray towards the cube's centre enters the cube at a point
    // higher than the centre. Measured from the centre, the new body is therefore more than
    // kDropHeight up.
    EXPECT_GT(Position(2).y, Position(0).y + view::kDropHeight);
}

// ---- the frame loop ----

class FakeFrontend : public view::Frontend {
public:
    std::vector<std::vector<InputEvent>> byFrame;  // the window's events per frame
    std::vector<view::FrameInfo> shown;
    void Poll(std::vector<InputEvent>& events) override {
        // The number of frames shown so far serves as the index of the current frame. This relies
        // on the loop calling Poll before Show and Show once per frame, paused frames included.
        // Frames past the end of byFrame have no events.
        size_t f = shown.size();
        if (f < byFrame.size())
            for (const InputEvent& e : byFrame[f]) events.push_back(e);
    }
    void Show(const view::FrameInfo& info, const view::Controller&) override {
        shown.push_back(info);
    }
};

class ViewerLoopTest : public tbtest::WorldTest {
protected:
    sim::Scene Scene(const std::string& text) {
        sim::Scene scene;
        sim::ParseError error;
        std::string file = tbtest::WriteTempFile("loop.scene", text);
        // An EXPECT is used because an ASSERT cannot stand in a function that returns a value.
        // After a parse error the test goes on with whatever the scene holds.
        EXPECT_TRUE(sim::ParseScene(text, file, scene, error)) << error.Message();
        return scene;
    }
    // The quotes keep a path with spaces in one piece, and the closing space lets the caller
    // append the position directly.
    std::string Model() { return "model \"" + Cube10() + "\" "; }
    view::Controller controls;
    FakeFrontend frontend;
};

TEST_F(ViewerLoopTest, PlaysOneSceneStepPerFrameThenDrivesTheWorld) {
    sim::Scene scene = Scene(Model() + "0 40 0\nstep 5\n" + Model() + "30 40 0\nstep 3\n");
    view::ViewerLoop loop(scene, controls, frontend);
    // The scene holds 5 + 3 = 8 steps, so the last 4 of the 12 frames run after its end.
    loop.Run(12);
    EXPECT_EQ(loop.Phase(), view::ScenePhase::Done);
    EXPECT_EQ(TB_GetRigitNum(), 2);
    ASSERT_EQ(frontend.shown.size(), 12u);
    EXPECT_EQ(frontend.shown[4].bodies, 1);  // the second model line comes after step 5
    EXPECT_EQ(frontend.shown[5].bodies, 2);
    // The step count rises by one per frame straight through the end of the scene, so the change
    // from playback to free running neither skips nor repeats a step.
    for (size_t f = 0; f < frontend.shown.size(); ++f) EXPECT_EQ(frontend.shown[f].steps, static_cast<long long>(f + 1));
    EXPECT_EQ(frontend.shown.back().bodies, 2);
}

TEST_F(ViewerLoopTest, TheUsersHandEndsThePlayback) {
    sim::Scene scene = Scene(Model() + "0 40 0\nstep 5\n" + Model() + "30 40 0\nstep 3\n");
    frontend.byFrame.resize(3);
    // The press comes in frame 2, before the five steps ahead of the second model line are over.
    // That line is never played, which is why one body is left in the end.
    frontend.byFrame[2].push_back(Mouse(InputEvent::Kind::Press));
    view::ViewerLoop loop(scene, controls, frontend);
    loop.Run(20);
    EXPECT_EQ(loop.Phase(), view::ScenePhase::TakenOver);
    EXPECT_EQ(TB_GetRigitNum(), 1);
    EXPECT_EQ(loop.Steps(), 20);  // the taking frame still steps
    // Orbiting the camera is not taking over.
    tb::ResetWorld();
    // The first controller still has its left button down, so the second run gets its own
    // controller and frontend. The scene object is used again as it is.
    view::Controller other;
    FakeFrontend look;
    look.byFrame.resize(2);
    look.byFrame[1] = {Mouse(InputEvent::Kind::Press, view::Button::Right), Cursor(10, 10),
                       Mouse(InputEvent::Kind::Release, view::Button::Right)};
    view::ViewerLoop watched(scene, other, look);
    watched.Run(10);
    EXPECT_EQ(watched.Phase(), view::ScenePhase::Done);
    EXPECT_EQ(TB_GetRigitNum(), 2);
}

TEST_F(ViewerLoopTest, PauseSingleStepAndReset) {
    sim::Scene scene = Scene(Model() + "0 40 0\nstep 100\n");
    std::vector<InputEvent> script;
    // Sets the frame and appends. The calls below go in rising frame order, the order the script
    // parser also insists on.
    auto at = [&](long long frame, InputEvent e) {
        e.frame = frame;
        script.push_back(e);
    };
    at(3, KeyEvent(InputEvent::Kind::KeyDown, Key::Pause));
    at(6, KeyEvent(InputEvent::Kind::KeyDown, Key::Step));
    at(6, KeyEvent(InputEvent::Kind::KeyUp, Key::Step));
    at(9, KeyEvent(InputEvent::Kind::KeyUp, Key::Pause));
    at(9, KeyEvent(InputEvent::Kind::KeyDown, Key::Pause));  // resume
    // Input is taken before the frame's step, so frame 12 resets and then steps, and already shows
    // a count of 1.
    at(12, KeyEvent(InputEvent::Kind::KeyDown, Key::Reset));
    view::ViewerLoop loop(scene, controls, frontend);
    loop.SetScript(script);
    loop.Run(15);
    // Frames 0-2 step, 3-8 are paused but for the single step at 6, 9-11
    // step; the reset at 12 starts the scene again: 12, 13, 14 step.
    std::vector<long long> steps;
    for (const view::FrameInfo& f : frontend.shown) steps.push_back(f.steps);
    EXPECT_EQ(steps, (std::vector<long long>{1, 2, 3, 3, 3, 3, 4, 4, 4, 5, 6, 7, 1, 2, 3}));
    // After the reset the body falls from the start again.
    tb::ResetWorld();
    TB_AddRigitObject(Cube10().c_str(), 0, 40, 0, 0, 0, 0);
    // Three bare library steps from the scene's starting position give the reference for the three
    // frames of the replay.
    for (int k = 0; k < 3; ++k) TB_Oparation();
    V3 expected = Position(0);
    tb::ResetWorld();
    view::Controller again;
    FakeFrontend plain;
    view::ViewerLoop replay(scene, again, plain);
    replay.Run(3);
    // The difference must be exactly zero: the loop has to make the same library calls in the same
    // order, and no rounding slack is needed for that.
    EXPECT_EQ(Length(Position(0) - expected), 0);
}

TEST_F(ViewerLoopTest, RecordsTheWindowsInputAsAReplayableScript) {
    sim::Scene scene = Scene(Model() + "0 5.1 0\n");
    frontend.byFrame.resize(4);
    frontend.byFrame[1] = {Cursor(10, 10), Cursor(20, 30), Mouse(InputEvent::Kind::Press)};
    frontend.byFrame[3] = {KeyEvent(InputEvent::Kind::KeyDown, Key::TurnLeft), Cursor(25, 35)};
    std::ostringstream record;
    view::ViewerLoop loop(scene, controls, frontend);
    loop.SetRecord(&record);
    loop.Run(5);
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(view::ParseInputScript(record.str(), "rec", events, error)) << error;
    // Of the two cursor moves in frame 1 only the last, (20, 30), is written, as it is the one in
    // force when the button goes down. The order of the other events within a frame is kept.
    std::vector<InputEvent> expected = {Cursor(20, 30), Mouse(InputEvent::Kind::Press),
                                        KeyEvent(InputEvent::Kind::KeyDown, Key::TurnLeft),
                                        Cursor(25, 35)};
    for (size_t k = 0; k < expected.size(); ++k) expected[k].frame = k < 2 ? 1 : 3;
    EXPECT_EQ(events, expected);
}

}  // namespace

namespace {

TEST_F(ViewerLoopTest, WhileAScriptReplaysTheWindowOnlyQuits) {
    sim::Scene scene = Scene(Model() + "0 5.1 0\n");
    InputEvent scripted = Cursor(100, 200);
    scripted.frame = 3;
    frontend.byFrame.resize(6);
    frontend.byFrame[1] = {Cursor(5, 5), KeyEvent(InputEvent::Kind::KeyDown, Key::Pause)};
    frontend.byFrame[4] = {Cursor(7, 9)};
    frontend.byFrame[5] = {KeyEvent(InputEvent::Kind::KeyDown, Key::Quit)};
    view::ViewerLoop loop(scene, controls, frontend);
    loop.SetScript({scripted});
    // Three frames, 0 to 2, all lie before the scripted event at frame 3. The window's cursor move
    // and pause key in frame 1 are dropped, and the cursor stays at its default in the middle of
    // the screen.
    loop.Run(3);
    EXPECT_FALSE(controls.paused);
    EXPECT_EQ(controls.cursorX, view::kScreenWidth / 2);
    // From frame 3 the script is done and the window's input counts.
    tb::ResetWorld();
    view::Controller later;
    FakeFrontend window;
    window.byFrame = frontend.byFrame;
    view::ViewerLoop second(scene, later, window);
    second.SetScript({scripted});
    // Run without a count goes on until a quit is requested, so the Quit key in frame 5 is what
    // ends this test.
    second.Run();
    EXPECT_EQ(later.cursorX, 7);
    EXPECT_TRUE(later.quitRequested);
    // Frames 0 to 4 count; frame 5, which takes the quit, does not.
    EXPECT_EQ(second.Frames(), 5);
    // A quit gets through a script that is still running.
    tb::ResetWorld();
    view::Controller third;
    FakeFrontend quitting;
    quitting.byFrame.resize(2);
    quitting.byFrame[1] = {KeyEvent(InputEvent::Kind::KeyDown, Key::Quit)};
    view::ViewerLoop early(scene, third, quitting);
    InputEvent late = Cursor(1, 1);
    // Frame 100 is far beyond the quit in frame 1, so the script is certain to be unfinished when
    // the quit arrives.
    late.frame = 100;
    early.SetScript({late});
    early.Run();
    EXPECT_EQ(early.Frames(), 1);
}

}  // namespace

namespace {

// The angle of a direction about the vertical, in degrees.
double Heading(V3 d) { return std::atan2(d.z, d.x) / kDegree; }

TEST_F(ViewerControls, TurnAndTiltKeysTurnTheCarriedBody) {
    TB_AddRigitObject(Cube10().c_str(), 0, 5.1, 0, 0, 0, 0);
    PointAt(controls, Position(0));
    controls.Handle(Mouse(InputEvent::Kind::Press));
    Steps(controls, 3);
    // The first drawn vertex, relative to the centre, shows how the body is turned. The vertices
    // are fetched anew on each call, so the value follows the latest step.
    auto corner = [] {
        const TB_DrawVertex* v = TB_GetRigitPoly(0);
        return V3{v[0].x, v[0].y, v[0].z} - Position(0);
    };
    auto up = [] {
        TB_Vec3d p{}, u{};
        int rest = 0;
        TB_GetRigitStat(0, &p, &u, &rest);
        return V3{u.x, u.y, u.z};
    };
    double before = Heading(corner());
    controls.Handle(KeyEvent(InputEvent::Kind::KeyDown, Key::TurnLeft));
    Steps(controls, 15);  // 2 degrees a step
    controls.Handle(KeyEvent(InputEvent::Kind::KeyUp, Key::TurnLeft));
    // The key asks for 15 * 2 = 30 degrees in all. These further steps let the held body catch up
    // with the hand before it is measured.
    Steps(controls, 30);
    // Brings the difference into -180 to 180. Headings of -170 before and 160 after differ by 330,
    // which becomes the real turn of -30.
    double turned = std::remainder(Heading(corner()) - before, 360.0);
    // Seen from the camera (looking along +z) the near side goes left.
    EXPECT_LT(turned, -15.0);
    EXPECT_GT(up().y, 0.99);  // about the vertical

    controls.Handle(KeyEvent(InputEvent::Kind::KeyDown, Key::TiltAway));
    Steps(controls, 15);
    controls.Handle(KeyEvent(InputEvent::Kind::KeyUp, Key::TiltAway));
    Steps(controls, 30);
    // An upright body has up.y = 1, and a tilt of more than 15 degrees brings it below cos 15,
    // about 0.97. The sign of up.z then tells which way it leans.
    EXPECT_LT(up().y, std::cos(15 * kDegree));
    EXPECT_GT(up().z, 0.2);  // the top goes away from the camera
    int held = -1;
    double distance = 0;
    TB_GetRigitHand(&held, &distance);
    EXPECT_EQ(held, 0);
}

}  // namespace

namespace {

uint64_t WorldHash() {
    unsigned int h[2] = {0, 0};
    TBX_StateHash(h);
    // The first word forms the low half and the second the high half. The cast comes before the
    // shift because shifting a 32-bit value by 32 is undefined.
    return h[0] | (static_cast<uint64_t>(h[1]) << 32);
}

// K keeps the world, L puts it back: the frames after each L repeat the
// bodies' motion after K, step for step, however often L is pressed.
TEST_F(ViewerLoopTest, KeepAndGoBackReplayTheWorldFromTheKeptStep) {
    sim::Scene scene = Scene(Model() + "0 40 0 20 30 0\n" + Model() + "5 70 3\nstep 60\n");
    std::vector<InputEvent> script;
    // Adds a down and an up in the same frame, so each call is one complete key press.
    auto key = [&](long long frame, Key k) {
        InputEvent e = KeyEvent(InputEvent::Kind::KeyDown, k);
        e.frame = frame;
        script.push_back(e);
        e.kind = InputEvent::Kind::KeyUp;
        script.push_back(e);
    };
    key(10, Key::LoadState);  // nothing kept yet: no effect
    key(20, Key::SaveState);
    key(35, Key::LoadState);
    key(50, Key::LoadState);
    // Per frame: the world's hash and the two bodies' positions.
    struct Recording : view::Frontend {
        FakeFrontend* inner;
        std::vector<uint64_t> hashes;
        std::vector<std::vector<double>> bodies;
        void Poll(std::vector<InputEvent>& e) override { inner->Poll(e); }
        void Show(const view::FrameInfo& info, const view::Controller& c) override {
            // Show runs after the frame's step, so entry f holds the world as frame f left it.
            hashes.push_back(WorldHash());
            std::vector<double> p;
            for (int id = 0; id < 2; ++id) {
                TB_Vec3d pos{}, up{};
                int rest = 0;
                TB_GetRigitStat(id, &pos, &up, &rest);
                // Seven numbers per body: position, up vector and rest flag. They are later
                // compared exactly, so even a difference in the last bit would count.
                p.insert(p.end(), {pos.x, pos.y, pos.z, up.x, up.y, up.z, double(rest)});
            }
            bodies.push_back(p);
            inner->Show(info, c);
        }
    } recording;
    recording.inner = &frontend;
    view::ViewerLoop loop(scene, controls, recording);
    loop.SetScript(script);
    loop.Run(65);
    EXPECT_TRUE(controls.HasSavedState());
    // The scene has 60 steps and the run 65 frames, so undisturbed playback would have ended as
    // Done. Going back to the kept world is what takes over.
    EXPECT_EQ(loop.Phase(), view::ScenePhase::TakenOver);
    ASSERT_EQ(recording.hashes.size(), 65u);
    // Frame 20 keeps the world as its input is taken (after 20 steps);
    // frames 35 and 50 go back to it and step. The replays are the same
    // world (the viewer's hand settings included); the first run from the
    // kept step was the scene's, whose hand the viewer did not steer, so
    // it agrees in the bodies.
    for (size_t k = 0; k < 15; ++k) {
        EXPECT_EQ(recording.hashes[35 + k], recording.hashes[50 + k]) << k;
        EXPECT_EQ(recording.bodies[20 + k], recording.bodies[35 + k]) << k;
    }
    EXPECT_NE(recording.bodies[9], recording.bodies[10]);  // the load before any keep did nothing
    // Frame 19 left the world that was kept, and frame 35 shows it one step later. The inequality
    // proves the bodies were moving, so the matches above are not those of a world at rest.
    EXPECT_NE(recording.bodies[19], recording.bodies[35]);
}

}  // namespace
