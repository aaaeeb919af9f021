// The demo page in headless Chromium (puppeteer-core driving Debian's
// chromium; CHROMIUM=PATH for another): it loads without console errors,
// its screenshots show a body wherever the library's culling query says
// one is in view, and a scripted drag carries the box, the keys tilt it and
// letting go drops it. Screenshots go to $TUMBREL_DEMO_SHOTS (default
// the system's temporary folder).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

import { startServer } from '../serve.js';
import { decodePng } from './png.js';

const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const shots = process.env.TUMBREL_DEMO_SHOTS || join(tmpdir(), 'tumbrel-demo');

let server, browser, page;
const problems = [];

before(async () => {
  let url;
  ({ server, url } = await startServer(0));
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--window-size=800,700'],
  });
  page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`${r.status()}: ${r.url()}`); });
  await page.setViewport({ width: 800, height: 700 });
  await page.goto(url);
  mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  server?.close();
});

const waitSteps = (n) => page.waitForFunction((target) => window.demo.steps >= target, { timeout: 60000 },
  n);
const steps = () => page.evaluate(() => window.demo.steps);
const waitFrames = async (n) => {
  const frames = await page.evaluate(() => window.demo.frames);
  await page.waitForFunction((target) => window.demo.frames >= target, { timeout: 60000 }, frames + n);
};

test('the page loads, steps once per frame and shows its counts', async () => {
  await page.waitForFunction(() => window.demo && window.demo.steps > 0, { timeout: 60000 });
  await waitSteps(90);
  const { frames, stepsNow, text, count } = await page.evaluate(() => ({
    frames: window.demo.frames, stepsNow: window.demo.steps,
    text: document.getElementById('stats').textContent, count: window.demo.tb.bodyCount(),
  }));
  assert.equal(count, 20);
  assert.ok(Math.abs(frames - stepsNow) <= 1, `${frames} frames, ${stepsNow} steps`);
  assert.match(text, /fps \d+/);
  assert.match(text, /bodies 20\s+asleep \d+/);
  assert.deepEqual(problems, []);
});

// A pixel of a body: the bodies are saturated colours; sky, floor and grid
// are greys.
function bodyPixelNear(png, x, y) {
  for (let dy = -3; dy <= 3; ++dy) {
    for (let dx = -3; dx <= 3; ++dx) {
      const px = Math.round(x) + dx, py = Math.round(y) + dy;
      if (px < 0 || py < 0 || px >= png.width || py >= png.height) continue;
      const i = (py * png.width + px) * 4;
      const [r, g, b] = png.pixels.subarray(i, i + 3);
      if (Math.max(r, g, b) - Math.min(r, g, b) > 40) return true;
    }
  }
  return false;
}

test('a screenshot shows a body wherever the culling query says one is in view', async () => {
  await page.evaluate(() => { window.demo.paused = true; });
  const canvas = await page.$('canvas');
  // The scene's camera, then turned so that part of the scene leaves the view.
  const views = [null, [140, -10], [60, -25]];
  let culledSeen = 0;
  for (const [n, v] of views.entries()) {
    if (v) await page.evaluate(([yaw, pitch]) => window.demo.lookFrom([-30, 60, -90], yaw, pitch), v);
    await waitFrames(2);
    const png = decodePng(await canvas.screenshot({ type: 'png' }));
    writeFileSync(join(shots, `view${n}.png`), await canvas.screenshot({ type: 'png' }));
    assert.equal(png.width, 640);
    assert.equal(png.height, 480);
    const bodies = await page.evaluate(() => {
      const { tb } = window.demo;
      const { eye, yaw, pitch } = window.demo.camera();
      const out = [];
      for (let id = 0; id < tb.bodyCount(); ++id) {
        const { position } = tb.state(id);
        const p = [position.x, position.y, position.z];
        out.push({ id, culled: tb.isCulled(id, eye, yaw, pitch), screen: window.demo.project(p) });
      }
      return out;
    });
    let shown = 0;
    for (const { id, culled, screen } of bodies) {
      const inside = screen && screen[0] >= 0 && screen[0] < 640 && screen[1] >= 0 && screen[1] < 480;
      if (culled) {
        culledSeen += 1;
        assert.ok(!inside, `view ${n}: body ${id} is culled but its centre is on screen at ${screen}`);
      } else if (inside) {
        shown += 1;
        assert.ok(bodyPixelNear(png, screen[0], screen[1]), `view ${n}: body ${id} in view, nothing drawn at ${screen}`);
      }
    }
    if (n === 0) assert.equal(shown, 20, 'the scene camera sees every body');
  }
  assert.ok(culledSeen > 0, 'the turned views leave some bodies out');
  await page.evaluate(() => { window.demo.lookFrom(); window.demo.paused = false; });
  assert.deepEqual(problems, []);
});

test('a scripted drag picks the box, carries it, the keys tilt it and letting go drops it', async () => {
  await waitFrames(2);
  const canvas = await page.$('canvas');
  const rect = await canvas.boundingBox();
  const box = await page.evaluate(() => window.demo.named.box);
  const before = await page.evaluate((id) => window.demo.tb.state(id), box);
  const screen = await page.evaluate((p) => window.demo.project([p.x, p.y, p.z]), before.position);
  const start = [rect.x + screen[0], rect.y + screen[1]];
  await page.mouse.move(start[0], start[1]);
  await page.mouse.down();
  await page.waitForFunction((id) => window.demo.tb.hand().id === id, { timeout: 10000 }, box).catch(async (e) => {
    const state = await page.evaluate(() => ({ hand: window.demo.tb.hand(), camera: window.demo.camera(), steps: window.demo.steps }));
    throw new Error(`the box was not picked at ${screen}: ${JSON.stringify(state)}`);
  });
  for (let i = 1; i <= 30; ++i) {
    await page.mouse.move(start[0] + i * 5, start[1] - i * 4);
    await waitFrames(1);
  }
  await waitSteps((await steps()) + 30);
  const carried = await page.evaluate((id) => window.demo.tb.state(id), box);
  assert.equal(await page.evaluate(() => window.demo.tb.hand().id), box, 'still held');
  const moved = Math.hypot(carried.position.x - before.position.x, carried.position.z - before.position.z);
  assert.ok(moved > 20, `carried ${moved} along the floor`);
  assert.ok(carried.position.y > before.position.y + 10, `lifted to ${carried.position.y}`);

  await page.keyboard.down('z');
  await waitSteps((await steps()) + 20);
  await page.keyboard.up('z');
  const tilted = await page.evaluate((id) => window.demo.tb.state(id), box);
  const turn = Math.hypot(tilted.up.x - carried.up.x, tilted.up.y - carried.up.y, tilted.up.z - carried.up.z);
  assert.ok(turn > 0.3, `the key tilted the box's up axis by ${turn}`);

  await page.mouse.up();
  await page.waitForFunction(() => window.demo.tb.hand().id === -1, { timeout: 10000 });
  await waitSteps((await steps()) + 150);
  const dropped = await page.evaluate((id) => window.demo.tb.state(id), box);
  assert.ok(dropped.position.y < carried.position.y - 5, `fell to ${dropped.position.y}`);
  writeFileSync(join(shots, 'after-drag.png'), await canvas.screenshot({ type: 'png' }));
  assert.deepEqual(problems, []);
});
