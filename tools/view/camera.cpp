/*
 * Implements a camera that circles a target point, held as yaw and pitch in radians, a distance
 * and the target. Orbit, Pan, Zoom and Frame change that state; Ray and Project turn it into a
 * mapping between screen pixels and world space, each undoing the other. FromScene and ToScene
 * convert to and from the scene file's eye position and degrees.
 */
#include "camera.h"

#include <algorithm>
#include <cmath>

namespace view {

namespace {

constexpr double kDegree = kPi / 180.0;
constexpr double kFloorY = 0.1;
constexpr double kMostPitch = 89.0 * kDegree;
constexpr double kOrbitPerPixel = 0.006;  // radians
constexpr double kZoomPerStep = 0.88;
constexpr double kNearest = 2.0, kFarthest = 4000.0;

// Pixels of the 640 x 480 screen per unit of x / z in camera space.
double Focal() { return (kScreenHeight * 0.5) / std::tan(kHalfAngle); }

}  // namespace

V3 DirectionOfAngles(double yaw, double pitch) {
    return {-std::cos(pitch) * std::cos(yaw), std::sin(pitch), std::cos(pitch) * std::sin(yaw)};
}

void AnglesOfDirection(V3 d, double& yaw, double& pitch) {
    yaw = std::atan2(d.z, -d.x);
    // Rounding can push a unit vector's y just past 1, where asin would give NaN.
    pitch = std::asin(std::clamp(d.y, -1.0, 1.0));
}

V3 OrbitCamera::Right() const { return {std::sin(yaw), 0.0, std::cos(yaw)}; }

// The order matters: at yaw 90 degrees, (0, 0, 1) x (1, 0, 0) points up, and swapped it would
// point down.
V3 OrbitCamera::Up() const { return Cross(Forward(), Right()); }

OrbitCamera OrbitCamera::FromScene(const sim::Camera& c) {
    OrbitCamera cam;
    cam.yaw = c.yaw * kDegree;
    cam.pitch = std::clamp(c.pitch * kDegree, -kMostPitch, kMostPitch);
    V3 eye{c.x, c.y, c.z};
    V3 f = cam.Forward();
    // Turn about the floor point in the middle of the view, if it is near.
    cam.distance = 100.0;
    if (f.y < -1e-6) {
        // Distance along the view to the floor: an eye at y 60.1 looking down 30 degrees gives -60
        // / -0.5 = 120. Level or upward views keep 100.
        double t = (kFloorY - eye.y) / f.y;
        if (t > 10.0 && t < 1000.0) cam.distance = t;
    }
    cam.target = eye + f * cam.distance;
    return cam;
}

sim::Camera OrbitCamera::ToScene() const {
    V3 eye = Eye();
    sim::Camera c;
    c.x = eye.x;
    c.y = eye.y;
    c.z = eye.z;
    c.yaw = yaw / kDegree;
    c.pitch = pitch / kDegree;
    return c;
}

void OrbitCamera::Orbit(double dx, double dy) {
    yaw = std::remainder(yaw + dx * kOrbitPerPixel, 2.0 * kPi);
    pitch = std::clamp(pitch - dy * kOrbitPerPixel, -kMostPitch, kMostPitch);
}

void OrbitCamera::Pan(double dx, double dy) {
    // World size of a pixel at the target's depth, so the target plane follows the pointer.
    double perPixel = distance / Focal();
    target = target - Right() * (dx * perPixel) + Up() * (dy * perPixel);
}

void OrbitCamera::Zoom(double steps) {
    // Positive steps move closer: 100 becomes 88, then 77.44.
    distance = std::clamp(distance * std::pow(kZoomPerStep, steps), kNearest, kFarthest);
}

void OrbitCamera::Frame(V3 centre, double radius) {
    target = centre;
    // Sine, not tangent, because the view's edge touches the sphere's side; 1.15 adds a margin.
    distance = std::clamp(std::max(radius, 1.0) / std::sin(kHalfAngle) * 1.15, kNearest, kFarthest);
}

V3 OrbitCamera::Ray(double px, double py) const {
    double f = Focal();
    V3 d = Forward() + Right() * ((px - kScreenWidth * 0.5) / f) +
           Up() * ((kScreenHeight * 0.5 - py) / f);
    return Normalized(d);
}

bool OrbitCamera::Project(V3 point, double& px, double& py) const {
    V3 d = point - Eye();
    double depth = Dot(d, Forward());
    // Rejects points at or behind the eye, leaving px and py untouched.
    if (!(depth > 1e-9)) return false;
    px = kScreenWidth * 0.5 + Dot(d, Right()) / depth * Focal();
    py = kScreenHeight * 0.5 - Dot(d, Up()) / depth * Focal();
    return true;
}

V3 OrbitCamera::HandOrigin(V3 ray) const {
    double lead = std::max(0.0, distance - kHandLead);
    return Eye() + ray * lead;
}

}  // namespace view
