// The rasteriser works on a grid of samples (supersample x supersample per
// pixel) holding colour, inverse depth and the body drawn there, and
// averages them into the picture at the end. Order of drawing: sky and
// floor, the bodies' shadows on the floor, then the bodies.
#include "render.h"

#include <algorithm>
#include <cmath>

#include "tumbrel/tumbrel.h"

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr double kHalfAngle = 30.0 * kDegree;  // vertical half-angle of the view
constexpr double kFloorY = 0.1;                // the library's floor plane
constexpr double kNear = 0.5;                  // nearest depth drawn
// At this depth 1 - 1/e, about 63 percent, of a colour has turned into the horizon colour.
constexpr double kFogDistance = 2500.0;

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector comes back as zero instead of dividing by zero; DrawBodies relies on this to
// detect triangles without a usable normal.
V3 Normalized(V3 a) {
    double len = std::sqrt(Dot(a, a));
    return len > 0 ? a * (1.0 / len) : V3{0, 0, 0};
}
V3 FromArray(const double p[3]) { return {p[0], p[1], p[2]}; }

const V3 kLight = Normalized({-0.45, 1.0, -0.55});  // towards the light
const V3 kSkyHorizon = {0.87, 0.90, 0.94};
const V3 kSkyZenith = {0.47, 0.63, 0.84};
const V3 kFloorColour = {0.80, 0.78, 0.73};

// The view: the camera's frame and the scale from camera space to samples.
struct View {
    V3 eye, forward, right, up;
    double focal;  // samples per unit of x/z (and y/z)
    int width, height;

    View(const Camera& c, int w, int h) : width(w), height(h) {
        double yaw = c.yaw * kDegree;
        double pitch = c.pitch * kDegree;
        eye = {c.x, c.y, c.z};
        // Yaw 90 with pitch 0 gives forward (0, 0, 1), right (1, 0, 0) and up (0, 1, 0); yaw 0
        // gives forward (-1, 0, 0) and right (0, 0, 1). The three axes are perpendicular unit
        // vectors, which is why ToCamera can use plain dot products.
        forward = {-std::cos(pitch) * std::cos(yaw), std::sin(pitch), std::cos(pitch) * std::sin(yaw)};
        // The camera turns about x, then about y: no roll, so its right
        // axis stays horizontal.
        right = {std::sin(yaw), 0.0, std::cos(yaw)};
        up = Cross(forward, right);
        // A point on the edge of the vertical view angle must land half a picture height from the
        // centre. With h = 480 this is 240 / 0.577, about 416. The same scale serves x, so a wider
        // picture sees more to the sides.
        focal = (h * 0.5) / std::tan(kHalfAngle);
    }
    V3 ToCamera(V3 p) const {
        V3 d = p - eye;
        return {Dot(d, right), Dot(d, up), Dot(d, forward)};
    }
    // World direction through a sample point, with forward component 1.
    V3 Ray(double sx, double sy) const {
        // Sample rows count downwards while up points upwards, hence the swapped subtraction for
        // y. Because the forward component is 1, a distance t along this unnormalised ray is also
        // the camera-space depth of the point reached.
        return forward + right * ((sx - width * 0.5) / focal) + up * ((height * 0.5 - sy) / focal);
    }
};

struct ScreenVertex {
    double x, y, inv;  // sample position and 1 / depth
};

struct Samples {
    int width, height;
    // The constructor sizes the later vectors from colour.size(), and members are initialised in
    // the order they are declared, so colour must stay ahead of them.
    std::vector<V3> colour;
    std::vector<double> inv;  // 1 / depth; 0 = nothing drawn
    std::vector<int> body;
    std::vector<uint8_t> floor, shadow;

    Samples(int w, int h)
        : width(w), height(h), colour(static_cast<size_t>(w) * h), inv(colour.size(), 0.0),
          body(colour.size(), -1), floor(colour.size(), 0), shadow(colour.size(), 0) {}
};

// Clips a camera-space triangle to the near plane and calls draw for each
// resulting screen triangle.
template <typename Draw>
void ClipAndProject(const View& view, const V3 (&corner)[3], Draw draw) {
    // Cutting a triangle with one plane leaves at most four corners: one corner behind the plane
    // gives four, two behind give three, all three behind give none. Clipping has to come before
    // the division by z below, which would fail at zero and mirror points behind the eye.
    V3 poly[4];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        V3 a = corner[i];
        V3 b = corner[(i + 1) % 3];
        bool aIn = a.z >= kNear, bIn = b.z >= kNear;
        if (aIn) poly[count++] = a;
        if (aIn != bIn) {
            // The two ends lie on different sides of the plane, so b.z - a.z cannot be zero. From
            // z = 0.25 to z = 1.0, t is 0.25 / 0.75, one third of the way.
            double t = (kNear - a.z) / (b.z - a.z);
            poly[count++] = a + (b - a) * t;
        }
    }
    if (count < 3) return;
    ScreenVertex s[4];
    for (int i = 0; i < count; ++i) {
        double inv = 1.0 / poly[i].z;
        s[i] = {view.width * 0.5 + poly[i].x * inv * view.focal,
                view.height * 0.5 - poly[i].y * inv * view.focal, inv};
    }
    draw(s[0], s[1], s[2]);
    // The clipped shape is convex and its corners are in order, so a fan from the first corner
    // covers it.
    if (count == 4) draw(s[0], s[2], s[3]);
}

// Twice the signed area of the triangle a, b, p. The sign tells on which side of the line from a
// to b the point lies.
double Edge(const ScreenVertex& a, const ScreenVertex& b, double px, double py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Visits every sample whose centre lies in the triangle, with the
// interpolated inverse depth.
template <typename Visit>
void Rasterize(int width, int height, const ScreenVertex& a, const ScreenVertex& b,
               const ScreenVertex& c, Visit visit) {
    double area = Edge(a, b, c.x, c.y);
    // Skips triangles seen edge-on, whose area would be the divisor below. The negated test also
    // turns away a NaN area.
    if (!(std::fabs(area) > 1e-12)) return;
    double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    if (maxX < 0 || maxY < 0 || minX > width || minY > height) return;
    int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    int x1 = std::min(width - 1, static_cast<int>(std::ceil(maxX)));
    int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    int y1 = std::min(height - 1, static_cast<int>(std::ceil(maxY)));
    for (int y = y0; y <= y1; ++y) {
        double py = y + 0.5;
        for (int x = x0; x <= x1; ++x) {
            double px = x + 0.5;
            // Dividing by the signed area makes inside weights positive for either winding, so no
            // corner order is required. For a = (0, 0), b = (4, 0), c = (0, 4) the area value is
            // 16, and the sample centre (0.5, 0.5) gets weights 0.75, 0.125 and 0.125. A centre
            // exactly on an edge counts as inside, so neighbouring triangles may both visit it.
            double w0 = Edge(b, c, px, py) / area;
            double w1 = Edge(c, a, px, py) / area;
            double w2 = Edge(a, b, px, py) / area;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            // Inverse depth, unlike depth itself, varies linearly across the screen, so this
            // weighted sum needs no perspective correction.
            visit(x, y, w0 * a.inv + w1 * b.inv + w2 * c.inv);
        }
    }
}

V3 SkyColour(V3 ray) {
    double elevation = ray.y / std::sqrt(Dot(ray, ray));
    // The elevation is the sine of the ray's angle, so the zenith colour is reached at 0.5, which
    // is 30 degrees. Rays below the horizon clamp to the horizon colour, the same one Fogged fades
    // to, so a distant floor merges into the sky.
    double t = std::clamp(elevation * 2.0, 0.0, 1.0);
    return kSkyHorizon + (kSkyZenith - kSkyHorizon) * t;
}

V3 Fogged(V3 colour, double depth) {
    double amount = 1.0 - std::exp(-depth / kFogDistance);
    return colour + (kSkyHorizon - colour) * amount;
}

// Fraction of a sample footprint of width footprint, centred at v, covered
// by grid lines of the given spacing and half-width.
double LineCoverage(double v, double spacing, double halfWidth, double footprint) {
    // Distance to the nearest line. With v = 10.3, spacing 10, half-width 0.2 and footprint 0.4, d
    // is 0.3, the overlap is 0.2 - 0.1 = 0.1 and the coverage 0.25. The mean is 0.04 and the fade
    // 0.08, so the result is about 0.233.
    double d = std::fabs(v - spacing * std::round(v / spacing));
    double fw = std::max(footprint, 1e-9);
    double overlap = std::min(d + fw * 0.5, halfWidth) - std::max(d - fw * 0.5, -halfWidth);
    double coverage = std::clamp(overlap / fw, 0.0, 1.0);
    // Far away many lines fall in one sample: blend towards their mean.
    double mean = std::min(1.0, 2.0 * halfWidth / spacing);
    // Once the footprint reaches half the spacing, only the mean remains, which keeps the far grid
    // from flickering into moire patterns.
    double fade = std::clamp(footprint / (spacing * 0.5), 0.0, 1.0);
    return coverage + (mean - coverage) * fade;
}

V3 FloorColour(double x, double z, double footprintX, double footprintZ) {
    // Rounding down instead of towards zero keeps the tiles alternating across the origin: x = -50
    // falls in tile -1 and x = 50 in tile 0. The remainder of a negative odd sum is -1, hence the
    // comparison with 0 and not with 1.
    bool dark = (static_cast<long long>(std::floor(x / 100.0)) +
                 static_cast<long long>(std::floor(z / 100.0))) % 2 != 0;
    V3 colour = kFloorColour * (dark ? 0.95 : 1.0);
    double minor = std::max(LineCoverage(x, 10.0, 0.2, footprintX),
                            LineCoverage(z, 10.0, 0.2, footprintZ));
    double major = std::max(LineCoverage(x, 100.0, 0.45, footprintX),
                            LineCoverage(z, 100.0, 0.45, footprintZ));
    // Taking the larger value instead of a sum keeps crossings, and major lines that lie on minor
    // ones, from turning darker than a single line.
    double darken = std::max(minor * 0.12, major * 0.30);
    return colour * (1.0 - darken);
}

void DrawBackground(const View& view, Samples& s, bool withFloor) {
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            size_t i = static_cast<size_t>(y) * s.width + x;
            V3 ray = view.Ray(x + 0.5, y + 0.5);
            double t = ray.y < 0 ? (kFloorY - view.eye.y) / ray.y : -1.0;
            // Level or rising rays, and a camera at or below the floor plane, get the sky. Such
            // samples keep inverse depth 0, so a body at any depth covers them.
            if (!withFloor || view.eye.y <= kFloorY || !(t > 0)) {
                s.colour[i] = SkyColour(ray);
                continue;
            }
            V3 hit = view.eye + ray * t;
            // How far the hit point moves from one sample to the next.
            V3 dx = view.right * (t / view.focal);
            // A step along up changes both the ray and the distance at which it meets the floor;
            // the subtracted term cancels the vertical part so that the movement stays in the
            // floor plane. The step along right needs no such term because right is horizontal.
            V3 dy = (view.up - ray * (view.up.y / ray.y)) * (t / view.focal);
            double footprintX = std::fabs(dx.x) + std::fabs(dy.x);
            double footprintZ = std::fabs(dx.z) + std::fabs(dy.z);
            s.colour[i] = FloorColour(hit.x, hit.z, footprintX, footprintZ);
            s.inv[i] = 1.0 / t;
            s.floor[i] = 1;
        }
    }
}

void DrawShadows(const View& view, const std::vector<Mesh>& meshes, Samples& s) {
    for (const Mesh& mesh : meshes) {
        for (const Triangle& tri : mesh.triangles) {
            V3 corner[3];
            for (int k = 0; k < 3; ++k) {
                V3 p = FromArray(tri.corner[k]);
                // Slides the corner along the light direction until its height is kFloorY. The
                // length of kLight cancels out: a corner 100 above the floor casts its shadow 45
                // further in x and 55 further in z.
                V3 onFloor = p - kLight * ((p.y - kFloorY) / kLight.y);
                corner[k] = view.ToCamera(onFloor);
            }
            ClipAndProject(view, corner, [&](const ScreenVertex& a, const ScreenVertex& b,
                                             const ScreenVertex& c) {
                Rasterize(s.width, s.height, a, b, c, [&](int x, int y, double) {
                    // Setting a flag instead of darkening the colour here means overlapping
                    // shadows are no darker than one. Flags on sky samples have no effect, as
                    // FinishFloor looks only at floor samples.
                    s.shadow[static_cast<size_t>(y) * s.width + x] = 1;
                });
            });
        }
    }
}

// Must run after DrawShadows, whose flags it reads, and before DrawBodies, which overwrites the
// colour and inverse depth of floor samples. Fog goes on after the shadow, so distant shadows fade
// as well.
void FinishFloor(Samples& s) {
    for (size_t i = 0; i < s.colour.size(); ++i) {
        if (!s.floor[i]) continue;
        V3 colour = s.shadow[i] ? s.colour[i] * 0.62 : s.colour[i];
        s.colour[i] = Fogged(colour, 1.0 / s.inv[i]);
    }
}

void DrawBodies(const View& view, const std::vector<Mesh>& meshes, Samples& s) {
    for (const Mesh& mesh : meshes) {
        double base[3];
        BodyColour(mesh.id, base);
        for (const Triangle& tri : mesh.triangles) {
            V3 p0 = FromArray(tri.corner[0]), p1 = FromArray(tri.corner[1]), p2 = FromArray(tri.corner[2]);
            V3 n = Normalized(FromArray(tri.normal));
            // Without a stored normal, one is computed from the corners. Its direction does not
            // matter, since it is turned towards the eye below; a triangle with no area yields
            // zero again and is skipped.
            if (Dot(n, n) == 0) n = Normalized(Cross(p2 - p1, p0 - p1));
            if (Dot(n, n) == 0) continue;
            if (Dot(n, view.eye - p0) < 0) n = n * -1.0;  // light both sides
            // The weights add up to 1, so light never brightens the base colour: a constant part,
            // a part facing the light, and a part that grows as the face turns upwards. A level
            // face seen from above gets 0.30 + 0.473 + 0.12, about 0.89.
            double light = 0.30 + 0.58 * std::max(0.0, Dot(n, kLight)) + 0.12 * (0.5 + 0.5 * n.y);
            V3 colour = V3{base[0], base[1], base[2]} * light;
            V3 corner[3] = {view.ToCamera(p0), view.ToCamera(p1), view.ToCamera(p2)};
            ClipAndProject(view, corner, [&](const ScreenVertex& a, const ScreenVertex& b,
                                             const ScreenVertex& c) {
                Rasterize(s.width, s.height, a, b, c, [&](int x, int y, double inv) {
                    size_t i = static_cast<size_t>(y) * s.width + x;
                    // A larger inverse means nearer. On a tie the earlier triangle stays, so the
                    // order of the meshes decides between surfaces at equal depth.
                    if (inv <= s.inv[i]) return;
                    s.inv[i] = inv;
                    s.colour[i] = Fogged(colour, 1.0 / inv);
                    s.body[i] = mesh.id;
                });
            });
        }
    }
}

uint8_t ToByte(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

}  // namespace

Image::Image(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}

Mesh MeshOfBody(int id) {
    Mesh mesh;
    mesh.id = id;
    // The id is set before the early returns, so a body without triangles still yields a valid,
    // empty mesh that draws nothing.
    int count = TB_GetRigitTnum(id);
    if (count <= 0) return mesh;
    const TB_DrawVertex* v = TB_GetRigitPoly(id);
    if (!v) return mesh;
    mesh.triangles.resize(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) {
        Triangle& tri = mesh.triangles[static_cast<size_t>(t)];
        for (int k = 0; k < 3; ++k) {
            const TB_DrawVertex& dv = v[3 * t + k];
            tri.corner[k][0] = dv.x;
            tri.corner[k][1] = dv.y;
            tri.corner[k][2] = dv.z;
        }
        // Vertices come in threes, one group per triangle, and the first vertex's normal stands
        // for the whole face, which gives the flat shading.
        tri.normal[0] = v[3 * t].nx;
        tri.normal[1] = v[3 * t].ny;
        tri.normal[2] = v[3 * t].nz;
    }
    return mesh;
}

bool ProjectToScreen(const Camera& camera, const double point[3], int width, int height,
                     double& px, double& py, double& depth) {
    View view(camera, width, height);
    V3 c = view.ToCamera(FromArray(point));
    depth = c.z;
    // The depth is already set when this returns false, but px and py are left untouched. A true
    // result does not mean the pixel lies within the picture, since the sides are not tested.
    if (c.z < kNear) return false;
    px = width * 0.5 + c.x / c.z * view.focal;
    py = height * 0.5 - c.y / c.z * view.focal;
    return true;
}

void BodyColour(int id, double rgb[3]) {
    // Neighbouring ids get colours far apart.
    static const double palette[][3] = {
        {0.89, 0.42, 0.30}, {0.25, 0.62, 0.56}, {0.93, 0.76, 0.36}, {0.34, 0.50, 0.78},
        {0.95, 0.62, 0.33}, {0.58, 0.73, 0.45}, {0.70, 0.45, 0.68}, {0.42, 0.70, 0.84},
    };
    constexpr int n = sizeof palette / sizeof palette[0];
    // The remainder of a negative id is negative, so n is added and the remainder taken again: -3
    // becomes 5. Ids that differ by 8 share a colour.
    int k = ((id % n) + n) % n;
    for (int c = 0; c < 3; ++c) rgb[c] = palette[k][c];
}

void RenderScene(const Camera& camera, const std::vector<Mesh>& meshes, Image& image,
                 const RenderOptions& options, std::vector<int>* bodyAt) {
    int ss = std::clamp(options.supersample, 1, 4);
    if (image.width <= 0 || image.height <= 0) return;
    Samples s(image.width * ss, image.height * ss);
    // Built from the sample grid, not the picture size, so the focal length grows with
    // supersampling and the framing stays the same.
    View view(camera, s.width, s.height);
    DrawBackground(view, s, options.floor);
    if (options.floor && options.shadows) DrawShadows(view, meshes, s);
    FinishFloor(s);
    DrawBodies(view, meshes, s);

    if (bodyAt) bodyAt->assign(static_cast<size_t>(image.width) * image.height, -1);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            V3 sum{0, 0, 0};
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i)
                    sum = sum + s.colour[static_cast<size_t>(y * ss + j) * s.width + x * ss + i];
            sum = sum * (1.0 / (ss * ss));
            uint8_t* out = image.At(x, y);
            out[0] = ToByte(sum.x);
            out[1] = ToByte(sum.y);
            out[2] = ToByte(sum.z);
            if (bodyAt) {
                // Ids cannot be averaged, so one sample near the pixel's middle decides. With ss =
                // 2, pixel (3, 2) reads column 7 of row 5.
                size_t centre = static_cast<size_t>(y * ss + ss / 2) * s.width + x * ss + ss / 2;
                (*bodyAt)[static_cast<size_t>(y) * image.width + x] = s.body[centre];
            }
        }
    }
}

}  // namespace sim
