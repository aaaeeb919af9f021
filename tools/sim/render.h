// A small software rasteriser for pictures of a run: flat-shaded triangles
// with a z-buffer, a floor with a grid and shadows, and the camera of the
// library's culling query (vertical half-angle 30 degrees, x right, y up,
// horizontal angle 90 looking along +z, 0 along -x, positive pitch up).
#pragma once

#include <cstdint>
#include <vector>

#include "scene.h"

namespace sim {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, rows top to bottom

    Image() = default;
    Image(int w, int h);
    uint8_t* At(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint8_t* At(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * width + x) * 3];
    }
};

struct Triangle {
    double corner[3][3];
    double normal[3];
};

// One body's triangles in world space.
struct Mesh {
    int id = 0;
    std::vector<Triangle> triangles;
};

// The body's current triangles from TB_GetRigitPoly.
Mesh MeshOfBody(int id);

// Camera-space depth (distance along the view direction) and pixel of a
// world point for a picture of width x height; false when the point is not
// in front of the camera.
bool ProjectToScreen(const Camera& camera, const double point[3], int width, int height,
                     double& px, double& py, double& depth);

struct RenderOptions {
    int supersample = 2;  // samples per pixel along each axis
    bool floor = true;
    bool shadows = true;
};

// Draws the meshes seen from the camera into image (its size is kept).
// When bodyAt is given it receives, per pixel, the id of the body drawn
// there or -1.
void RenderScene(const Camera& camera, const std::vector<Mesh>& meshes, Image& image,
                 const RenderOptions& options = {}, std::vector<int>* bodyAt = nullptr);

// The colour a body is drawn in before shading.
void BodyColour(int id, double rgb[3]);

}  // namespace sim
