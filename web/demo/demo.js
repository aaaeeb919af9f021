// The demo scene (samples/scenes/demo.scene: a pile of cubes, a hanging
// chain, a player body and a box) in the WebAssembly build, drawn with
// three.js, one library step per frame. The mouse is the hand.
import * as THREE from 'three';
import { loadTumbrel, HandMode, libraryDegrees, VERTEX_FLOATS } from 'tumbrel';
import { OrbitCamera, anglesOfDirection, kScreenWidth, kScreenHeight, kHalfAngle } from './camera.js';

const kTurnPerStep = 2.0;
const kPlayerPush = 0.04;
const kPlayerJump = 2.0;
const kSleepSteps = 30;  // a rest counter above this: asleep

// The demo scene's bodies, as samples/scenes/demo.scene adds them.
const kPile = [
  [19.5, 5.1, 49.5], [30, 5.1, 49.5], [40.5, 5.1, 49.5],
  [19.5, 5.1, 60], [30, 5.1, 60], [40.5, 5.1, 60],
  [19.5, 5.1, 70.5], [30, 5.1, 70.5], [40.5, 5.1, 70.5],
  [24.75, 15.3, 54.75], [35.25, 15.3, 54.75], [24.75, 15.3, 65.25], [35.25, 15.3, 65.25],
  [30, 25.5, 60],
];
const kSceneCamera = [-30, 60, -90, 100, -10];

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.arrayBuffer();
}

// A model and, for the chain, its joint file.
async function fetchModel(name) {
  const [model, joints] = await Promise.all([fetchBytes(`/models/${name}.mqo`),
    name === 'chain' ? fetchBytes(`/models/${name}.joy`) : null]);
  return { model, joints };
}

async function addScene(tb) {
  const names = ['cube10', 'tallbox', 'chain', 'cube20'];
  const files = Object.fromEntries(await Promise.all(names.map(async (n) => [n, await fetchModel(n)])));
  const add = (name, position) => tb.addModel(files[name].model, position, [0, 0, 0], { joints: files[name].joints });
  const named = { pile: [] };
  for (const p of kPile) named.pile.push(...add('cube10', p));
  named.apex = named.pile[named.pile.length - 1];
  [named.player] = add('tallbox', [100, 15.1, 60]);
  tb.setPlayer(named.player);
  tb.setMassFriction(named.player, 1, 0);  // no friction: it slides when pushed
  named.chain = add('chain', [-5, 0, 54]);
  [named.box] = add('cube20', [-50, 10.1, 20]);
  return named;
}

// Pick on press (one step), hold while the button is down, release with
// it up; the hand has no reach before its first release step.
class HandControl {
  constructor() {
    this.down = false;
    this.pickWanted = false;
    this.reaches = false;
  }

  press() {
    this.down = true;
    this.pickWanted = true;
  }

  release() {
    this.down = false;
  }

  nextMode() {
    if (this.pickWanted && this.reaches) {
      this.pickWanted = false;
      return HandMode.Pick;
    }
    if (this.pickWanted || !this.down) {
      this.reaches = true;
      return HandMode.Release;
    }
    return HandMode.Hold;
  }
}

function palette(id, named) {
  if (id === named.player) return 0x4f8fdb;
  if (id === named.box) return 0xe0a030;
  if (named.chain.includes(id)) return 0x6fbf5a;
  return [0xd9623b, 0xc94f4f, 0xe07848, 0xcf5a30][id % 4];
}

async function main() {
  const view = document.getElementById('view');
  const stats = document.getElementById('stats');
  const tb = await loadTumbrel();
  let named = await addScene(tb);

  const renderer = new THREE.WebGLRenderer({ antialias: true });
  renderer.setPixelRatio(1);
  renderer.setSize(kScreenWidth, kScreenHeight);
  view.prepend(renderer.domElement);
  const canvas = renderer.domElement;

  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0x27303b);
  // The library's frame is left-handed: mirror z to draw it in three's.
  const world = new THREE.Group();
  world.scale.z = -1;
  scene.add(world);
  scene.add(new THREE.HemisphereLight(0xdde8ff, 0x3a3228, 1.6));
  const sun = new THREE.DirectionalLight(0xffffff, 1.8);
  sun.position.set(-120, 300, 160);
  scene.add(sun);
  const floor = new THREE.Mesh(new THREE.PlaneGeometry(4000, 4000),
    new THREE.MeshLambertMaterial({ color: 0x59606a }));
  floor.rotation.x = -Math.PI / 2;
  world.add(floor);
  const grid = new THREE.GridHelper(1000, 100, 0x7a828c, 0x666d76);
  grid.position.y = 0.02;
  world.add(grid);

  const camera3 = new THREE.PerspectiveCamera((2 * kHalfAngle * 180) / Math.PI, kScreenWidth / kScreenHeight, 1, 8000);
  // The scene's eye and angles, turning about a point 150 ahead: about the
  // pile's distance, and near enough that the hand's ray starts at the eye.
  const sceneView = () => {
    const c = OrbitCamera.fromScene(...kSceneCamera);
    const eye = c.eye();
    c.distance = 150;
    const f = c.forward();
    c.target = [eye[0] + f[0] * 150, eye[1] + f[1] * 150, eye[2] + f[2] * 150];
    return c;
  };
  let orbit = sceneView();
  const placeCamera = () => {
    const e = orbit.eye();
    const t = orbit.target;
    camera3.position.set(e[0], e[1], -e[2]);
    camera3.up.set(0, 1, 0);
    camera3.lookAt(t[0], t[1], -t[2]);
  };

  // One mesh per body, its vertices copied from the library each frame.
  const meshes = [];
  const syncMeshes = () => {
    const count = tb.bodyCount();
    const held = tb.hand().id;
    for (let id = 0; id < Math.max(count, meshes.length); ++id) {
      const n = id < count ? tb.triangleCount(id) : 0;
      let m = meshes[id];
      if (m && (m.userData.triangles !== n || n === 0)) {
        world.remove(m);
        m.geometry.dispose();
        m.material.dispose();
        meshes[id] = m = undefined;
      }
      if (n === 0) continue;
      if (!m) {
        const buffer = new THREE.InterleavedBuffer(new Float32Array(n * 3 * VERTEX_FLOATS), VERTEX_FLOATS);
        buffer.setUsage(THREE.DynamicDrawUsage);
        const geometry = new THREE.BufferGeometry();
        geometry.setAttribute('position', new THREE.InterleavedBufferAttribute(buffer, 3, 0));
        geometry.setAttribute('normal', new THREE.InterleavedBufferAttribute(buffer, 3, 3));
        m = new THREE.Mesh(geometry, new THREE.MeshLambertMaterial({ color: palette(id, named), side: THREE.DoubleSide }));
        m.frustumCulled = false;
        m.userData.triangles = n;
        m.userData.buffer = buffer;
        world.add(m);
        meshes[id] = m;
      }
      m.userData.buffer.array.set(tb.vertices(id));
      m.userData.buffer.needsUpdate = true;
      m.material.emissive.setHex(id === held ? 0x303030 : 0x000000);
    }
    meshes.length = count;
  };

  // Input: the cursor on the 640 x 480 screen, buttons and keys.
  const hand = new HandControl();
  const keys = new Set();
  let cursor = [kScreenWidth / 2, kScreenHeight / 2];
  let orbiting = null;
  let turnAboutView = false;
  let paused = false;
  let stepOnce = false;
  let jump = false;
  const toScreen = (e) => {
    const r = canvas.getBoundingClientRect();
    return [((e.clientX - r.left) / r.width) * kScreenWidth, ((e.clientY - r.top) / r.height) * kScreenHeight];
  };
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('pointerdown', (e) => {
    cursor = toScreen(e);
    canvas.setPointerCapture(e.pointerId);
    if (e.button === 0) hand.press();
    if (e.button === 2) orbiting = cursor;
  });
  canvas.addEventListener('pointermove', (e) => {
    cursor = toScreen(e);
    if (orbiting) {
      orbit.orbit(cursor[0] - orbiting[0], cursor[1] - orbiting[1]);
      orbiting = cursor;
    }
  });
  canvas.addEventListener('pointerup', (e) => {
    if (e.button === 0) hand.release();
    if (e.button === 2) orbiting = null;
  });
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    orbit.zoom(e.deltaY < 0 ? 1 : -1);
  }, { passive: false });
  window.addEventListener('keydown', (e) => {
    const k = e.key.toLowerCase();
    keys.add(k);
    if (k === ' ') paused = !paused;
    if (k === 'n') stepOnce = true;
    if (k === 'v') turnAboutView = !turnAboutView;
    if (k === 'j') jump = true;
    if (k === 'g') tb.switchGravity();
    if (k === 'r') {
      tb.clear();
      hand.reaches = false;
      orbit = sceneView();
      addScene(tb).then((n) => { named = n; });
    }
    if (k.startsWith('arrow') || k === ' ') e.preventDefault();
  });
  window.addEventListener('keyup', (e) => keys.delete(e.key.toLowerCase()));
  window.addEventListener('blur', () => keys.clear());

  const held = (k) => (keys.has(k) ? 1 : 0);
  let steps = 0;
  const step = () => {
    const ray = orbit.ray(cursor[0], cursor[1]);
    const { yaw, pitch } = anglesOfDirection(ray);
    tb.setHand({
      origin: orbit.handOrigin(ray),
      yaw: libraryDegrees(yaw),
      pitch: libraryDegrees(pitch),
      turn: (held('q') - held('e')) * kTurnPerStep,
      tilt: (held('z') - held('x')) * kTurnPerStep,
      mode: hand.nextMode(),
      signKeep: 1,
      viewTurn: turnAboutView ? 1 : 0,
    });
    // The arrows push the player along the view's ground directions.
    const f = orbit.forward();
    const ahead = held('arrowup') - held('arrowdown');
    const side = held('arrowright') - held('arrowleft');
    const fl = Math.hypot(f[0], f[2]) || 1;
    const r = orbit.right();
    let push = [(f[0] / fl) * ahead + r[0] * side, 0, (f[2] / fl) * ahead + r[2] * side];
    const pl = Math.hypot(push[0], push[2]);
    push = pl > 0 ? push.map((v) => (v / pl) * kPlayerPush) : push;
    if (jump) push[1] += kPlayerJump;
    jump = false;
    if (push.some((v) => v !== 0) && named.player < tb.bodyCount()) tb.addVelocity(named.player, push);
    tb.step();
    steps += 1;
  };

  // Frame rate over the last second of frames.
  const frameTimes = [];
  const frame = (now) => {
    if (!paused || stepOnce) step();
    stepOnce = false;
    syncMeshes();
    placeCamera();
    renderer.render(scene, camera3);
    frameTimes.push(now);
    while (frameTimes.length > 2 && now - frameTimes[0] > 1000) frameTimes.shift();
    const fps = frameTimes.length > 1 ? ((frameTimes.length - 1) * 1000) / (now - frameTimes[0]) : 0;
    const count = tb.bodyCount();
    let asleep = 0;
    for (let id = 0; id < count; ++id) if (tb.state(id).rest > kSleepSteps) asleep += 1;
    const h = tb.hand().id;
    stats.textContent = `fps ${fps.toFixed(0)}  step ${steps}${paused ? ' (paused)' : ''}\n` +
      `bodies ${count}  asleep ${asleep}\n` + (h >= 0 ? `holding ${h}` : 'hand open');
    demo.frames += 1;
    requestAnimationFrame(frame);
  };

  // For scripts and tests: the world, the names of the demo's bodies, the
  // camera in the library's angles and a pause switch.
  const demo = {
    tb,
    frames: 0,
    get steps() { return steps; },
    get named() { return named; },
    get paused() { return paused; },
    set paused(p) { paused = p; },
    camera: () => ({
      eye: orbit.eye(),
      yaw: libraryDegrees(orbit.yaw),
      pitch: libraryDegrees(orbit.pitch),
    }),
    project: (point) => orbit.project(point),
    // Looks from `eye` along yaw and pitch (degrees), or back to the
    // scene's camera without arguments.
    lookFrom: (eye, yawDegrees, pitchDegrees) => {
      if (!eye) {
        orbit = sceneView();
        return;
      }
      orbit.yaw = (yawDegrees * Math.PI) / 180;
      orbit.pitch = (pitchDegrees * Math.PI) / 180;
      const f = orbit.forward();
      orbit.target = [eye[0] + f[0] * orbit.distance, eye[1] + f[1] * orbit.distance, eye[2] + f[2] * orbit.distance];
    },
  };
  window.demo = demo;
  requestAnimationFrame(frame);
}

main().catch((e) => {
  document.getElementById('error').textContent = `The demo failed: ${e.message ?? e}`;
  console.error(e);
});
