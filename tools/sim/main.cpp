// tumbrel-sim: runs a scene file through the library and reports what the
// bodies did, optionally as pictures and a per-step trace.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#define SIM_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define SIM_ISATTY(f) isatty(fileno(f))
#endif

#include "command_line.h"
#include "input_file.h"
#include "png_writer.h"
#include "replay_check.h"
#include "render.h"
#include "runner.h"
#include "scene.h"
#include "sheet.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

namespace {

// Exit code 1 means the run finished but a check or a replay hash failed; 2 means the work could
// not be done. When both happen, 2 wins.
constexpr int kExitFailedCheck = 1;
constexpr int kExitError = 2;
// Shorter runs show no progress bar.
constexpr long long kProgressFromSteps = 200;

const char kUsage[] =
    "usage: tumbrel-sim [SCENE] [--png FILE] [--frames DIR] [--trace FILE.csv]\n"
    "                   [--frame-count N] [--size WxH] [--threads N]\n"
    "       tumbrel-sim --check-replay SCENE ... [--threads N]\n"
    "  SCENE          scene file (default: the demo scene, share/tumbrel/scenes/demo.scene\n"
    "                 beside the program's folder)\n"
    "  --png FILE     a sheet of frames at evenly spaced steps\n"
    "  --frames DIR   the same frames, one PNG each\n"
    "  --trace FILE   CSV: step, id, position, up axis, rest counter per body per step\n"
    "  --frame-count  number of frames (default: the scene's `frames`, else 6)\n"
    "  --size WxH     size of one frame in pixels (default 640x480)\n"
    "  --threads N    threads for the step (default 1; 0: every hardware thread);\n"
    "                 the results are the same for every count\n"
    "  --check-replay save each scene at its middle step, replay from the save and\n"
    "                 check every step's state hash against the run\n";

// `scene` is the first name given and is also the first entry of `replayScenes`; both stay empty
// when no scene is named, and Run then fills in only `scene`.
struct Options {
    std::string scene;
    bool checkReplay = false;
    std::vector<std::string> replayScenes;
    std::string png;
    std::string framesDir;
    std::string trace;
    int frameCount = 0;  // 0: the scene's
    int width = 640, height = 480;
    int threads = 1;
};

// Returns false with `error` set at the first bad argument. Options may come before or after the
// scene.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Fetches the value of the current option and moves i past it, so the loop does not take
        // the value for a scene.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--png") {
            if (!value(o.png)) return false;
        } else if (arg == "--frames") {
            if (!value(o.framesDir)) return false;
        } else if (arg == "--trace") {
            if (!value(o.trace)) return false;
        } else if (arg == "--frame-count") {
            if (!value(v)) return false;
            long long count = 0;
            if (!sim::ParseCount(v, 10000, count)) {
                error = "--frame-count wants 1 to 10000";
                return false;
            }
            o.frameCount = static_cast<int>(count);
        } else if (arg == "--threads") {
            if (!value(v)) return false;
            if (!sim::ParseThreadCount(v, o.threads)) {
                error = "--threads wants 0 (every hardware thread) to 64";
                return false;
            }
        } else if (arg == "--size") {
            if (!value(v)) return false;
            if (!sim::ParseFrameSize(v, o.width, o.height)) {
                error = "--size wants WxH, for example 640x480";
                return false;
            }
        } else if (arg == "--check-replay") {
            o.checkReplay = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            // Help ends the program at once, so arguments after it are not looked at.
            std::exit(0);
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (o.scene.empty()) {
            o.scene = arg;
            o.replayScenes.push_back(arg);
        } else if (o.checkReplay || std::find(argv + 1, argv + argc, std::string("--check-replay")) !=
                                        argv + argc) {
            o.replayScenes.push_back(arg);
        } else {
            error = "more than one scene given";
            return false;
        }
    }
    // Tested after the loop, because the conflicting options can come in either order.
    if (o.checkReplay && (!o.png.empty() || !o.framesDir.empty() || !o.trace.empty())) {
        error = "--check-replay takes no pictures or trace";
        return false;
    }
    return true;
}

// The folder of the running program (argv[0] when the system cannot say).
std::filesystem::path ProgramDir(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
#ifdef _WIN32
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // When the path does not fit, the call returns the buffer size, so n == MAX_PATH means a
    // cut-off path and the argv[0] route is taken instead.
    if (n > 0 && n < MAX_PATH) return fs::path(buffer).parent_path();
#else
    // This link exists on Linux; where it cannot be read, ec is set and argv[0] is used below.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path();
#endif
    const fs::path given = fs::absolute(argv0 ? argv0 : "", ec);
    return ec ? fs::path(".") : given.parent_path();
}

// The demo: share/tumbrel beside the program's folder. The install puts
// the samples there (PREFIX/bin/tumbrel-sim, PREFIX/share/tumbrel); the
// build copies them to the same place relative to the build's program.
std::string DefaultScene(const char* argv0) {
    const std::filesystem::path share = ProgramDir(argv0).parent_path() / "share" / "tumbrel";
    return (share / "scenes" / "demo.scene").lexically_normal().string();
}

// A bar on the terminal, redrawn when the percentage changes.
class Progress {
public:
    // The bar needs a long enough run and a terminal on stderr, so redirected output stays free of
    // redraws. The lower limit also keeps total_ above zero for the division in Update.
    explicit Progress(long long total)
        : total_(total), shown_(total >= kProgressFromSteps && SIM_ISATTY(stderr)) {}
    void Update(long long done) {
        if (!shown_) return;
        // Integer division rounds down: step 130 of 400 gives 32 percent, and 32 * 40 / 100 fills
        // 12 of the 40 cells. Steps that leave the percentage unchanged print nothing.
        int percent = static_cast<int>(done * 100 / total_);
        if (percent == last_) return;
        last_ = percent;
        char bar[41];
        int filled = percent * 40 / 100;
        for (int k = 0; k < 40; ++k) bar[k] = k < filled ? '#' : '.';
        bar[40] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%%  %lld/%lld steps", bar, percent, done, total_);
        std::fflush(stderr);
    }
    void Finish() {
        // Blanks the line and returns the cursor to its start, so the next output does not land
        // behind the bar. Nothing is written if no bar was drawn.
        if (shown_ && last_ >= 0) std::fprintf(stderr, "\r%*s\r", 78, "");
    }

private:
    long long total_;
    bool shown_;
    int last_ = -1;
};

// Reads the bodies from the library as they are now, so it has to run before TB_Clear. With zero
// steps the time per step is left out, which avoids a division by zero.
void PrintSummary(const sim::Scene& scene, const sim::Runner& runner,
                  const sim::RunResult& result, int checks) {
    std::vector<int> ids = runner.LiveIds();
    std::printf("scene  %s\n", scene.file.c_str());
    std::printf("bodies %zu   steps %lld", ids.size(), result.steps);
    if (result.steps > 0)
        std::printf("   time per step %.1f us", result.stepSeconds * 1e6 / result.steps);
    std::printf("\n");
    if (!ids.empty())
        std::printf("%5s %30s %24s %6s  %s\n", "id", "position (x, y, z)", "up axis", "rest",
                    "state");
    for (int id : ids) {
        sim::BodyState s = sim::ReadBody(id);
        std::printf("%5d %10.3f%10.3f%10.3f %8.3f%8.3f%8.3f %6d  %s\n", id, s.position[0],
                    s.position[1], s.position[2], s.up[0], s.up[1], s.up[2], s.rest,
                    s.Asleep() ? "asleep" : "awake");
    }
    if (checks > 0)
        std::printf("checks %d, %zu failed\n", checks, result.failures.size());
}

// --check-replay: 0 when every scene replays, 1 when a hash differs, 2
// when a scene cannot be run.
int CheckReplays(const Options& options) {
    std::vector<std::string> files = options.replayScenes;
    // With no scene named, options.scene already holds the demo's path, set by Run before the
    // call.
    if (files.empty()) files.push_back(options.scene);
    int status = 0;
    for (const std::string& file : files) {
        sim::Scene scene;
        sim::ParseError parseError;
        if (!sim::LoadScene(file, scene, parseError)) {
            std::fprintf(stderr, "%s\n", parseError.Message().c_str());
            status = kExitError;
            continue;
        }
        sim::ReplayReport report;
        if (sim::CheckReplay(scene, report)) {
            std::printf("replay %s: saved at step %lld (%d bytes), %lld steps replayed, every hash "
                        "the same\n",
                        file.c_str(), report.savedAt, report.stateBytes, report.replayed);
        } else {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), report.problem.c_str());
            // savedAt still at 0 is taken to mean that the scene never got as far as its save,
            // which counts as an error and not as a differing hash.
            if (report.savedAt == 0) {
                status = kExitError;
            } else if (status == 0) {
                status = kExitFailedCheck;
            }
        }
    }
    return status;
}

}  // namespace

static int Run(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tumbrel-sim: %s\n%s", error.c_str(), kUsage);
        return kExitError;
    }
    const bool defaultScene = options.scene.empty();
    if (defaultScene) options.scene = DefaultScene(argc > 0 ? argv[0] : nullptr);

    // Set before the mode is chosen, so --threads applies to replay checks as well as to normal
    // runs.
    TBX_SetThreadCount(options.threads);
    if (options.checkReplay) return CheckReplays(options);

    sim::Scene scene;
    std::string text;
    std::string reason;
    if (!tools::ReadInputFile(options.scene, text, reason)) {
        if (defaultScene) reason += " (the demo scene is installed with the samples)";
        return tools::FailOn("tumbrel-sim", options.scene, "cannot read the scene: " + reason,
                             kExitError);
    }
    sim::ParseError parseError;
    if (!sim::ParseScene(text, options.scene, scene, parseError)) {
        std::fprintf(stderr, "%s\n", parseError.Message().c_str());
        return kExitError;
    }
    // A file that parses but holds no commands would otherwise run zero steps and report success.
    if (scene.commands.empty()) {
        return tools::FailOn("tumbrel-sim", options.scene,
                             "the scene holds no commands (is it a scene file?)", kExitError);
    }
    // The number of expectations in the scene, printed in the summary beside the number that
    // failed.
    int checks = 0;
    for (const sim::Command& c : scene.commands)
        if (sim::IsExpectation(c.kind)) ++checks;

    std::ofstream trace;
    if (!options.trace.empty()) {
        // The outputs are opened before the simulation, so a bad path is reported without waiting
        // for the run. Binary mode keeps the line ends as "\n" on Windows too.
        trace.open(options.trace, std::ios::binary);
        if (!trace) {
            std::fprintf(stderr, "tumbrel-sim: cannot create %s\n", options.trace.c_str());
            return kExitError;
        }
        trace << "step,id,x,y,z,up_x,up_y,up_z,rest\n";
    }
    if (!options.framesDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.framesDir, ec);
        if (ec) {
            std::fprintf(stderr, "tumbrel-sim: cannot create %s: %s\n", options.framesDir.c_str(),
                         ec.message().c_str());
            return kExitError;
        }
    }

    bool pictures = !options.png.empty() || !options.framesDir.empty();
    // A count on the command line goes before the scene's own.
    int frameCount = options.frameCount > 0 ? options.frameCount : scene.frames;
    // Without a picture option the list stays empty, and neither loop that calls capture does
    // anything.
    std::vector<long long> frameSteps =
        pictures ? sim::FrameSteps(scene.TotalSteps(), frameCount) : std::vector<long long>();
    // Index of the next entry of frameSteps to draw, and also the number in the frame's file name.
    size_t nextFrame = 0;
    std::vector<sim::Image> sheetFrames;
    std::vector<std::string> labels;
    std::string pictureError;

    sim::Runner runner(scene);
    // Draws the live bodies as they stand at the moment of the call, then writes the frame to the
    // folder, keeps it for the sheet, or both.
    auto capture = [&](long long stepsDone) {
        std::vector<sim::Mesh> meshes;
        for (int id : runner.LiveIds()) meshes.push_back(sim::MeshOfBody(id));
        sim::Image frame(options.width, options.height);
        sim::RenderScene(scene.camera, meshes, frame);
        std::string label = "step " + std::to_string(stepsDone);
        if (!options.framesDir.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%04zu.png", nextFrame);
            std::string path = (std::filesystem::path(options.framesDir) / name).string();
            // Only the first failure is kept as the message; later frames are still drawn and
            // tried.
            if (!sim::WritePng(path, frame, &error) && pictureError.empty()) pictureError = error;
        }
        if (!options.png.empty()) {
            // The frame is moved away here, so writing its own file has to come first.
            sheetFrames.push_back(std::move(frame));
            labels.push_back(label);
        }
        ++nextFrame;
    };

    Progress progress(scene.TotalSteps());
    sim::RunHooks hooks;
    // A loop and not a single test, so a step listed twice gives two frames. Frames are matched in
    // list order. Those not reached before any step, such as one for the state after the last
    // step, are drawn once the run is over.
    hooks.beforeStep = [&](long long done) {
        while (nextFrame < frameSteps.size() && frameSteps[nextFrame] == done) capture(done);
    };
    // Writes one trace row for each live body after each step, so a deleted body has no further
    // rows.
    hooks.afterStep = [&](long long done) {
        if (trace.is_open()) {
            char row[256];
            for (int id : runner.LiveIds()) {
                sim::BodyState s = sim::ReadBody(id);
                std::snprintf(row, sizeof row, "%lld,%d,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%d\n", done,
                              id, s.position[0], s.position[1], s.position[2], s.up[0], s.up[1],
                              s.up[2], s.rest);
                trace << row;
            }
        }
        progress.Update(done);
    };

    sim::RunResult result;
    bool ran = runner.Run(hooks, result);
    // The bar is cleared before warnings and errors are printed to the same stream.
    progress.Finish();
    for (const std::string& w : result.warnings) std::fprintf(stderr, "%s\n", w.c_str());
    // A run that broke off prints its failed checks first and then the error that stopped it; no
    // summary, sheet or late frames follow.
    if (!ran) {
        for (const std::string& f : result.failures) std::fprintf(stderr, "%s\n", f.c_str());
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return kExitError;
    }
    while (nextFrame < frameSteps.size()) capture(result.steps);

    PrintSummary(scene, runner, result, checks);
    // Rows are buffered, so a full disk may show only at this flush. The message shares
    // pictureError and so leads to exit code 2.
    if (trace.is_open()) {
        trace.flush();
        if (!trace) pictureError = "cannot write " + options.trace;
    }
    if (!options.png.empty() && pictureError.empty()) {
        // The smallest square grid that holds all frames: 6 frames give sqrt 2.45, rounded up to 3
        // columns.
        int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(sheetFrames.size()))));
        sim::Image sheet = sim::MakeSheet(sheetFrames, labels, columns);
        if (sim::WritePng(options.png, sheet, &error))
            std::printf("picture %s (%zu frames)\n", options.png.c_str(), sheetFrames.size());
        else
            pictureError = error;
    }
    if (!options.framesDir.empty() && pictureError.empty())
        std::printf("frames %s (%zu files)\n", options.framesDir.c_str(), nextFrame);
    // Comes last among the library calls, as the late frames and the summary still read the
    // bodies.
    TB_Clear();

    // stdout is flushed first so that the failures follow the summary when both streams go to one
    // place.
    std::fflush(stdout);
    for (const std::string& f : result.failures) std::fprintf(stderr, "%s\n", f.c_str());
    if (!pictureError.empty()) {
        std::fprintf(stderr, "tumbrel-sim: %s\n", pictureError.c_str());
        return kExitError;
    }
    // Reached only when the outputs were written, so 1 here means failed expectations alone.
    return result.failures.empty() ? 0 : kExitFailedCheck;
}

int main(int argc, char** argv) {
    return tools::GuardMain("tumbrel-sim", [&] { return Run(argc, argv); });
}
