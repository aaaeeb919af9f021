/*
 * Runs the viewer frame by frame, with each shown frame pairing one round of input with at most
 * one world step. While the phase is Playing, the scene runner owns the stepping and this code
 * works inside its two hooks: input before a step, display after it. Throwing StopPlayback from a
 * hook hands control back to PlayScene, which either leaves the phase alone so that Run replays
 * the scene, or moves on to TakenOver. In the other phases DriveFrame does the same work directly.
 * The frame counter runs on across replays, and both the frame limit and the input script are
 * measured against it.
 */
#include "viewer_loop.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "runner.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"
#include "world_query.h"

namespace view {

namespace {

// Thrown from the runner's step hooks to leave a scene midway: the runner
// has no way to stop early, and holds nothing that needs more than
// ordinary unwinding.
struct StopPlayback {};

// Compared with the rest counter of TB_GetRigitStat: a body at 30 still counts as awake, one at 31
// as asleep.
constexpr int kAsleepAbove = 30;

}  // namespace

bool ViewerLoop::Finished() const {
    // A negative limit means none; a limit of 0 ends the run before any frame is shown.
    return controls_.quitRequested || (limit_ >= 0 && frame_ >= limit_);
}

void ViewerLoop::Run(long long frameLimit) {
    limit_ = frameLimit;
    while (!Finished()) {
        if (phase_ == ScenePhase::Playing) PlayScene();
        else DriveFrame();
    }
}

void ViewerLoop::PlayScene() {
    // As at library load: no bodies, gravity on, the hand without reach.
    TBX_ResetWorld();
    controls_.ForgetWorld();
    steps_ = 0;
    sceneSteps_ = 0;
    takeOver_ = false;
    sceneError_.clear();
    failures_.clear();

    sim::Runner runner(scene_);
    sim::RunHooks hooks;
    hooks.beforeStep = [this](long long) { BeginPlaybackFrame(); };
    hooks.afterStep = [this](long long done) {
        sceneSteps_ = done;
        ++steps_;
        EndFrame();
        // The phase is still Playing after this throw, so on a reset Run simply calls PlayScene
        // again.
        if (Finished() || controls_.resetRequested) throw StopPlayback{};
    };
    // Declared outside the try so that the handler can still read the failures gathered before the
    // stop.
    sim::RunResult result;
    try {
        bool ok = runner.Run(hooks, result);
        phase_ = ok ? ScenePhase::Done : ScenePhase::Failed;
        sceneError_ = result.error;
    } catch (const StopPlayback&) {
        failures_ = result.failures;
        if (controls_.resetRequested) {
            controls_.resetRequested = false;  // play it again
            return;
        }
        if (takeOver_) {
            // The frame whose input took over gets its step from the viewer.
            phase_ = ScenePhase::TakenOver;
            // The hook threw after taking input but before the runner stepped, so this step and
            // EndFrame complete that same frame.
            if (!controls_.paused || controls_.TakeSingleStep()) StepByViewer();
            EndFrame();
        }
        return;
    }
    failures_ = result.failures;
    for (const std::string& f : failures_) std::fprintf(stderr, "%s\n", f.c_str());
    if (!sceneError_.empty()) std::fprintf(stderr, "%s\n", sceneError_.c_str());
}

void ViewerLoop::BeginPlaybackFrame() {
    // Each turn while paused is a whole frame without a step: input is taken, the unchanged world
    // is shown and the frame counted. The runner waits inside its hook meanwhile.
    for (;;) {
        Input();
        if (Finished() || controls_.resetRequested || takeOver_) throw StopPlayback{};
        if (!controls_.paused || controls_.TakeSingleStep()) return;  // the runner steps
        EndFrame();
        // Paused frames count towards the limit too, so it can be reached here.
        if (Finished()) throw StopPlayback{};
    }
}

void ViewerLoop::DriveFrame() {
    Input();
    if (controls_.quitRequested) return;
    if (controls_.resetRequested) {
        controls_.resetRequested = false;
        phase_ = ScenePhase::Playing;
        // No EndFrame here: the frame number stays the same and the replay's first input belongs
        // to it.
        return;
    }
    if (!controls_.paused || controls_.TakeSingleStep()) StepByViewer();
    EndFrame();
}

void ViewerLoop::StepByViewer() {
    controls_.BeforeStep();
    TB_Oparation();
    ++steps_;
}

void ViewerLoop::Input() {
    std::vector<InputEvent> events;
    // Uses <= so that several events of one frame, or any with an earlier number, are all taken
    // now, in script order.
    while (scriptNext_ < script_.size() && script_[scriptNext_].frame <= frame_)
        events.push_back(script_[scriptNext_++]);
    size_t scripted = events.size();
    frontend_.Poll(events);
    // Tested after the script has advanced, so the frame that takes the last scripted event
    // already lets the window's input through.
    if (scriptNext_ < script_.size()) {
        // While a script replays, the window's input waits (the pointer
        // would fight the script's cursor); only quitting gets through.
        auto waits = [](const InputEvent& e) {
            return !(e.kind == InputEvent::Kind::KeyDown && e.key == Key::Quit);
        };
        events.erase(std::remove_if(events.begin() + static_cast<long>(scripted), events.end(), waits),
                     events.end());
    }
    for (size_t i = 0; i < events.size(); ++i) {
        if (i >= scripted) {
            // Stamped with the current frame so that a replay delivers the event at the same
            // point; scripted events are not recorded again.
            events[i].frame = frame_;
            Record(events[i]);
        }
        bool touchesWorld = controls_.Handle(events[i]);
        // Only noted here; BeginPlaybackFrame throws once all of the frame's events are handled.
        if (touchesWorld && phase_ == ScenePhase::Playing) takeOver_ = true;
    }
    FlushRecordedCursor();
}

// Cursor moves are many: only the last one before another event, or at
// the end of the frame, is written.
void ViewerLoop::Record(const InputEvent& e) {
    if (!record_) return;
    if (e.kind == InputEvent::Kind::Cursor) {
        pendingCursor_ = e;
        cursorPending_ = true;
        return;
    }
    // The held-back cursor goes first, so that a replayed click finds the pointer where it was.
    FlushRecordedCursor();
    *record_ << FormatInputEvent(e) << '\n';
}

void ViewerLoop::FlushRecordedCursor() {
    if (!record_ || !cursorPending_) return;
    *record_ << FormatInputEvent(pendingCursor_) << '\n';
    cursorPending_ = false;
}

void ViewerLoop::EndFrame() {
    last_ = Gather();
    frontend_.Show(last_, controls_);
    ++frame_;
}

FrameInfo ViewerLoop::Gather() {
    FrameInfo info;
    info.frame = frame_;
    info.steps = steps_;
    TB_GetFps(&info.fps);

    const OrbitCamera& cam = controls_.camera;
    V3 eye = cam.Eye();
    TB_Vec3d camera{eye.x, eye.y, eye.z};
    // The culling call takes its angles in the library's convention, not the camera's own.
    double yaw = LibraryDegrees(cam.yaw), pitch = LibraryDegrees(cam.pitch);
    for (int id : LiveIds()) {
        if (TB_CheckCulling(id, &camera, yaw, pitch)) ++info.culled;
        else info.drawn.push_back(id);
        TB_Vec3d p{}, up{};
        int rest = 0;
        TB_GetRigitStat(id, &p, &up, &rest);
        if (rest > kAsleepAbove) ++info.asleep;
    }
    info.bodies = TB_GetRigitNum();
    TB_GetRigitHand(&info.held, &info.heldDistance);
    info.heldFlag = info.held >= 0 ? BodyFlag(info.held) : 0;
    info.player = PlayerId();
    info.hovered = controls_.Hovered();
    info.gravity = GravityOn();

    switch (phase_) {
    case ScenePhase::Playing:
        info.scene = "scene step " + std::to_string(sceneSteps_) + " of " +
                     std::to_string(scene_.TotalSteps());
        break;
    case ScenePhase::Done:
        info.scene = "scene done";
        if (!failures_.empty())
            info.scene += ", " + std::to_string(failures_.size()) + " expect lines failed";
        break;
    case ScenePhase::TakenOver:
        // sceneSteps_ stopped counting at the takeover, while steps_ goes on with the viewer's
        // steps.
        info.scene = "scene left at step " + std::to_string(sceneSteps_) + ": yours now";
        break;
    case ScenePhase::Failed:
        info.scene = "scene stopped: " + sceneError_;
        break;
    }
    return info;
}

}  // namespace view
