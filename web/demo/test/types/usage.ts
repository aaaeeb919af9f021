// Compiled (not run) by types.test.js: the package's declarations accept
// the documented uses and reject wrong ones.
import loadTumbrel, { HandMode, BodyFlag, VERTEX_FLOATS, libraryDegrees, Tumbrel, BodyState } from 'tumbrel';

async function use(): Promise<number> {
  const tb: Tumbrel = await loadTumbrel({ wasmUrl: new URL('https://example.invalid/tumbrel.wasm') });
  const ids: number[] = tb.addModel('Metasequoia Document', [0, 10, 0], { y: 45 });
  tb.addModel(new ArrayBuffer(4), { x: 1, y: 2, z: 3 }, [0, 0, 0], { joints: new Uint8Array(8) });
  tb.addModelFile('cube10.mqo');
  await tb.addModelUrl('/models/chain.mqo', [0, 0, 0], [0, 0, 0], { joints: true });
  tb.step();
  tb.step(10);
  const s: BodyState = tb.state(ids[0]);
  const v: Float32Array = tb.vertices(ids[0]);
  tb.setHand({ origin: [0, 10, 0], yaw: libraryDegrees(Math.PI / 2), mode: HandMode.Pick, signKeep: 1 });
  tb.setFlag(0, 11 | BodyFlag.Delete);
  tb.deleteMarked();
  tb.setThreadCount(2);
  const saved: Uint8Array = tb.saveState();
  const code: number = tb.loadState(saved) + tb.loadState(saved.buffer);
  const hash: bigint = tb.stateHash();
  // @ts-expect-error: a state is bytes, not text
  tb.loadState('state');
  const culled: boolean = tb.isCulled(0, s.position, 90, -10);
  // @ts-expect-error: a vector needs three numbers
  tb.addVelocity(0, [1, 2]);
  // @ts-expect-error: setHand takes its settings as one object
  tb.setHand([0, 0, 0], 90);
  return v.length / VERTEX_FLOATS + tb.hand().id + (culled ? 1 : 0) + tb.threadCount() + code +
    Number(hash & 1n);
}

export default use;
