// The pile in Rapier (@dimforge/rapier3d-compat, Rust compiled to
// WebAssembly), set up as bench/pile sets up Bullet: box colliders of the
// cube's side on a static box ground whose top face is the floor, the
// same lengths, gravity 360 units/s^2, one fixed step of 1/60 s per call,
// mass 1 per cube, friction 0.5, no restitution; everything else at
// Rapier's defaults, sleeping included. `lengthUnit` is Rapier's own
// scale for its tolerances and sleep thresholds (1 by default, as if the
// units were metres); the `rapier-scaled` engine sets it to the cube's
// side, as Rapier advises for scenes not in metres.
import RAPIER from '@dimforge/rapier3d-compat';

import { FLOOR_TOP, GRAVITY, GROUND_HALF_WIDTH, STEP_SECONDS, Tally, pileCentres } from './scene.js';
import { summarise, timeEachStep } from './timing.js';

let ready = null;

export async function openRapier() {
  if (!ready) ready = RAPIER.init();
  await ready;
  return RAPIER.version();
}

export function runRapier(n, side, steps, lengthUnit = 1) {
  const world = new RAPIER.World({ x: 0, y: -GRAVITY, z: 0 });
  try {
    world.timestep = STEP_SECONDS;
    world.lengthUnit = lengthUnit;

    const groundHalf = 50;
    const ground = world.createRigidBody(RAPIER.RigidBodyDesc.fixed().setTranslation(0, FLOOR_TOP - groundHalf, 0));
    world.createCollider(
      RAPIER.ColliderDesc.cuboid(GROUND_HALF_WIDTH, groundHalf, GROUND_HALF_WIDTH).setFriction(0.5).setRestitution(0),
      ground);

    const half = 0.5 * side;
    const cubes = [];
    for (const [x, y, z] of pileCentres(n, side)) {
      const body = world.createRigidBody(RAPIER.RigidBodyDesc.dynamic().setTranslation(x, y, z));
      world.createCollider(
        RAPIER.ColliderDesc.cuboid(half, half, half).setMass(1).setFriction(0.5).setRestitution(0), body);
      cubes.push(body);
    }

    const stepMs = timeEachStep(steps, () => world.step());
    const tally = new Tally();
    for (const body of cubes) {
      const p = body.translation();
      tally.add(p.x, p.y, p.z, body.isSleeping());
    }
    return { ran: true, stepMs, stats: summarise(stepMs), tally };
  } finally {
    world.free();
  }
}
