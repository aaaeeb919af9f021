// Tumbrel for JavaScript: the physics library compiled to WebAssembly,
// with the same bits as the native library. One instance is one world.
// Every method is a thin wrapper over one TB_ function; vectors are
// {x, y, z} objects (arrays [x, y, z] are accepted too).
import createTumbrelWasm from './dist/tumbrel-wasm.js';

const isNode = typeof process === 'object' && process.versions != null && process.versions.node != null;

// Hand modes of setHand.
export const HandMode = Object.freeze({ Release: 0, Pick: 1, Hold: 2 });

// Bits of a body's flag (setFlag). Bodies start with 11.
export const BodyFlag = Object.freeze({
  TouchOwnGroup: 1,
  TouchImmovable: 2,
  Delete: 4,
  CarryWhole: 8,
});

// The library turns the hand's and the view's degrees into radians with
// this factor, not with pi / 180.
export const LIBRARY_DEGREE = 0.017453;

// Degrees to pass to setHand or isCulled for an angle in radians.
export function libraryDegrees(radians) {
  return radians / LIBRARY_DEGREE;
}

// Floats per vertex in the array that vertices() returns (48 bytes):
// x y z, nx ny nz, two colour words, u v, two unused.
export const VERTEX_FLOATS = 12;

const kVec = 24;  // bytes of one TB_Vec3d

function vectorOf(v, what) {
  if (Array.isArray(v) || ArrayBuffer.isView(v)) {
    if (v.length !== 3) throw new TypeError(`${what}: expected 3 numbers`);
    return [Number(v[0]), Number(v[1]), Number(v[2])];
  }
  if (v == null || typeof v !== 'object') throw new TypeError(`${what}: expected {x, y, z} or [x, y, z]`);
  return [Number(v.x ?? 0), Number(v.y ?? 0), Number(v.z ?? 0)];
}

function bytesOf(data, what) {
  if (typeof data === 'string') return new TextEncoder().encode(data);
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new TypeError(`${what}: expected a string, an ArrayBuffer or a typed array`);
}

function int(v) {
  return Number(v) | 0;
}

export class Tumbrel {
  // Use loadTumbrel(); the constructor takes the emscripten module.
  constructor(wasm) {
    this.raw = wasm;
    // Scratch memory for the vectors and out-parameters of every call.
    this._scratch = wasm._malloc(4 * kVec);
    this._models = 0;
    // The TBX_ extension functions, as raw wasm calls (pointers are
    // offsets into raw.HEAPU8), keyed by their name without TBX_.
    this.ext = {};
    for (const key of Object.keys(wasm)) {
      if (key.startsWith('_TBX_') && typeof wasm[key] === 'function') this.ext[key.slice(5)] = wasm[key];
    }
    try {
      wasm.FS.mkdir('/models');
    } catch (e) {
      // already there
    }
  }

  _vec(slot, v, what) {
    const [x, y, z] = vectorOf(v, what);
    const at = (this._scratch + slot * kVec) >> 3;
    const f64 = this.raw.HEAPF64;
    f64[at] = x;
    f64[at + 1] = y;
    f64[at + 2] = z;
    return this._scratch + slot * kVec;
  }

  _readVec(slot) {
    const at = (this._scratch + slot * kVec) >> 3;
    const f64 = this.raw.HEAPF64;
    return { x: f64[at], y: f64[at + 1], z: f64[at + 2] };
  }

  // TB_GetFps: steps per second, measured every 60 steps.
  fps() {
    this.raw._TB_GetFps(this._scratch);
    return this.raw.HEAPF64[this._scratch >> 3];
  }

  // TB_Clear (the same as TB_RigitEnd): removes every body and joint.
  clear() {
    this.raw._TB_Clear();
  }

  // TB_RigitEnd: the same function under its other name.
  end() {
    this.raw._TB_RigitEnd();
  }

  // TB_Delete: removes the bodies whose flag has BodyFlag.Delete.
  deleteMarked() {
    this.raw._TB_Delete();
  }

  // TB_Oparation, `count` times (default once).
  step(count = 1) {
    for (let i = 0; i < count; ++i) this.raw._TB_Oparation();
  }

  // TB_AddRigitObject on a model given as text, an ArrayBuffer or a typed
  // array: every object becomes a body, placed at `position` and turned
  // by `angles` (degrees about x, y, z) as a group. `options.joints` is
  // the model's joint file (.joy) in the same forms. Returns the ids of
  // the new bodies (none when the library rejected the model).
  addModel(model, position = [0, 0, 0], angles = [0, 0, 0], options = {}) {
    const bytes = bytesOf(model, 'model');
    const joints = options.joints != null ? bytesOf(options.joints, 'joints') : null;
    const base = `/models/m${this._models++}`;
    const FS = this.raw.FS;
    FS.writeFile(`${base}.mqo`, bytes);
    if (joints) FS.writeFile(`${base}.joy`, joints);
    try {
      return this._add(`${base}.mqo`, position, angles);
    } finally {
      FS.unlink(`${base}.mqo`);
      if (joints) FS.unlink(`${base}.joy`);
    }
  }

  // The same for a model file in node; its joint file (the same name
  // ending in .joy) is read too when there is one.
  addModelFile(path, position = [0, 0, 0], angles = [0, 0, 0]) {
    if (!nodeFs) throw new Error('addModelFile needs node; in a browser use addModelUrl or addModel');
    const file = String(path);
    const model = nodeFs.readFileSync(file);
    const jointPath = file.endsWith('.mqo') ? `${file.slice(0, -4)}.joy` : null;
    const joints = jointPath && nodeFs.existsSync(jointPath) ? nodeFs.readFileSync(jointPath) : null;
    return this.addModel(model, position, angles, { joints });
  }

  // The same for a model at a URL (fetch). `options.joints` is the URL
  // of its joint file, or true for the .joy beside the model (a browser
  // logs a failed fetch, so it is not looked for unless asked).
  async addModelUrl(url, position = [0, 0, 0], angles = [0, 0, 0], options = {}) {
    const address = String(url);
    const fetchBytes = async (at) => {
      const response = await fetch(at);
      if (!response.ok) throw new Error(`${at}: ${response.status} ${response.statusText}`);
      return response.arrayBuffer();
    };
    let jointAddress = null;
    if (options.joints === true && address.endsWith('.mqo')) jointAddress = `${address.slice(0, -4)}.joy`;
    else if (typeof options.joints === 'string' || options.joints instanceof URL) jointAddress = String(options.joints);
    const [model, joints] = await Promise.all([fetchBytes(address), jointAddress ? fetchBytes(jointAddress) : null]);
    return this.addModel(model, position, angles, { joints });
  }

  _add(path, position, angles) {
    const [x, y, z] = vectorOf(position, 'position');
    const [ax, ay, az] = vectorOf(angles, 'angles');
    const raw = this.raw;
    const size = raw.lengthBytesUTF8(path) + 1;
    const name = raw._malloc(size);
    try {
      raw.stringToUTF8(path, name, size);
      const before = raw._TB_GetRigitNum();
      raw._TB_AddRigitObject(name, x, y, z, ax, ay, az);
      const after = raw._TB_GetRigitNum();
      const ids = [];
      for (let id = before; id < after; ++id) ids.push(id);
      return ids;
    } finally {
      raw._free(name);
    }
  }

  // TB_GetRigitNum: the number of bodies (ids 0 to bodyCount() - 1).
  bodyCount() {
    return this.raw._TB_GetRigitNum();
  }

  // TB_GetRigitTnum: the body's triangle count (0 for an unknown id).
  triangleCount(id) {
    return this.raw._TB_GetRigitTnum(int(id));
  }

  // TB_GetRigitPoly: the body's drawing vertices, three per triangle,
  // VERTEX_FLOATS floats each, as a Float32Array over the library's
  // memory. It is valid until the next call into the library; copy it
  // (slice()) to keep it. Empty for an unknown id.
  vertices(id) {
    const n = this.raw._TB_GetRigitTnum(int(id));
    if (n <= 0) return new Float32Array(0);
    const at = this.raw._TB_GetRigitPoly(int(id));
    if (!at) return new Float32Array(0);
    return new Float32Array(this.raw.HEAPF32.buffer, at, n * 3 * VERTEX_FLOATS);
  }

  // TB_GetRigitStat: position, up axis and rest counter of a body.
  state(id) {
    const rest = this._scratch + 2 * kVec;
    this.raw.HEAP32[rest >> 2] = 0;
    this._vec(0, [0, 0, 0], 'position');
    this._vec(1, [0, 0, 0], 'up');
    this.raw._TB_GetRigitStat(int(id), this._scratch, this._scratch + kVec, rest);
    return { position: this._readVec(0), up: this._readVec(1), rest: this.raw.HEAP32[rest >> 2] };
  }

  // TB_GetRigitHand: the held body (-1 for none) and its distance.
  hand() {
    const id = this._scratch;
    const distance = this._scratch + 8;
    this.raw._TB_GetRigitHand(id, distance);
    return { id: this.raw.HEAP32[id >> 2], distance: this.raw.HEAPF64[distance >> 3] };
  }

  // TB_SetRigitHand: the pick ray from `origin` along yaw and pitch (the
  // library's degrees: see libraryDegrees), the turn and tilt of a carried
  // body per step, the mode (HandMode) and the two switches.
  setHand({ origin, yaw = 0, pitch = 0, turn = 0, tilt = 0, mode = HandMode.Release, signKeep = 0, viewTurn = 0 } = {}) {
    const o = this._vec(0, origin ?? [0, 0, 0], 'origin');
    this.raw._TB_SetRigitHand(o, Number(yaw), Number(pitch), Number(turn), Number(tilt), int(mode),
      int(signKeep), int(viewTurn));
  }

  // TB_SetGravitySwitch: wakes every body and turns gravity off or on.
  switchGravity() {
    this.raw._TB_SetGravitySwitch();
  }

  // TB_SetRigit_m_and_f: mass (above 99: immovable) and friction.
  setMassFriction(id, mass, friction) {
    this.raw._TB_SetRigit_m_and_f(int(id), Number(mass), Number(friction));
  }

  // TB_SetRigitPlayer: the player body keeps upright and is never picked.
  setPlayer(id) {
    this.raw._TB_SetRigitPlayer(int(id));
  }

  // TB_SetRigitFlag: the flag byte (BodyFlag bits).
  setFlag(id, flag) {
    this.raw._TB_SetRigitFlag(int(id), int(flag));
  }

  // TB_SetRigitGraDam: per-step gravity and damping of one body.
  setGravityDamping(id, gravity, damping) {
    this.raw._TB_SetRigitGraDam(int(id), Number(gravity), Number(damping));
  }

  // TB_SetRigitAddSpd: adds a velocity (units per step).
  addVelocity(id, delta) {
    this.raw._TB_SetRigitAddSpd(int(id), this._vec(0, delta, 'delta'));
  }

  // TB_CheckCulling: true when the body lies wholly outside the view of a
  // camera at `camera` looking along yaw and pitch (library degrees).
  isCulled(id, camera, yaw, pitch) {
    return this.raw._TB_CheckCulling(int(id), this._vec(0, camera, 'camera'), Number(yaw), Number(pitch)) !== 0;
  }

  // TBX_SetThreadCount: threads for step(). The WebAssembly build has no
  // threads and always steps on one; the results are the same for every
  // count anyway.
  setThreadCount(n) {
    this.raw._TBX_SetThreadCount(int(n));
  }

  // TBX_GetThreadCount: the thread count in force (1 here).
  threadCount() {
    return this.raw._TBX_GetThreadCount();
  }

  // TBX_SaveState: the whole state of the world as bytes (the format of
  // docs/state-format.md, the same bytes as every native and DLL build).
  saveState() {
    const raw = this.raw;
    const size = raw._TBX_SaveState(0, 0);
    if (size < 0) throw new Error(`TBX_SaveState: ${size}`);
    const at = raw._malloc(Math.max(size, 1));
    try {
      if (raw._TBX_SaveState(at, size) !== size) throw new Error('TBX_SaveState wrote no state');
      return raw.HEAPU8.slice(at, at + size);
    } finally {
      raw._free(at);
    }
  }

  // TBX_LoadState: replaces the world by a saved one (a Uint8Array, an
  // ArrayBuffer or another typed array or view). 0, or a negative TBX_ERROR_ code that
  // left the world as it was.
  loadState(state) {
    const raw = this.raw;
    let bytes;
    const shared = typeof SharedArrayBuffer !== 'undefined' && state instanceof SharedArrayBuffer;
    if (state instanceof ArrayBuffer || shared) bytes = new Uint8Array(state);
    else if (ArrayBuffer.isView(state)) bytes = new Uint8Array(state.buffer, state.byteOffset, state.byteLength);
    else throw new TypeError('loadState takes a Uint8Array, a typed array or an ArrayBuffer');
    const at = raw._malloc(Math.max(bytes.length, 1));
    try {
      raw.HEAPU8.set(bytes, at);
      return raw._TBX_LoadState(at, bytes.length);
    } finally {
      raw._free(at);
    }
  }

  // TBX_StateHash: the 64-bit hash of the world's state as a BigInt.
  stateHash() {
    this.raw._TBX_StateHash(this._scratch);
    const u32 = this.raw.HEAPU32;
    const at = this._scratch >> 2;
    return (BigInt(u32[at + 1]) << 32n) | BigInt(u32[at]);
  }

  // TB_CheckBsphere: true when the sphere touches a movable body that is
  // not the player.
  sphereTouches(centre, radius) {
    return this.raw._TB_CheckBsphere(this._vec(0, centre, 'centre'), Number(radius)) !== 0;
  }
}

let nodeFs = null;

// Loads the WebAssembly module and returns a new, empty world. In node
// the wasm file is read from beside this module; in a browser it is
// fetched from there, or from `options.wasmUrl`. `options.wasmBinary`
// (ArrayBuffer or typed array) skips both.
export async function loadTumbrel(options = {}) {
  const moduleOptions = {};
  if (options.wasmBinary) {
    moduleOptions.wasmBinary = options.wasmBinary;
  } else if (options.wasmUrl) {
    const url = String(options.wasmUrl);
    moduleOptions.locateFile = () => url;
  }
  if (isNode && !nodeFs) nodeFs = await import('node:fs');
  if (isNode && !moduleOptions.wasmBinary) {
    moduleOptions.wasmBinary = nodeFs.readFileSync(new URL('./dist/tumbrel-wasm.wasm', import.meta.url));
  }
  return new Tumbrel(await createTumbrelWasm(moduleOptions));
}

export default loadTumbrel;
