// The pile of bench/pile, shared by both engines: N cubes in a k x k grid
// per layer (k the smallest integer with k^3 >= N, at most 10), centres
// 1.5 sides apart, the lowest layer 1.5 sides up, each next layer 1.5
// sides higher, dropped onto a floor whose top is at y = 0.1 and stepped
// at 60 steps a second under gravity 0.1 units per step squared (360
// units/s^2 for a peer that counts in seconds). The numbers are computed
// in doubles in the native benchmark's order, so Tumbrel gets the same
// bits as there.

export const FLOOR_TOP = 0.1;
export const GRAVITY = 360.0;
export const STEP_SECONDS = 1.0 / 60.0;
// Half the width of a peer's ground box: wider than the widest pile.
export const GROUND_HALF_WIDTH = 5000.0;
// Tumbrel counts a body as resting once its rest counter passes this.
export const SLEEP_FRAMES = 30;

// Centres [x, y, z] of the n cubes, layer by layer, row by row.
export function pileCentres(n, side) {
  let k = 1;
  while (k < 10 && k * k * k < n) ++k;
  const gap = 1.5 * side;
  const offset = 0.5 * gap * (k - 1);  // the grid centred on x = z = 0
  const centres = [];
  for (let i = 0; i < n; ++i) {
    const layer = Math.floor(i / (k * k));
    const row = Math.floor(i / k) % k;
    const col = i % k;
    centres.push([gap * col - offset, gap + gap * layer, gap * row - offset]);
  }
  return centres;
}

// Counts after a run: the sanity columns of bench_pile.
export class Tally {
  constructor() {
    this.bodies = 0;
    this.resting = 0;
    this.belowFloor = 0;
    this.nonFinite = 0;
    this.heightSum = 0;
  }

  add(x, y, z, asleep) {
    ++this.bodies;
    if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(z)) {
      ++this.nonFinite;
      return;
    }
    this.heightSum += y;
    if (asleep) ++this.resting;
    if (y < FLOOR_TOP) ++this.belowFloor;
  }

  get meanHeight() {
    const finite = this.bodies - this.nonFinite;
    return finite > 0 ? this.heightSum / finite : 0;
  }
}
