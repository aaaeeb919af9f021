// The JavaScript API over tumbrel.wasm, run with node's test runner:
//   cd web && node --test test/*.test.js
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { loadTumbrel, HandMode, BodyFlag, VERTEX_FLOATS, libraryDegrees } from '../tumbrel.js';
import { runScenes } from './scenes.js';

const root = fileURLToPath(new URL('../..', import.meta.url));
const models = `${root}samples/models`;
const cube10 = readFileSync(`${models}/cube10.mqo`, 'utf8');

test('the sample scenes through the JavaScript API give the native hashes, step for step', async () => {
  const tb = await loadTumbrel();
  const lines = runScenes(tb, models);
  const golden = readFileSync(`${root}tests/golden/scene_hashes.txt`, 'utf8').trimEnd().split('\n');
  assert.equal(lines.length, golden.length);
  const first = lines.findIndex((line, i) => line !== golden[i]);
  assert.equal(first, -1, first >= 0 ? `differs at line ${first + 1}: ${lines[first]} vs ${golden[first]}` : '');
});

test('a model from text, from an ArrayBuffer, from a typed array and from a file is the same model', async () => {
  const runs = [];
  const bytes = readFileSync(`${models}/cube10.mqo`);
  const sources = [
    (tb) => tb.addModel(cube10, [0, 20, 0], [10, 20, 30]),
    (tb) => tb.addModel(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), [0, 20, 0], [10, 20, 30]),
    (tb) => tb.addModel(new Uint8Array(bytes), { x: 0, y: 20, z: 0 }, { x: 10, y: 20, z: 30 }),
    (tb) => tb.addModelFile(`${models}/cube10.mqo`, [0, 20, 0], [10, 20, 30]),
  ];
  for (const add of sources) {
    const tb = await loadTumbrel();
    assert.deepEqual(add(tb), [0]);
    tb.step(50);
    runs.push({ state: tb.state(0), vertices: Array.from(tb.vertices(0)) });
  }
  for (const run of runs.slice(1)) assert.deepEqual(run, runs[0]);
});

test('addModel returns the ids of the new bodies; a rejected model adds none', async () => {
  const tb = await loadTumbrel();
  assert.deepEqual(tb.addModel(cube10, [0, 10, 0]), [0]);
  assert.deepEqual(tb.addModelFile(`${models}/multi.mqo`, [30, 10, 0]), [1, 2, 3]);
  assert.deepEqual(tb.addModel('not a model at all'), []);
  assert.deepEqual(tb.addModel(new Uint8Array([0, 255, 10, 13, 0])), []);
  assert.deepEqual(tb.addModel(''), []);
  assert.equal(tb.bodyCount(), 4);
  assert.throws(() => tb.addModelFile(`${models}/missing.mqo`), /ENOENT/);
  assert.throws(() => tb.addModel(42), TypeError);
  assert.throws(() => tb.addModel(cube10, [1, 2]), TypeError);
  // Numbers that are not numbers reach the library as NaN, which it
  // ignores or keeps finite.
  tb.setHand();
  tb.addVelocity(0, ['x', {}, null]);
  tb.setGravityDamping(1, 'heavy', undefined);
  tb.step(10);  // the world is still good
  assert.equal(tb.bodyCount(), 4);
  for (let id = 0; id < 4; ++id) {
    const { position } = tb.state(id);
    assert.ok([position.x, position.y, position.z].every(Number.isFinite), `body ${id} at ${JSON.stringify(position)}`);
  }
});

test('joints come with a model file, or with its text when given, and hold the chain up', async () => {
  const withFile = await loadTumbrel();
  withFile.addModelFile(`${models}/chain.mqo`, [0, 30, 0]);
  const withText = await loadTumbrel();
  withText.addModel(readFileSync(`${models}/chain.mqo`, 'utf8'), [0, 30, 0], [0, 0, 0],
    { joints: readFileSync(`${models}/chain.joy`) });
  const without = await loadTumbrel();
  without.addModel(readFileSync(`${models}/chain.mqo`, 'utf8'), [0, 30, 0]);
  for (const tb of [withFile, withText, without]) tb.step(200);
  const last = withFile.bodyCount() - 1;
  assert.deepEqual(withText.state(last), withFile.state(last));
  assert.ok(withFile.state(last).position.y > without.state(last).position.y + 10,
    'the chain without its joints falls to the floor');
});

test('vertices are a Float32Array of 12 floats per vertex over the library memory', async () => {
  const tb = await loadTumbrel();
  tb.addModel(cube10, [5, 30, -5]);
  tb.step(3);
  const v = tb.vertices(0);
  assert.ok(v instanceof Float32Array);
  assert.equal(VERTEX_FLOATS, 12);
  assert.equal(v.length, tb.triangleCount(0) * 3 * VERTEX_FLOATS);
  assert.equal(tb.triangleCount(0), 12);
  const { position } = tb.state(0);
  const bytes = new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  for (let i = 0; i < v.length; i += VERTEX_FLOATS) {
    // A corner of the cube of side 10 around its centre; a unit normal;
    // white diffuse and black specular bytes.
    const d = Math.hypot(v[i] - position.x, v[i + 1] - position.y, v[i + 2] - position.z);
    assert.ok(Math.abs(d - Math.sqrt(75)) < 0.01, `corner at ${d}`);
    assert.ok(Math.abs(Math.hypot(v[i + 3], v[i + 4], v[i + 5]) - 1) < 1e-5);
    assert.deepEqual(Array.from(bytes.subarray(i * 4 + 24, i * 4 + 32)), [255, 255, 255, 255, 0, 0, 0, 0]);
  }
  assert.equal(tb.vertices(7).length, 0);
  assert.equal(tb.vertices(-1).length, 0);
});

test('the hand picks, carries and drops a box; keys turn it', async () => {
  const tb = await loadTumbrel();
  tb.addModel(cube10, [0, 5.2, 50]);
  const origin = [0, 10, 0];
  tb.setHand({ origin, yaw: 90, pitch: 0, mode: HandMode.Release });
  tb.step(30);
  tb.setHand({ origin, yaw: 90, pitch: -5.7, mode: HandMode.Pick, signKeep: 1 });
  tb.step();
  assert.equal(tb.hand().id, 0);
  assert.ok(tb.hand().distance > 40 && tb.hand().distance < 50);
  const upBefore = tb.state(0).up;
  for (let i = 0; i < 40; ++i) {
    tb.setHand({ origin, yaw: 90, pitch: -5.7 + i * 0.5, turn: 2, mode: HandMode.Hold, signKeep: 1 });
    tb.step();
  }
  assert.equal(tb.hand().id, 0);
  assert.ok(tb.state(0).position.y > 20, 'carried up');
  assert.notDeepEqual(tb.state(0).up, upBefore);
  tb.setHand({ origin, yaw: 90, pitch: 0, mode: HandMode.Release });
  tb.step();
  assert.equal(tb.hand().id, -1);
  tb.step(200);
  assert.ok(tb.state(0).position.y < 6, 'dropped to the floor');
  assert.ok(Math.abs(libraryDegrees(Math.PI / 2) - 90.0) < 0.01);
});

test('culling, the sphere query, flags, deleting and two worlds side by side', async () => {
  const a = await loadTumbrel();
  const b = await loadTumbrel();
  a.addModel(cube10, [0, 5.1, 50]);
  a.addModel(cube10, [0, 5.1, -50]);
  assert.equal(b.bodyCount(), 0);
  a.step();
  // Looking along +z from the origin sees the first box, not the second.
  assert.equal(a.isCulled(0, [0, 10, 0], 90, 0), false);
  assert.equal(a.isCulled(1, [0, 10, 0], 90, 0), true);
  assert.equal(a.sphereTouches([0, 5, 50], 6), true);
  assert.equal(a.sphereTouches([0, 5, 0], 6), false);
  a.setFlag(0, 11 | BodyFlag.Delete);
  a.deleteMarked();
  assert.equal(a.bodyCount(), 1);
  a.clear();
  assert.equal(a.bodyCount(), 0);
  assert.equal(typeof a.fps(), 'number');
  // Unknown ids give zeros, not errors.
  assert.deepEqual(a.state(99), { position: { x: 0, y: 0, z: 0 }, up: { x: 0, y: 0, z: 0 }, rest: 0 });
  assert.equal(a.triangleCount(99), 0);
});

test('the extension functions: a thread count is taken, and the build steps on one thread', async () => {
  const tb = await loadTumbrel();
  assert.equal(typeof tb.ext.SetThreadCount, 'function');
  assert.equal(tb.threadCount(), 1);
  tb.setThreadCount(4);
  assert.equal(tb.threadCount(), 1);
  tb.addModel(cube10, [0, 20, 0]);
  tb.step(20);
  assert.ok(tb.state(0).position.y < 20);
});

test('world states: a state saved by the native library loads and steps as there; save, load and refusals', async () => {
  const tb = await loadTumbrel();
  // tests/golden/state_exchange.*: the world of tools/scene-hash/state_exchange.c
  // saved by the native library, and the native run from it.
  const stored = readFileSync(`${root}tests/golden/state_exchange.state`);
  const lines = readFileSync(`${root}tests/golden/state_exchange.txt`, 'utf8').trimEnd().split('\n');
  const savedHash = BigInt('0x' + lines[0].match(/hash ([0-9a-f]{16})/)[1]);
  const own = lines.filter((l) => l.startsWith('own ')).map((l) => BigInt('0x' + l.split(/\s+/).pop()));
  assert.equal(tb.loadState(stored), 0);
  assert.equal(tb.stateHash(), savedHash);
  assert.deepEqual(tb.saveState(), new Uint8Array(stored));
  const run = [];
  for (let i = 0; i < own.length; ++i) {
    tb.step();
    run.push(tb.stateHash());
  }
  assert.deepEqual(run, own);

  // A refused state (one changed byte) leaves the world as it was.
  const now = tb.stateHash();
  const bad = new Uint8Array(stored);
  bad[100] ^= 1;
  assert.ok(tb.loadState(bad) < 0);
  assert.equal(tb.stateHash(), now);
  assert.throws(() => tb.loadState('not bytes'), TypeError);
  const again = tb.saveState();
  tb.step(10);
  assert.equal(tb.loadState(again.buffer), 0);
  assert.equal(tb.stateHash(), now);
});
