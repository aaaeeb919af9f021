// Type declarations of the tumbrel package (tumbrel.js).

/** A vector: {x, y, z} (missing members are 0) or [x, y, z]. */
export type Vec3Like = { x?: number; y?: number; z?: number } | readonly [number, number, number] | Float64Array | Float32Array;

export interface Vec3 {
  x: number;
  y: number;
  z: number;
}

/** Model or joint file contents. */
export type FileData = string | ArrayBuffer | ArrayBufferView;

export interface BodyState {
  position: Vec3;
  up: Vec3;
  /** Rest counter: how long the body has been still. */
  rest: number;
}

export interface HandState {
  /** Held body, -1 for none. */
  id: number;
  distance: number;
}

export interface HandSettings {
  origin?: Vec3Like;
  /** Library degrees (see libraryDegrees). 90 looks along +z, 0 along -x. */
  yaw?: number;
  /** Library degrees; positive looks up. */
  pitch?: number;
  /** Turn of a carried body per step. */
  turn?: number;
  /** Tilt of a carried body per step. */
  tilt?: number;
  /** HandMode: 0 release, 1 pick, 2 hold. */
  mode?: number;
  /** 1: turn and tilt keep their signs every step. */
  signKeep?: number;
  /** 1: turn about the view axis. */
  viewTurn?: number;
}

export interface AddModelOptions {
  /** The model's joint file (.joy). */
  joints?: FileData | null;
}

export interface LoadOptions {
  /** The wasm bytes, instead of reading or fetching tumbrel-wasm.wasm. */
  wasmBinary?: ArrayBuffer | ArrayBufferView;
  /** Where the browser fetches the wasm from. */
  wasmUrl?: string | URL;
}

export declare const HandMode: Readonly<{ Release: 0; Pick: 1; Hold: 2 }>;
export declare const BodyFlag: Readonly<{ TouchOwnGroup: 1; TouchImmovable: 2; Delete: 4; CarryWhole: 8 }>;
/** The library's degree-to-radian factor (not pi / 180). */
export declare const LIBRARY_DEGREE: 0.017453;
/** Floats per vertex in vertices(): x y z, nx ny nz, two colour words, u v, two unused. */
export declare const VERTEX_FLOATS: 12;
/** Degrees to pass to setHand or isCulled for an angle in radians. */
export declare function libraryDegrees(radians: number): number;

/** One world. Every method wraps one TB_ function of the C library. */
export declare class Tumbrel {
  /** The emscripten module: _TB_ and _TBX_ functions, HEAPU8, FS, _malloc, _free. */
  readonly raw: any;
  /** The TBX_ extension functions as raw wasm calls, by name without TBX_. */
  readonly ext: Record<string, (...args: number[]) => number>;

  /** TB_GetFps. */
  fps(): number;
  /** TB_Clear: removes every body and joint. */
  clear(): void;
  /** TB_RigitEnd: the same as clear(). */
  end(): void;
  /** TB_Delete: removes the bodies whose flag has BodyFlag.Delete. */
  deleteMarked(): void;
  /** TB_Oparation, count times (default 1). */
  step(count?: number): void;
  /** TB_AddRigitObject on model contents; returns the new bodies' ids (none if rejected). Angles in degrees. */
  addModel(model: FileData, position?: Vec3Like, angles?: Vec3Like, options?: AddModelOptions): number[];
  /** The same for a file in node, with its .joy beside it when there is one. Throws when the file cannot be read. */
  addModelFile(path: string, position?: Vec3Like, angles?: Vec3Like): number[];
  /** The same for a URL (fetch); joints: the joint file's URL, or true for the .joy beside the model. */
  addModelUrl(url: string | URL, position?: Vec3Like, angles?: Vec3Like, options?: { joints?: string | URL | boolean }): Promise<number[]>;
  /** TB_GetRigitNum. */
  bodyCount(): number;
  /** TB_GetRigitTnum. */
  triangleCount(id: number): number;
  /** TB_GetRigitPoly: 3 * triangleCount(id) vertices of VERTEX_FLOATS floats, a view valid until the next call. */
  vertices(id: number): Float32Array;
  /** TB_GetRigitStat. */
  state(id: number): BodyState;
  /** TB_GetRigitHand. */
  hand(): HandState;
  /** TB_SetRigitHand. */
  setHand(settings?: HandSettings): void;
  /** TB_SetGravitySwitch. */
  switchGravity(): void;
  /** TB_SetRigit_m_and_f: mass above 99 makes the body immovable. */
  setMassFriction(id: number, mass: number, friction: number): void;
  /** TB_SetRigitPlayer. */
  setPlayer(id: number): void;
  /** TB_SetRigitFlag (BodyFlag bits). */
  setFlag(id: number, flag: number): void;
  /** TB_SetRigitGraDam. */
  setGravityDamping(id: number, gravity: number, damping: number): void;
  /** TB_SetRigitAddSpd: adds a velocity (units per step). */
  addVelocity(id: number, delta: Vec3Like): void;
  /** TB_CheckCulling: true when the body is wholly outside the view (library degrees). */
  isCulled(id: number, camera: Vec3Like, yaw: number, pitch: number): boolean;
  /** TBX_SetThreadCount: the WebAssembly build always steps on one thread. */
  setThreadCount(n: number): void;
  /** TBX_GetThreadCount: 1 in the WebAssembly build. */
  threadCount(): number;
  /** TBX_SaveState: the whole state of the world (docs/state-format.md). */
  saveState(): Uint8Array;
  /** TBX_LoadState: 0, or a negative code that left the world as it was. */
  loadState(state: ArrayBufferLike | ArrayBufferView): number;
  /** TBX_StateHash: the 64-bit hash of the world's state. */
  stateHash(): bigint;
  /** TB_CheckBsphere: true when the sphere touches a movable non-player body. */
  sphereTouches(centre: Vec3Like, radius: number): boolean;
}

/** Loads the module; a new, empty world. */
export declare function loadTumbrel(options?: LoadOptions): Promise<Tumbrel>;
export default loadTumbrel;
