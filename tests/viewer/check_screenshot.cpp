// Checks a picture of tumbrel-view against the state it wrote beside it:
// the picture is not blank, no body that the viewer culled lies in the
// view, and bodies are drawn, in their own colour, where the scene
// runner's camera projects them.
//
// usage: check_screenshot IMAGE.png STATE [--all-drawn] [--bodies N]
//          [--culled N] [--held ID] [--flag ID MASK VALUE]
//          [--moved ID X Y Z DISTANCE] [--shows ID PX PY]
// --all-drawn  every body not culled is seen at its centre (a scene
//              without overlaps)
// --shows      body ID is drawn at point (PX, PY) of the 640 x 480 screen
// --moved      body ID is at least DISTANCE away from (X, Y, Z), and no
//              longer drawn where that point appears
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "render.h"
#include "scene.h"

namespace {

// One "body" line of the state file; drawn is false for a body the viewer culled.
struct Body {
    double p[3] = {};
    int rest = 0;
    bool drawn = false;
    int flag = 0;
};

// The defaults matter when a line is absent: held stays -1, while a zero width or vw makes
// ReadState reject the file.
struct State {
    sim::Camera camera;
    int width = 0, height = 0;
    int vx = 0, vy = 0, vw = 0, vh = 0;  // the view inside the image
    int held = -1;
    int culled = 0;
    std::map<int, Body> bodies;
};

// Rows are packed without padding, three bytes a pixel. At does no range check, so callers clip
// first; in a picture 640 wide, pixel (2, 1) starts at byte (640 + 2) * 3 = 1926.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * width + x) * 3];
    }
};

// Counted rather than stopping at the first, so one run reports every failed check; main turns the
// count into the exit status.
int failures = 0;

void Fail(const std::string& what) {
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    ++failures;
}

bool ReadPicture(const char* path, Picture& pic) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    // Set between the two read calls: libpng converts to this format on finishing, and
    // PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGB;
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// Reads one keyed record per line, in any order; a repeated body id replaces the earlier entry.
bool ReadState(const char* path, State& s) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key == "camera") {
            ls >> s.camera.x >> s.camera.y >> s.camera.z >> s.camera.yaw >> s.camera.pitch;
        } else if (key == "image") {
            ls >> s.width >> s.height;
        } else if (key == "viewport") {
            ls >> s.vx >> s.vy >> s.vw >> s.vh;
        } else if (key == "held") {
            ls >> s.held;
        } else if (key == "culled") {
            ls >> s.culled;
        } else if (key == "body") {
            int id = 0, drawn = 0;
            Body b;
            ls >> id >> b.p[0] >> b.p[1] >> b.p[2] >> b.rest >> drawn >> b.flag;
            b.drawn = drawn != 0;
            s.bodies[id] = b;
        }
        // A missing or malformed number leaves the stream failed and rejects the file. A blank
        // line also fails, at reading the key, so it is excepted. Unknown keys pass, because
        // nothing after the key is read.
        if (!ls && key != "frames" && key != "steps" && key != "player" && !key.empty())
            return false;
    }
    return s.width > 0 && s.vw > 0;
}

// Image pixel of a point of the 640 x 480 screen.
void ToImage(const State& s, double sx, double sy, int& x, int& y) {
    // floor, unlike a plain cast, keeps points just left of the view outside it: with vx 0 and vw
    // 1280, sx -0.2 gives -1, not 0. With vx 160 and vw 960, sx 320 lands on 160 + 480 = 640.
    x = s.vx + static_cast<int>(std::floor(sx * s.vw / 640.0));
    y = s.vy + static_cast<int>(std::floor(sy * s.vh / 480.0));
}

// Shading scales a body's colour, so its proportions stay.
bool LooksLike(const unsigned char* px, int id) {
    // Compares each channel's share of the sum, not its level: (200, 100, 100) and (100, 50, 50)
    // both give 0.5, 0.25, 0.25.
    double rgb[3];
    sim::BodyColour(id, rgb);
    double want = rgb[0] + rgb[1] + rgb[2];
    double have = px[0] + px[1] + px[2];
    // Near black, rounding to whole levels distorts the shares, and a sum of 0 would divide by
    // zero.
    if (have < 40) return false;
    for (int c = 0; c < 3; ++c)
        if (std::fabs(px[c] / have - rgb[c] / want) > 0.035) return false;
    return true;
}

// Most of the pixels around the screen point show the body.
bool Shows(const Picture& pic, const State& s, int id, double sx, double sy) {
    // Samples a 5 x 5 patch and needs 60 percent of it, so edges and a few covered pixels are
    // tolerated. A full patch needs 15 of 25; at the picture's corner 9 pixels remain and 6 must
    // match. A patch wholly outside counts as not shown.
    int cx = 0, cy = 0;
    ToImage(s, sx, sy, cx, cy);
    int seen = 0, total = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            int x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) continue;
            ++total;
            if (LooksLike(pic.At(x, y), id)) ++seen;
        }
    }
    return total > 0 && seen * 10 >= total * 6;
}

// The margin is in 640 x 480 screen units, not image pixels: 3 accepts sx from 3 to 637.
bool InView(double sx, double sy, double margin) {
    return sx >= margin && sy >= margin && sx <= 640.0 - margin && sy <= 480.0 - margin;
}

// Samples every second pixel each way. Both enough distinct colours and enough spread in
// brightness are required, so a two-tone picture fails on the first and a faint gradient on the
// second.
void CheckNotBlank(const Picture& pic) {
    std::set<unsigned> colours;
    int darkest = 255 * 3, brightest = 0;
    for (int y = 0; y < pic.height; y += 2) {
        for (int x = 0; x < pic.width; x += 2) {
            const unsigned char* p = pic.At(x, y);
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
            int sum = p[0] + p[1] + p[2];
            if (sum < darkest) darkest = sum;
            if (sum > brightest) brightest = sum;
        }
    }
    if (colours.size() < 50 || brightest - darkest < 150)
        Fail("the picture is blank: " + std::to_string(colours.size()) + " colours");
}

// Decimal only: a mask written as 0x10 would read as 0.
int Int(const char* s) { return std::atoi(s); }
double Real(const char* s) { return std::atof(s); }

}  // namespace

// Exits with 2 for bad arguments or unreadable input, 1 when a check failed and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: check_screenshot IMAGE.png STATE [checks]\n");
        return 2;
    }
    Picture pic;
    State state;
    if (!ReadPicture(argv[1], pic)) {
        std::fprintf(stderr, "cannot read the picture %s\n", argv[1]);
        return 2;
    }
    // The viewport is given in image pixels, so a state of another size would send every lookup to
    // the wrong place.
    if (!ReadState(argv[2], state) || state.width != pic.width || state.height != pic.height) {
        std::fprintf(stderr, "cannot read the state %s, or it does not match the picture\n", argv[2]);
        return 2;
    }
    CheckNotBlank(pic);

    // sx and sy are used only when this returns true.
    auto screen = [&](const double p[3], double& sx, double& sy) {
        double depth = 0;
        return sim::ProjectToScreen(state.camera, p, 640, 480, sx, sy, depth);
    };
    bool allDrawn = false;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        // Exits by itself when values run short, so a known option never falls through to the
        // unknown-check branch.
        auto need = [&](int n) {
            if (i + n < argc) return true;
            std::fprintf(stderr, "%s needs %d values\n", a.c_str(), n);
            std::exit(2);
        };
        if (a == "--all-drawn") {
            allDrawn = true;
        } else if (a == "--bodies" && need(1)) {
            int n = Int(argv[++i]);
            if (static_cast<int>(state.bodies.size()) != n)
                Fail("bodies: " + std::to_string(state.bodies.size()) + ", expected " + std::to_string(n));
        } else if (a == "--culled" && need(1)) {
            int n = Int(argv[++i]);
            if (state.culled != n)
                Fail("culled: " + std::to_string(state.culled) + ", expected " + std::to_string(n));
        } else if (a == "--held" && need(1)) {
            int id = Int(argv[++i]);
            if (state.held != id)
                Fail("held: " + std::to_string(state.held) + ", expected " + std::to_string(id));
        } else if (a == "--flag" && need(3)) {
            int id = Int(argv[i + 1]), mask = Int(argv[i + 2]), value = Int(argv[i + 3]);
            // Steps over the values; the loop's own increment then reaches the next option.
            i += 3;
            auto it = state.bodies.find(id);
            // An absent body fails like a wrong flag. VALUE is compared with the masked bits,
            // unshifted: flag 5 with mask 6 gives 4, so VALUE must be 4.
            if (it == state.bodies.end() || (it->second.flag & mask) != value)
                Fail("flag of body " + std::to_string(id) + " & " + std::to_string(mask) +
                     " is not " + std::to_string(value));
        } else if (a == "--shows" && need(3)) {
            int id = Int(argv[i + 1]);
            double sx = Real(argv[i + 2]), sy = Real(argv[i + 3]);
            i += 3;
            if (!Shows(pic, state, id, sx, sy))
                Fail("body " + std::to_string(id) + " is not drawn at " + argv[i - 1] + " " +
                     argv[i]);
        } else if (a == "--moved" && need(5)) {
            int id = Int(argv[i + 1]);
            double from[3] = {Real(argv[i + 2]), Real(argv[i + 3]), Real(argv[i + 4])};
            double least = Real(argv[i + 5]);
            i += 5;
            auto it = state.bodies.find(id);
            if (it == state.bodies.end()) {
                Fail("no body " + std::to_string(id));
                // Without a body there is no position to measure; the later options are still
                // checked.
                continue;
            }
            const double* p = it->second.p;
            double d = std::sqrt((p[0] - from[0]) * (p[0] - from[0]) + (p[1] - from[1]) * (p[1] - from[1]) +
                                 (p[2] - from[2]) * (p[2] - from[2]));
            if (d < least)
                Fail("body " + std::to_string(id) + " moved only " + std::to_string(d));
            double sx, sy;
            // A start point that is off screen or too near its edge can't be looked up, so then
            // only the distance counts.
            if (screen(from, sx, sy) && InView(sx, sy, 3) && Shows(pic, state, id, sx, sy))
                Fail("body " + std::to_string(id) + " is still drawn where it started");
        } else {
            std::fprintf(stderr, "unknown check %s\n", a.c_str());
            return 2;
        }
    }

    // Runs after all options are read, since --all-drawn may stand anywhere among them.
    for (const auto& [id, body] : state.bodies) {
        double sx, sy;
        bool front = screen(body.p, sx, sy);
        if (!body.drawn) {
            // Culled: its whole bounding sphere is outside, so its centre is.
            if (front && InView(sx, sy, 0))
                Fail("body " + std::to_string(id) + " was culled but its centre is in the view");
            continue;
        }
        // A drawn body may have its centre outside the view while part of it shows, so only
        // centres clear of the edge are looked up.
        if (allDrawn && front && InView(sx, sy, 3) && !Shows(pic, state, id, sx, sy))
            Fail("body " + std::to_string(id) + " is not drawn at its centre (" +
                 std::to_string(sx) + ", " + std::to_string(sy) + ")");
    }
    if (failures == 0) std::printf("picture checks passed\n");
    return failures == 0 ? 0 : 1;
}
