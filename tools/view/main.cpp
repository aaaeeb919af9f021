// tumbrel-view: an interactive viewer of the library's world. It plays a
// scene file (or drops one model), steps the world once per frame and draws
// it with OpenGL; the mouse is the hand, the keyboard moves the player.
// With --screenshot it plays a number of frames, optionally replaying
// recorded input, and saves the last frame as a PNG.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "controller.h"
#include "gl_view.h"
#include "input.h"
#include "input_file.h"
#include "png_writer.h"
#include "scene_source.h"
#include "viewer_loop.h"
#include "world_query.h"

#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

namespace fs = std::filesystem;

namespace {

// Exit status for bad options, for a scene, script or output file that fails, for a missing
// display and for a scene that ends in the Failed phase.
constexpr int kExitError = 2;
constexpr Uint32 kFrameMilliseconds = 16;

const char kUsage[] =
    "usage: tumbrel-view [SCENE | MODEL.mqo] [options]\n"
    "  SCENE            a scene file of tumbrel-sim (default: the demo scene)\n"
    "  MODEL.mqo        a model file, dropped onto the floor\n"
    "  --screenshot F   play frames without showing them and save the last one as a PNG\n"
    "  --steps N        frames to play for --screenshot (one step each unless paused;\n"
    "                   default: the scene's steps)\n"
    "  --script F       replay input recorded with --record (lines: FRAME EVENT ...)\n"
    "  --record F       write the input of this session as a script\n"
    "  --state F        after the last frame, write the camera and every body's state\n"
    "  --size WxH       window or picture size (default 960x720, picture 640x480)\n"
    "  --models DIR     models that the drop key adds (default: the sample models)\n"
    "  --threads N      threads for the step (default 1; 0: every hardware thread)\n"
    "Press H in the window for the keys.\n";

// The command line as given. An empty string, steps = -1 and width = 0 mean that the option was
// absent. Run fills in the defaults later, since the size depends on whether a picture is made.
struct Options {
    std::string scene;
    std::string screenshot;
    long long steps = -1;
    std::string script;
    std::string record;
    std::string state;
    std::string models;
    int width = 0, height = 0;
    int threads = 1;
};

// Reads the arguments from left to right and stops at the first bad one with a message in error;
// fields set before it keep their values. The files named are not opened here.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not see it
        // again. It is taken whatever it looks like: "--record --steps" makes --steps the file
        // name.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--threads") {
            if (!value(v)) return false;
            if (!sim::ParseThreadCount(v, o.threads)) {
                error = "--threads wants 0 (every hardware thread) to 64";
                return false;
            }
        } else if (arg == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (arg == "--steps") {
            if (!value(v)) return false;
            if (!sim::ParseCount(v, 100000000, o.steps)) {
                error = "--steps wants 1 to 100000000";
                return false;
            }
        } else if (arg == "--script") {
            if (!value(o.script)) return false;
        } else if (arg == "--record") {
            if (!value(o.record)) return false;
        } else if (arg == "--state") {
            if (!value(o.state)) return false;
        } else if (arg == "--models") {
            if (!value(o.models)) return false;
        } else if (arg == "--size") {
            if (!value(v)) return false;
            if (!sim::ParseFrameSize(v, o.width, o.height)) {
                error = "--size wants WxH, for example 640x480";
                return false;
            }
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            // No file is open and SDL has not been started yet, so leaving from here needs no
            // cleanup.
            std::exit(0);
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (o.scene.empty()) {
            o.scene = arg;
        } else {
            error = "more than one scene given";
            return false;
        }
    }
    // Checked after the loop because --screenshot may follow --steps on the command line.
    if (o.screenshot.empty() && o.steps > 0) {
        error = "--steps goes with --screenshot";
        return false;
    }
    return true;
}

// The sample folder: installed beside the program, or the source tree's.
fs::path SamplesDir() {
    // SDL allocates this string, or returns null, and the caller frees it. fs::path copies the
    // text, so it can be freed before the path is used.
    if (char* base = SDL_GetBasePath()) {
        fs::path installed = fs::path(base) / ".." / "share" / "tumbrel";
        SDL_free(base);
        std::error_code ec;
        // With an error_code a folder that cannot be examined counts as absent instead of
        // throwing.
        if (fs::is_directory(installed / "models", ec)) return installed;
    }
    return fs::path(TUMBREL_VIEW_SOURCE_DIR) / "samples";
}

// Lists the model files directly in dir, sorted because a directory is read in no fixed order. A
// folder that cannot be opened gives an empty list, as the iterator then starts at its end.
std::vector<std::string> ModelsIn(const fs::path& dir) {
    std::vector<std::string> models;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && view::IsModelPath(e.path().string()))
            models.push_back(e.path().string());
    std::sort(models.begin(), models.end());
    // A plain cube first.
    for (size_t i = 0; i < models.size(); ++i) {
        if (fs::path(models[i]).filename() == "cube10.mqo") {
            // Moves entry i to the front and keeps the order of the others: a, b, cube10, d
            // becomes cube10, a, b, d.
            std::rotate(models.begin(), models.begin() + static_cast<long>(i), models.begin() + static_cast<long>(i) + 1);
            break;
        }
    }
    return models;
}

// Several SDL keys can give one Key: F5 and K are both SaveState, which a script line writes as k.
// The codes follow the keyboard layout, not the place of the key. Keys not listed give None, which
// Poll drops. A new Key needs a case here and a row in the name table of input.cpp.
view::Key KeyOf(SDL_Keycode k) {
    using view::Key;
    switch (k) {
    case SDLK_q: return Key::TurnLeft;
    case SDLK_e: return Key::TurnRight;
    case SDLK_z: return Key::TiltAway;
    case SDLK_x: return Key::TiltToward;
    case SDLK_v: return Key::TurnAxis;
    case SDLK_c: return Key::CarryDrag;
    case SDLK_p: return Key::Player;
    case SDLK_UP: return Key::Forward;
    case SDLK_DOWN: return Key::Back;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_j: return Key::Jump;
    case SDLK_SPACE: return Key::Pause;
    case SDLK_n: return Key::Step;
    case SDLK_r: return Key::Reset;
    case SDLK_g: return Key::Gravity;
    case SDLK_DELETE:
    case SDLK_BACKSPACE: return Key::Delete;
    case SDLK_m: return Key::Mark;
    case SDLK_b: return Key::Drop;
    case SDLK_TAB: return Key::NextModel;
    case SDLK_k:
    case SDLK_F5: return Key::SaveState;
    case SDLK_l:
    case SDLK_F9: return Key::LoadState;
    case SDLK_h:
    case SDLK_F1: return Key::Help;
    case SDLK_f: return Key::FrameAll;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return Key::Shift;
    case SDLK_ESCAPE: return Key::Quit;
    default: return Key::None;
    }
}

// Buttons other than middle and right, the side buttons included, count as left.
view::Button ButtonOf(Uint8 b) {
    if (b == SDL_BUTTON_MIDDLE) return view::Button::Middle;
    if (b == SDL_BUTTON_RIGHT) return view::Button::Right;
    return view::Button::Left;
}

// Connects the viewer loop to SDL: Poll turns window events into InputEvents, Show draws a frame
// and keeps the pace. It owns neither the window nor the GlView, so both must outlive it. With
// interactive false, as for a picture, only a quit request passes through Poll, and Show does
// nothing.
class SdlFrontend : public view::Frontend {
public:
    SdlFrontend(SDL_Window* window, view::GlView& gl, bool interactive)
        : window_(window), gl_(gl), interactive_(interactive) {}

    // Empties SDL's queue on each call and appends in order of arrival. The frame field of these
    // events stays 0.
    void Poll(std::vector<view::InputEvent>& events) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            view::InputEvent in;
            // Closing the window looks like pressing the quit key, with no KeyUp after it. The
            // test stands before the one for interactive_, so the request gets through during a
            // picture run too.
            if (e.type == SDL_QUIT) {
                in.kind = view::InputEvent::Kind::KeyDown;
                in.key = view::Key::Quit;
                events.push_back(in);
                continue;
            }
            // A picture is made from the script's input only.
            if (!interactive_) continue;
            switch (e.type) {
            case SDL_MOUSEMOTION:
                in.kind = view::InputEvent::Kind::Cursor;
                ToScreen(e.motion.x, e.motion.y, in.x, in.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                in.kind = e.type == SDL_MOUSEBUTTONDOWN ? view::InputEvent::Kind::Press
                                                        : view::InputEvent::Kind::Release;
                in.button = ButtonOf(e.button.button);
                break;
            case SDL_MOUSEWHEEL:
                in.kind = view::InputEvent::Kind::Wheel;
                // With flipped scrolling SDL reports the opposite sign, so -1 becomes 1 here and
                // positive still means away from the user.
                in.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // A key held down sends repeated down events, and only the first one passes. The
                // continue goes on with the next SDL event.
                if (e.key.repeat) continue;
                in.key = KeyOf(e.key.keysym.sym);
                if (in.key == view::Key::None) continue;
                in.kind = e.type == SDL_KEYDOWN ? view::InputEvent::Kind::KeyDown
                                                : view::InputEvent::Kind::KeyUp;
                break;
            default:
                continue;
            }
            events.push_back(in);
        }
    }

    void Show(const view::FrameInfo& info, const view::Controller& controls) override {
        if (!interactive_) return;  // the picture is drawn once, at the end
        int w = 0, h = 0;
        // Asked for on each frame, because the window can be resized and on a high-DPI display can
        // have more pixels than its window size tells.
        SDL_GL_GetDrawableSize(window_, &w, &h);
        gl_.Draw(info, controls, w, h);
        SDL_GL_SwapWindow(window_);
        // Keep to about 60 frames a second when the swap does not wait.
        Uint32 now = SDL_GetTicks();
        // If 5 ms have passed since last_, this waits 11 more. The unsigned difference stays right
        // when the tick counter wraps. last_ is read again after the wait, so the next frame is
        // timed from there.
        if (now - last_ < kFrameMilliseconds) SDL_Delay(kFrameMilliseconds - (now - last_));
        last_ = SDL_GetTicks();
    }

private:
    // Window pixels to the 640 x 480 screen of the view.
    void ToScreen(int mx, int my, double& sx, double& sy) const {
        // The mouse position is in window units, the viewport in drawable pixels with y counted
        // from the bottom. scale converts the first to the second, and top is the viewport's
        // distance from the upper edge. Adding 0.5 aims at the pixel's centre. For a window 960
        // wide with 1920 pixels, all covered by the viewport, mx = 480 gives (960 + 0.5) * 640 /
        // 1920 = 320.17. Nothing is clamped: over a border the point lies outside 640 x 480.
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        double scale = ww > 0 ? static_cast<double>(dw) / ww : 1.0;
        view::Viewport vp = view::FitScreen(dw, dh);
        double top = dh - vp.y - vp.height;
        sx = (mx * scale - vp.x + 0.5) * view::kScreenWidth / vp.width;
        sy = (my * scale - top + 0.5) * view::kScreenHeight / vp.height;
    }

    SDL_Window* window_;
    view::GlView& gl_;
    bool interactive_;
    // SDL ticks at the end of the last drawn Show.
    Uint32 last_ = 0;
};

// Writes the counters, camera and picture layout, then one line for each live body: id, position,
// rest, whether the last frame drew it, and its BodyFlag. Reals get nine significant digits,
// enough to tell any two floats apart. The bodies are read from the library's world, so Run calls
// this before TB_RigitEnd.
bool WriteState(const std::string& path, const view::ViewerLoop& loop,
                const view::Controller& controls, int width, int height) {
    std::ofstream out(path);
    if (!out) return false;
    const view::FrameInfo& info = loop.LastFrame();
    sim::Camera c = controls.camera.ToScene();
    view::Viewport vp = view::FitScreen(width, height);
    char buf[256];
    out << "frames " << loop.Frames() << "\nsteps " << loop.Steps() << "\n";
    std::snprintf(buf, sizeof buf, "camera %.9g %.9g %.9g %.9g %.9g\n", c.x, c.y, c.z, c.yaw, c.pitch);
    out << buf;
    out << "image " << width << " " << height << "\n";
    // Top left corner and size of the view in the image.
    out << "viewport " << vp.x << " " << (height - vp.y - vp.height) << " " << vp.width << " "
        << vp.height << "\n";
    std::snprintf(buf, sizeof buf, "held %d %.9g\n", info.held, info.heldDistance);
    out << buf;
    out << "player " << info.player << "\nculled " << info.culled << "\n";
    for (int id : view::LiveIds()) {
        TB_Vec3d p{}, up{};
        int rest = 0;
        // The call fills in up as well, which the state file leaves out.
        TB_GetRigitStat(id, &p, &up, &rest);
        bool drawn = std::find(info.drawn.begin(), info.drawn.end(), id) != info.drawn.end();
        std::snprintf(buf, sizeof buf, "body %d %.9g %.9g %.9g %d %d %d\n", id, p.x, p.y, p.z,
                      rest, drawn ? 1 : 0, view::BodyFlag(id));
        out << buf;
    }
    return static_cast<bool>(out);
}

}  // namespace

// Options and files are dealt with before SDL starts, so their errors can return at once. Then
// come the window, its context, the GlView and the loop, and after the loop the picture, the state
// file and the teardown. Failures after the loop only set status, so the remaining output is still
// tried and the teardown still runs.
static int Run(int argc, char** argv) {
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "tumbrel-view: %s\n%s", error.c_str(), kUsage);
        return kExitError;
    }
    bool interactive = o.screenshot.empty();
    TBX_SetThreadCount(o.threads);

    fs::path samples = SamplesDir();
    if (o.scene.empty()) o.scene = (samples / "scenes" / "demo.scene").string();
    sim::Scene scene;
    if (!view::LoadViewerScene(o.scene, scene, error)) {
        std::fprintf(stderr, "tumbrel-view: %s\n", error.c_str());
        return kExitError;
    }
    std::vector<view::InputEvent> script;
    if (!o.script.empty() && !view::LoadInputScript(o.script, script, error)) {
        std::fprintf(stderr, "tumbrel-view: %s\n", error.c_str());
        return kExitError;
    }
    std::ofstream record;
    if (!o.record.empty()) {
        record.open(o.record);
        if (!record) {
            std::fprintf(stderr, "tumbrel-view: cannot create %s\n", o.record.c_str());
            return kExitError;
        }
        // The leading # makes ParseInputScript skip this line when the record is replayed.
        record << "# tumbrel-view input: FRAME EVENT ARGUMENTS\n";
    }
    // --size sets width and height together, so testing one of them is enough.
    if (o.width == 0) {
        o.width = interactive ? 960 : 640;
        o.height = interactive ? 720 : 480;
    }

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "tumbrel-view: no display: %s\n", SDL_GetError());
        return kExitError;
    }
    // These attributes affect only windows created after them.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // A picture still needs a window to get an OpenGL context, but that window can stay hidden.
    Uint32 flags = SDL_WINDOW_OPENGL | (interactive ? SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI
                                                    : SDL_WINDOW_HIDDEN);
    std::string title = "tumbrel-view: " + fs::path(o.scene).filename().string();
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    // A failed window leaves context null, so the one test below covers both failures.
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "tumbrel-view: no OpenGL window: %s\n", SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return kExitError;
    }
    SDL_GL_SetSwapInterval(interactive ? 1 : 0);

    view::GlView gl;
    if (!interactive) {
        // Needs the context created above to be current. A failure here is reported but does not
        // end the program.
        if (!gl.UseOffscreen(o.width, o.height, SDL_GL_GetProcAddress, error)) {
            // Draw into the window itself, which must then be shown.
            std::fprintf(stderr, "tumbrel-view: %s; drawing into the window\n", error.c_str());
            SDL_ShowWindow(window);
        }
    }

    std::vector<std::string> models =
        ModelsIn(o.models.empty() ? samples / "models" : fs::path(o.models));
    view::Controller controls(models);
    // The view starts at the scene's own camera; WriteState reads the camera again after the run.
    controls.camera = view::OrbitCamera::FromScene(scene.camera);
    SdlFrontend frontend(window, gl, interactive);
    view::ViewerLoop loop(scene, controls, frontend);
    loop.SetScript(std::move(script));
    if (record.is_open()) loop.SetRecord(&record);

    int status = 0;
    if (interactive) {
        loop.Run();
    } else {
        // By default the whole script, and one frame after it.
        long long frames = o.steps > 0 ? o.steps : scene.TotalSteps() + 1;
        loop.Run(frames);
        // Show drew nothing during the run, so the last frame is drawn here, before Read fetches
        // its pixels.
        gl.Draw(loop.LastFrame(), controls, o.width, o.height);
        sim::Image image = gl.Read(o.width, o.height);
        if (!sim::WritePng(o.screenshot, image, &error)) {
            std::fprintf(stderr, "tumbrel-view: %s\n", error.c_str());
            status = kExitError;
        }
    }
    if (!o.state.empty() && !WriteState(o.state, loop, controls, o.width, o.height)) {
        std::fprintf(stderr, "tumbrel-view: cannot write %s\n", o.state.c_str());
        status = kExitError;
    }
    // A failed scene gives the error status even when the picture and the state file were written.
    if (loop.Phase() == view::ScenePhase::Failed) status = kExitError;

    // Taken down in reverse order of creation: the context depends on the window, and the window
    // on SDL.
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    TB_RigitEnd();
    return status;
}

int main(int argc, char** argv) {
    return tools::GuardMain("tumbrel-view", [&] { return Run(argc, argv); });
}
