// The sample scenes of tools/scene-hash/scene_hash.c written against the
// JavaScript API, with the same state hash after every step: the lines
// must equal the native program's (tests/golden/scene_hashes.txt).

// 64-bit FNV-1a in four 16-bit limbs (Number arithmetic stays exact).
class Fnv {
  constructor() {
    // 14695981039346656037 = 0xcbf29ce484222325
    this.h = [0x2325, 0x8422, 0x9ce4, 0xcbf2];
  }

  bytes(u8) {
    let [h0, h1, h2, h3] = this.h;
    for (let i = 0; i < u8.length; ++i) {
      h0 ^= u8[i];
      // times 1099511628211 = 2^40 + 0x1b3
      let r0 = h0 * 0x1b3;
      let r1 = h1 * 0x1b3;
      let r2 = h2 * 0x1b3 + (h0 << 8);
      let r3 = h3 * 0x1b3 + (h1 << 8);
      r1 += r0 >>> 16;
      h0 = r0 & 0xffff;
      r2 += r1 >>> 16;
      h1 = r1 & 0xffff;
      r3 += r2 >>> 16;
      h2 = r2 & 0xffff;
      h3 = r3 & 0xffff;
    }
    this.h = [h0, h1, h2, h3];
  }

  int(v) {
    const b = new Uint8Array(4);
    new DataView(b.buffer).setInt32(0, v, true);
    this.bytes(b);
  }

  double(v) {
    const b = new Uint8Array(8);
    new DataView(b.buffer).setFloat64(0, v, true);
    this.bytes(b);
  }

  vec(v) {
    this.double(v.x);
    this.double(v.y);
    this.double(v.z);
  }

  hex() {
    return this.h.slice().reverse().map((l) => l.toString(16).padStart(4, '0')).join('');
  }
}

const kIdScan = 48;

function stateHash(tb) {
  const hash = new Fnv();
  const camera = [0, 30, -150];
  hash.int(tb.bodyCount());
  for (let id = 0; id < kIdScan; ++id) {
    const triangles = tb.triangleCount(id);
    const s = tb.state(id);
    hash.int(id);
    hash.vec(s.position);
    hash.vec(s.up);
    hash.int(s.rest);
    hash.int(triangles);
    if (triangles > 0) {
      const v = tb.vertices(id);
      hash.bytes(new Uint8Array(v.buffer, v.byteOffset, v.byteLength));
    }
    hash.int(tb.isCulled(id, camera, 90, -10) ? 1 : 0);
  }
  const hand = tb.hand();
  hash.int(hand.id);
  hash.double(hand.distance);
  hash.int(tb.sphereTouches([0, 10, 0], 12.5) ? 1 : 0);
  return hash.hex();
}

class Scene {
  constructor(tb, modelDir, name, lines) {
    this.tb = tb;
    this.modelDir = modelDir;
    this.name = name;
    this.lines = lines;
    this.step = 0;
    this.gravityToggles = 0;
  }

  steps(n) {
    for (let i = 0; i < n; ++i) {
      this.tb.step();
      const h = stateHash(this.tb);
      this.lines.push(`${this.name} ${String(this.step).padStart(4)} ${String(this.tb.bodyCount()).padStart(2)} ${h}`);
      this.step += 1;
    }
  }

  add(file, x, y, z, ax, ay, az) {
    this.tb.addModelFile(`${this.modelDir}/${file}`, [x, y, z], [ax, ay, az]);
  }

  toggleGravity() {
    this.tb.switchGravity();
    this.gravityToggles += 1;
  }

  hand(origin, yaw, pitch, turn, tilt, mode, signKeep, viewTurn) {
    this.tb.setHand({ origin, yaw, pitch, turn, tilt, mode, signKeep, viewTurn });
  }
}

const scenes = {
  drop(s) {
    s.add('cube10.mqo', 0, 40, 0, 30, 45, 10);
    s.add('cube20.mqo', 25, 70, 5, 0, 15, 0);
    s.steps(300);
  },
  stack(s) {
    s.add('plank.mqo', 0, 3, 0, 0, 0, 0);
    s.tb.setMassFriction(0, 100.0, 0.2);
    s.add('cube10.mqo', 0, 15, 0, 0, 0, 0);
    s.add('cube10.mqo', 1.5, 27, 0.5, 0, 10, 0);
    s.add('tallbox.mqo', -2, 45, 0, 0, 0, 5);
    s.tb.setMassFriction(2, 2.5, 0.3);
    s.steps(120);
    s.add('ball.mqo', 3, 80, -2, 0, 0, 0);
    s.tb.setGravityDamping(4, 0.12, 0.95);
    s.steps(180);
    s.tb.setMassFriction(1, 0.5, 0.01);
    s.steps(100);
  },
  multi(s) {
    s.add('multi.mqo', 0, 30, 0, 10, 20, 30);
    s.add('cube2.mqo', 4, 50, 1, 0, 0, 0);
    s.tb.setFlag(1, 2);
    s.steps(100);
    s.toggleGravity();
    s.steps(10);
    s.tb.addVelocity(0, { x: 0.3, y: 1.2, z: -0.4 });
    s.tb.addVelocity(3, [-0.5, 0.0, 0.25]);
    s.steps(50);
    s.toggleGravity();
    s.tb.setGravityDamping(2, 0.05, 0.9);
    s.steps(140);
  },
  hand(s) {
    const eye = [0, 10, 0];
    s.add('cube10.mqo', 0, 5.2, 50, 0, 0, 0);
    s.add('cube20.mqo', 30, 10.2, 40, 0, 0, 0);
    s.hand(eye, 90, 0, 0, 0, 0, 0, 0);
    s.steps(60);
    s.hand(eye, 90, -5.7, 0, 0, 1, 1, 0);
    s.steps(1);
    for (let i = 0; i < 80; ++i) {
      s.hand(eye, 90 - i * 0.25, -5.7 + i * 0.2, i < 40 ? 2.0 : 0.0, i < 40 ? 0.0 : 1.5, 2, 1, i < 20 ? 1 : 0);
      s.steps(1);
    }
    for (let i = 0; i < 30; ++i) {
      s.hand(eye, 70, 10, 3.0, 2.0, 2, 0, 0);
      s.steps(1);
    }
    s.hand(eye, 70, 10, 0, 0, 0, 0, 0);
    s.steps(80);
    s.tb.setFlag(1, 3);
    s.hand(eye, 126.87, 0.2, 0, 0, 1, 1, 0);
    s.steps(1);
    for (let i = 0; i < 100; ++i) {
      s.hand(eye, 126.87 + i * 0.3, 2.0, 0, 0, 2, 1, 0);
      s.steps(1);
    }
    s.hand(eye, 0, 0, 0, 0, 0, 0, 0);
    s.steps(40);
  },
  player(s) {
    const eye = { x: 0, y: 12, z: -30 };
    s.add('tallbox.mqo', 0, 15.2, 0, 0, 0, 0);
    s.tb.setPlayer(0);
    s.add('cube10.mqo', -30, 5.2, 0, 0, 0, 0);
    s.add('cube2.mqo', 0, 1.2, -10, 0, 0, 0);
    s.hand(eye, 90, 0, 0, 0, 0, 0, 0);
    s.steps(10);
    s.tb.addVelocity(1, [0.8, 0.1, 0.0]);
    s.steps(30);
    for (let i = 0; i < 120; ++i) {
      if (i % 30 === 0) s.tb.addVelocity(0, [0.0, 0.0, i % 60 === 0 ? 0.3 : -0.3]);
      s.steps(1);
    }
    s.hand(eye, 90, -28.37, 0, 0, 1, 1, 0);
    s.steps(1);
    for (let i = 0; i < 100; ++i) {
      eye.z += 0.1;
      s.hand(eye, 90, -28.37, 0, 0, 2, 1, 0);
      s.steps(1);
    }
    s.hand(eye, 90, 0, 0, 0, 0, 0, 0);
    s.steps(60);
  },
  delete(s) {
    s.add('cube10.mqo', -20, 20, 0, 0, 0, 0);
    s.add('cube10.mqo', 0, 20, 0, 0, 0, 0);
    s.add('cube10.mqo', 20, 20, 0, 0, 0, 0);
    s.add('plank.mqo', 0, 40, 0, 0, 30, 0);
    s.steps(60);
    s.tb.setFlag(1, 11 | 4);
    s.tb.deleteMarked();
    s.steps(40);
    s.add('multi.mqo', 0, 60, 0, 0, 0, 0);
    s.steps(60);
    s.tb.setFlag(0, 0x104);
    s.tb.setFlag(4, 4);
    s.tb.deleteMarked();
    s.steps(40);
    s.tb.clear();
    s.add('tallbox.mqo', 0, 30, 0, 45, 0, 45);
    s.steps(60);
    s.tb.end();
    s.add('cube20.mqo', 0, 10.5, 0, 0, 0, 0);
    s.steps(40);
  },
  chain(s) {
    s.add('chain.mqo', 0, 30, 0, 0, 0, 50);
    s.steps(250);
    s.add('cube10.mqo', -5, 95, 0, 0, 0, 0);
    s.tb.addVelocity(4, [-1.2, 0.3, 0.0]);
    s.steps(150);
  },
  pendulum(s) {
    s.add('pendulum.mqo', 0, 0, 0, 0, 0, 0);
    s.steps(300);
  },
  wheel(s) {
    s.add('wheel.mqo', 0, 0, 0, 0, 0, 0);
    s.steps(300);
  },
  door(s) {
    s.add('door.mqo', 0, 0, 0, 0, 0, 0);
    s.steps(30);
    s.tb.addVelocity(0, [0.0, 0.0, 0.8]);
    s.steps(270);
  },
  level(s) {
    for (let hx = 0; hx < 5; ++hx) {
      for (let hz = 0; hz < 2; ++hz) {
        for (let k = 0; k < 4; ++k) {
          s.add('cube10.mqo', 45.0 * hx - 90 + 1.5 * k, 6 + 11.0 * k, 45.0 * hz - 20, 7.0 * k, 25.0 * hz + 10.0 * k, 0);
        }
      }
    }
    const striker = s.tb.bodyCount();
    s.add('cube10.mqo', -30, 5.2, 150, 0, 0, 0);
    s.add('cube10.mqo', 0, 5.2, 150, 0, 0, 0);
    s.add('cube10.mqo', 18.6, 5.2, 150, 0, 0, 0);
    s.add('tallbox.mqo', -150, 20, 0, 0, 0, 0);
    s.tb.setPlayer(s.tb.bodyCount() - 1);
    s.tb.addVelocity(striker, [8.0, 0.0, 0.0]);
    s.steps(40);
    s.tb.addVelocity(1, [3.0, 0.6, 0.1]);
    s.steps(30);
    const eye = [-90.0, 40.0, -80.0];
    s.hand(eye, 90, -20, 0, 0, 0, 0, 0);
    s.steps(1);
    s.hand(eye, 90, -20, 0, 0, 1, 0, 0);
    s.steps(1);
    for (let k = 0; k < 80; ++k) {
      eye[0] += 2.0;
      s.hand(eye, 90, -20, 0, 0, 2, 0, 0);
      s.steps(1);
    }
    s.hand(eye, 90, -20, 0, 0, 0, 0, 0);
    s.steps(40);
    s.tb.setFlag(9, 11 | 4);
    s.tb.setFlag(22, 11 | 4);
    s.tb.deleteMarked();
    s.steps(20);
    s.toggleGravity();
    s.steps(10);
    s.toggleGravity();
    s.steps(60);
  },
};

export const sceneNames = Object.keys(scenes);

// Runs the named scenes (all by default) in the world `tb`; returns the
// hash lines, as scene_hash prints them.
export function runScenes(tb, modelDir, names = sceneNames) {
  const lines = [];
  for (const name of names) {
    const s = new Scene(tb, modelDir, name, lines);
    tb.clear();
    tb.setHand({ origin: [0, 0, 0] });
    scenes[name](s);
    if (s.gravityToggles % 2 !== 0) tb.switchGravity();
  }
  return lines;
}
