// The pile in Tumbrel's WebAssembly build, through the npm package in
// web/ (web/tumbrel.js over web/dist). The timed call is the exported
// TB_Oparation itself, as a host's frame loop makes it.
import { fileURLToPath } from 'node:url';

import { loadTumbrel } from '../../web/tumbrel.js';
import { SLEEP_FRAMES, Tally, pileCentres } from './scene.js';
import { summarise, timeEachStep } from './timing.js';

const models = fileURLToPath(new URL('../../samples/models/', import.meta.url));

export function cubeModel(side) {
  return `${models}cube${side}.mqo`;
}

const kVec = 24;        // bytes of a TB_Vec3d
const kDrawVertex = 48; // bytes of a TB_DrawVertex; its first six floats are hashed

// 64-bit FNV-1a in two 32-bit halves: the prime is 2^40 + 0x1b3, so
// h * prime = h * 0x1b3 + (h << 40). The start value is bench_pile's,
// 1469598103934665603 (0x14650fb0739d0383).
class Fnv64 {
  constructor() {
    this.hi = 0x14650fb0;
    this.lo = 0x739d0383;
  }

  add(bytes, at, size) {
    let { hi, lo } = this;
    for (let i = at; i < at + size; ++i) {
      lo = (lo ^ bytes[i]) >>> 0;
      const low = lo * 0x1b3;  // below 2^41: exact
      const carry = Math.floor(low / 0x100000000);
      hi = (Math.imul(hi, 0x1b3) + carry + (lo << 8)) >>> 0;
      lo = low >>> 0;
    }
    this.hi = hi;
    this.lo = lo;
  }

  hex() {
    return this.hi.toString(16).padStart(8, '0') + this.lo.toString(16).padStart(8, '0');
  }
}

// bench_pile's hash of the final state: FNV-1a over the bits of every
// body's position, up axis, rest counter and drawn triangles (position
// and normal of each corner). Equal to the native run's hash only when
// every step gave the same bits.
function pileStateHash(raw, scratch) {
  const h = new Fnv64();
  const n = raw._TB_GetRigitNum();
  for (let id = 0; id < n; ++id) {
    raw.HEAPU8.fill(0, scratch, scratch + 2 * kVec + 4);
    raw._TB_GetRigitStat(id, scratch, scratch + kVec, scratch + 2 * kVec);
    h.add(raw.HEAPU8, scratch, 2 * kVec + 4);
    const poly = raw._TB_GetRigitPoly(id);
    const corners = 3 * raw._TB_GetRigitTnum(id);
    const bytes = raw.HEAPU8;
    for (let c = 0; poly && c < corners; ++c) h.add(bytes, poly + c * kDrawVertex, 24);
  }
  return h.hex();
}

function count(raw, scratch) {
  const t = new Tally();
  const n = raw._TB_GetRigitNum();
  for (let id = 0; id < n; ++id) {
    raw._TB_GetRigitStat(id, scratch, scratch + kVec, scratch + 2 * kVec);
    const f64 = raw.HEAPF64;
    const at = scratch >> 3;
    const rest = raw.HEAP32[(scratch + 2 * kVec) >> 2];
    t.add(f64[at], f64[at + 1], f64[at + 2], rest > SLEEP_FRAMES);
  }
  return t;
}

// One world for every run (cleared between them, as bench_pile does).
export async function openTumbrel() {
  const tb = await loadTumbrel();
  const scratch = tb.raw._malloc(2 * kVec + 8);
  return { tb, scratch };
}

export function runTumbrel(world, n, side, steps) {
  const { tb, scratch } = world;
  const raw = tb.raw;
  tb.clear();
  const model = cubeModel(side);
  for (const [x, y, z] of pileCentres(n, side)) tb.addModelFile(model, [x, y, z], [0, 0, 0]);
  if (tb.bodyCount() !== n) {
    tb.clear();
    return { ran: false, why: `the model did not load: ${model}` };
  }
  const stepMs = timeEachStep(steps, () => raw._TB_Oparation());
  const tally = count(raw, scratch);
  const result = {
    ran: true,
    stepMs,
    stats: summarise(stepMs),
    tally,
    stateHash: pileStateHash(raw, scratch),
    worldHash: tb.stateHash().toString(16).padStart(16, '0'),
  };
  tb.clear();
  return result;
}
