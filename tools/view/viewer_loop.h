// The viewer's frame loop, apart from the window: every frame takes the
// input for it, steps the world once (unless paused) and shows it. A scene
// file is played through the scene runner, one of its steps per frame;
// when the user takes hold of the world (the hand, the player, deleting or
// dropping bodies) the rest of the script is dropped and the viewer
// drives the world itself from then on.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "controller.h"
#include "input.h"
#include "scene.h"

namespace view {

// What one frame shows besides the bodies.
struct FrameInfo {
    long long frame = 0;          // frames shown before this one
    long long steps = 0;          // steps since the scene was (re)started
    double fps = 0;               // TB_GetFps
    std::vector<int> drawn;       // ids inside the view, in list order
    int culled = 0;               // bodies that TB_CheckCulling put outside
    int bodies = 0;               // TB_GetRigitNum
    int asleep = 0;
    int held = -1;                // TB_GetRigitHand
    double heldDistance = 0;
    int heldFlag = 0;
    int player = -1;
    int hovered = -1;
    bool gravity = true;
    std::string scene;            // what the scene script is doing
};

class Frontend {
public:
    virtual ~Frontend() = default;
    // The window's events since the last call.
    virtual void Poll(std::vector<InputEvent>& events) = 0;
    virtual void Show(const FrameInfo& info, const Controller& controls) = 0;
};

enum class ScenePhase { Playing, Done, TakenOver, Failed };

class ViewerLoop {
public:
    ViewerLoop(const sim::Scene& scene, Controller& controls, Frontend& frontend)
        : scene_(scene), controls_(controls), frontend_(frontend) {}

    // Events replayed at their frame numbers; until the last of them the
    // window's input is ignored (but for quitting).
    void SetScript(std::vector<InputEvent> events) { script_ = std::move(events); }
    // Writes the window's events as script lines.
    void SetRecord(std::ostream* out) { record_ = out; }

    // Plays the scene from its start and runs frames until the user quits
    // or, with frameLimit >= 0, until that many frames have been shown.
    // Call it once: the scene runner cannot resume a script it has left.
    void Run(long long frameLimit = -1);

    ScenePhase Phase() const { return phase_; }
    // The runner's error when the scene stopped on a bad line, and the
    // expect lines that failed.
    const std::string& SceneError() const { return sceneError_; }
    const std::vector<std::string>& SceneFailures() const { return failures_; }
    long long Frames() const { return frame_; }
    long long Steps() const { return steps_; }
    // What the last frame showed.
    const FrameInfo& LastFrame() const { return last_; }

private:
    bool Finished() const;
    void PlayScene();
    void BeginPlaybackFrame();
    void DriveFrame();
    void Input();
    void StepByViewer();
    void EndFrame();
    void Restart();
    FrameInfo Gather();
    void Record(const InputEvent& event);
    void FlushRecordedCursor();

    const sim::Scene& scene_;
    Controller& controls_;
    Frontend& frontend_;
    std::vector<InputEvent> script_;
    size_t scriptNext_ = 0;
    std::ostream* record_ = nullptr;
    bool cursorPending_ = false;
    InputEvent pendingCursor_;

    long long limit_ = -1;
    long long frame_ = 0;
    long long steps_ = 0;
    long long sceneSteps_ = 0;
    bool takeOver_ = false;
    ScenePhase phase_ = ScenePhase::Playing;
    std::string sceneError_;
    std::vector<std::string> failures_;
    FrameInfo last_;
};

}  // namespace view
