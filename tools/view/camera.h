// The viewer's orbit camera in the library's conventions: y up, x to the
// right when looking along +z (a left-handed frame), a horizontal angle
// (yaw) that looks along -x at 0 and along +z at 90 degrees, a vertical
// angle (pitch) that looks up when positive, and the vertical half-angle
// of 30 degrees of the library's 640 x 480 culling screen.
#pragma once

#include "scene.h"
#include "vec.h"

namespace view {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfAngle = 30.0 * kPi / 180.0;  // vertical half-angle of the view
// The library's 640 x 480 screen: script coordinates and the view's aspect.
constexpr double kScreenWidth = 640.0;
constexpr double kScreenHeight = 480.0;
// The library turns degrees into radians with this factor.
constexpr double kLibraryDegreeFactor = 0.017453;
// Length of the library's pick ray.
constexpr double kHandReach = 200.0;

// Degrees to hand to the library so that its conversion gives back these
// radians (the library multiplies by 0.017453, not by pi / 180).
inline double LibraryDegrees(double radians) { return radians / kLibraryDegreeFactor; }

// The direction of yaw and pitch (radians): (-cos p cos y, sin p, cos p sin y).
V3 DirectionOfAngles(double yaw, double pitch);
// The inverse: yaw in (-pi, pi], pitch in [-pi/2, pi/2] of a unit direction.
void AnglesOfDirection(V3 direction, double& yaw, double& pitch);

struct OrbitCamera {
    V3 target;               // the point the camera turns about
    double distance = 100;   // from the eye to the target
    double yaw = kPi / 2;    // radians
    double pitch = 0;        // radians

    V3 Forward() const { return DirectionOfAngles(yaw, pitch); }
    // No roll: the right axis stays horizontal.
    V3 Right() const;
    V3 Up() const;
    V3 Eye() const { return target - Forward() * distance; }

    // The scene runner's camera: eye position and angles in degrees.
    static OrbitCamera FromScene(const sim::Camera& camera);
    sim::Camera ToScene() const;

    // Mouse moves in screen pixels of the 640 x 480 screen.
    void Orbit(double dx, double dy);
    void Pan(double dx, double dy);
    // steps > 0 comes closer.
    void Zoom(double steps);
    // Looks at centre from far enough to see a sphere of this radius.
    void Frame(V3 centre, double radius);

    // Unit world direction through a point (px, py) of the 640 x 480
    // screen, (0, 0) at the top left.
    V3 Ray(double px, double py) const;
    // Screen point of a world point; false behind the eye.
    bool Project(V3 point, double& px, double& py) const;

    // Start of the hand ray through screen point (px, py). The pick ray is
    // only kHandReach long, so when the camera is zoomed out the ray starts
    // in front of the eye, at most kHandLead short of the target's depth.
    V3 HandOrigin(V3 ray) const;
};

constexpr double kHandLead = 150.0;

}  // namespace view
