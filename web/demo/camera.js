// The orbit camera in the library's conventions, as tumbrel-view has it:
// y up, x to the right when looking along +z (a left-handed frame), yaw 0
// looks along -x and 90 along +z, positive pitch looks up, and the view is
// the library's 640 x 480 culling screen with a vertical half-angle of 30
// degrees. Angles here are radians.
export const kScreenWidth = 640;
export const kScreenHeight = 480;
export const kHalfAngle = (30 * Math.PI) / 180;
const kMostPitch = (89 * Math.PI) / 180;
const kOrbitPerPixel = 0.006;
const kZoomPerStep = 0.88;
const kFloorY = 0.1;
// The pick ray is 200 long: a far camera starts it at most this far
// short of the target's depth.
const kHandLead = 150;

const focal = kScreenHeight * 0.5 / Math.tan(kHalfAngle);

const add = (a, b) => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const scale = (a, s) => [a[0] * s, a[1] * s, a[2] * s];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const normalized = (a) => scale(a, 1 / Math.hypot(a[0], a[1], a[2]));

export function directionOfAngles(yaw, pitch) {
  return [-Math.cos(pitch) * Math.cos(yaw), Math.sin(pitch), Math.cos(pitch) * Math.sin(yaw)];
}

export function anglesOfDirection(d) {
  return { yaw: Math.atan2(d[2], -d[0]), pitch: Math.asin(Math.min(1, Math.max(-1, d[1]))) };
}

export class OrbitCamera {
  // A scene file's camera: eye and angles in degrees. The camera turns
  // about the floor point in the middle of the view when it is near.
  static fromScene(x, y, z, yawDegrees, pitchDegrees) {
    const c = new OrbitCamera();
    c.yaw = (yawDegrees * Math.PI) / 180;
    c.pitch = Math.min(kMostPitch, Math.max(-kMostPitch, (pitchDegrees * Math.PI) / 180));
    const f = c.forward();
    c.distance = 100;
    if (f[1] < -1e-6) {
      const t = (kFloorY - y) / f[1];
      if (t > 10 && t < 1000) c.distance = t;
    }
    c.target = add([x, y, z], scale(f, c.distance));
    return c;
  }

  constructor() {
    this.target = [0, 0, 0];
    this.distance = 100;
    this.yaw = Math.PI / 2;
    this.pitch = 0;
  }

  forward() {
    return directionOfAngles(this.yaw, this.pitch);
  }

  right() {
    return [Math.sin(this.yaw), 0, Math.cos(this.yaw)];
  }

  up() {
    return cross(this.forward(), this.right());
  }

  eye() {
    return add(this.target, scale(this.forward(), -this.distance));
  }

  orbit(dx, dy) {
    this.yaw += dx * kOrbitPerPixel;
    this.pitch = Math.min(kMostPitch, Math.max(-kMostPitch, this.pitch - dy * kOrbitPerPixel));
  }

  zoom(steps) {
    this.distance = Math.min(4000, Math.max(2, this.distance * Math.pow(kZoomPerStep, steps)));
  }

  // Unit direction through screen point (px, py), (0, 0) at the top left.
  ray(px, py) {
    const d = add(add(this.forward(), scale(this.right(), (px - kScreenWidth * 0.5) / focal)),
      scale(this.up(), (kScreenHeight * 0.5 - py) / focal));
    return normalized(d);
  }

  // Screen point of a world point, or null behind the eye.
  project(point) {
    const d = add(point, scale(this.eye(), -1));
    const depth = dot(d, this.forward());
    if (!(depth > 1e-9)) return null;
    return [kScreenWidth * 0.5 + (dot(d, this.right()) / depth) * focal,
      kScreenHeight * 0.5 - (dot(d, this.up()) / depth) * focal];
  }

  handOrigin(ray) {
    return add(this.eye(), scale(ray, Math.max(0, this.distance - kHandLead)));
  }
}
