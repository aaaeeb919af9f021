#include "scene_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "camera.h"
#include "input_file.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"
#include "world_query.h"

namespace view {

namespace {

constexpr double kFloorY = 0.1;
constexpr double kDropGap = 10.0;  // the model starts this far above the floor
constexpr double kViewPitch = -15.0;

struct Extent {
    bool any = false;
    V3 low, high;
};

// The model's extent as the library builds it at the origin; *why says
// what the library reported when the model gives no body.
Extent MeasureModel(const std::string& path, std::string* why) {
    Extent e;
    TBX_ResetWorld();
    TB_AddRigitObject(path.c_str(), 0, 0, 0, 0, 0, 0);
    // The library's errors, then its warnings, one a line; the reason is
    // what follows the "object I, line L: " or "line L: " that may lead.
    const std::string report = std::string(TBX_GetLastError()) + TBX_GetLastWarnings();
    size_t from = 0;
    while (from < report.size()) {
        size_t end = report.find('\n', from);
        if (end == std::string::npos) end = report.size();
        std::string line = report.substr(from, end - from);
        from = end + 1;
        if (line.empty()) continue;
        const size_t colon = line.find(": ");
        if (colon != std::string::npos &&
            (line.compare(0, 7, "object ") == 0 || line.compare(0, 5, "line ") == 0)) {
            line = line.substr(colon + 2);
        }
        if (!why->empty()) *why += "; ";
        *why += line;
    }
    for (int id : LiveIds()) {
        int count = TB_GetRigitTnum(id);
        const TB_DrawVertex* v = TB_GetRigitPoly(id);
        for (int k = 0; k < 3 * count; ++k) {
            V3 p{v[k].x, v[k].y, v[k].z};
            if (!e.any) e.low = e.high = p;
            e.low = {std::min(e.low.x, p.x), std::min(e.low.y, p.y), std::min(e.low.z, p.z)};
            e.high = {std::max(e.high.x, p.x), std::max(e.high.y, p.y), std::max(e.high.z, p.z)};
            e.any = true;
        }
    }
    TBX_ResetWorld();
    return e;
}

// A token of a scene line, quoted so that any path survives.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

bool IsModelPath(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".mqo";
}

bool LoadViewerScene(const std::string& path, sim::Scene& scene, std::string& error) {
    sim::ParseError parseError;
    std::string content;
    std::string reason;
    const bool model = IsModelPath(path);
    if (!tools::ReadInputFile(path, content, reason)) {
        error = path + ": cannot read the " + (model ? "model file: " : "scene: ") + reason;
        return false;
    }
    if (!model) {
        if (!sim::ParseScene(content, path, scene, parseError)) {
            error = parseError.Message();
            return false;
        }
        if (scene.commands.empty()) {
            error = path + ": the scene holds no commands (is it a scene file?)";
            return false;
        }
        return true;
    }
    if (path.find('"') != std::string::npos) {
        error = path + ": a model path with a double quote cannot be shown";
        return false;
    }
    std::string why;
    Extent e = MeasureModel(path, &why);
    if (!e.any) {
        error = path + ": the model gives no body to show" + (why.empty() ? "" : ": " + why);
        return false;
    }
    double lift = 0, radius = 10;
    V3 centre{0, 0, 0};
    if (e.any) {
        lift = kFloorY - e.low.y + kDropGap;
        centre = (e.low + e.high) * 0.5;
        centre.y += lift;
        radius = std::max(1.0, Length(e.high - e.low) * 0.5);
    }
    OrbitCamera cam;
    cam.yaw = kPi / 2;
    cam.pitch = kViewPitch * kPi / 180.0;
    cam.Frame(centre, radius * 1.6);
    sim::Camera c = cam.ToScene();
    char cameraLine[256];
    std::snprintf(cameraLine, sizeof cameraLine, "camera %.6f %.6f %.6f %.6f %.6f\n", c.x, c.y,
                  c.z, c.yaw, c.pitch);
    char modelLine[64];
    std::snprintf(modelLine, sizeof modelLine, " 0 %.6f 0 0 0 0 as model\n", lift);
    std::string absolute = std::filesystem::absolute(path).string();
    std::string text = cameraLine + std::string("model ") + Quoted(absolute) + modelLine;
    // Relative model paths are taken from the scene's directory, so the
    // scene is named after the model itself.
    if (sim::ParseScene(text, path, scene, parseError)) return true;
    error = parseError.Message();
    return false;
}

}  // namespace view
