// The game-scale pile of bench/pile under node, in Tumbrel's WebAssembly
// build and in Rapier's, in the same run: every step's time, per engine
// the mean, p50, p95, p99, max and the mean of the first 100 steps, the
// sanity columns after the run, and for Tumbrel the hash of the final
// state, which equals bench_pile's for the same scene (the same work).
//
//   node wasm_pile.js [--sides=20] [--n=1000,2000] [--steps=600]
//                     [--engines=tumbrel,rapier,rapier-scaled] [--warmup=1]
//                     [--label=TEXT] [--csv=FILE | --no-csv] [--quick]
//
// --sides=2,20 adds the stress pile (cubes of side 2). --quick is --n=125
// --steps=100. --warmup=0 leaves out the small untimed pile each engine
// steps first (so the timed runs do not pay for the WebAssembly tiers'
// compilation). rapier-scaled is Rapier with its length unit set to the
// cube's side.
import { appendFileSync, existsSync, statSync } from 'node:fs';
import { cpus } from 'node:os';
import { fileURLToPath } from 'node:url';

import { openRapier, runRapier } from './rapier_pile.js';
import { cubeModel, openTumbrel, runTumbrel } from './tumbrel_pile.js';

const ENGINES = ['tumbrel', 'rapier', 'rapier-scaled'];
const TITLES = { tumbrel: 'Tumbrel wasm', rapier: 'Rapier wasm', 'rapier-scaled': 'Rapier wasm, unit = side' };

function parseCounts(text) {
  const parts = text.split(',').filter((s) => s !== '');
  const counts = parts.map((s) => (/^[0-9]+$/.test(s) ? Number(s) : NaN));
  return counts.length > 0 && counts.every((c) => c > 0 && c <= 1000000) ? counts : null;
}

function parse(argv) {
  const o = {
    sides: [20],
    counts: [1000, 2000],
    steps: 600,
    engines: [...ENGINES.slice(0, 2)],
    warmup: 1,
    label: '',
    csv: fileURLToPath(new URL('../results/wasm_pile.csv', import.meta.url)),
  };
  for (let i = 0; i < argv.length; ++i) {
    let arg = argv[i];
    // --key value is taken as --key=value.
    if (!arg.includes('=') && !['--no-csv', '--quick'].includes(arg) && i + 1 < argv.length) arg = `${arg}=${argv[++i]}`;
    const eq = arg.indexOf('=');
    const key = eq < 0 ? arg : arg.slice(0, eq);
    const value = eq < 0 ? '' : arg.slice(eq + 1);
    let ok = true;
    if (key === '--sides') {
      o.sides = parseCounts(value);
      ok = o.sides !== null;
    } else if (key === '--n') {
      o.counts = parseCounts(value);
      ok = o.counts !== null;
    } else if (key === '--steps') {
      const s = parseCounts(value);
      ok = s !== null && s.length === 1;
      if (ok) o.steps = s[0];
    } else if (key === '--engines') {
      o.engines = value.split(',').filter((s) => s !== '');
      ok = o.engines.length > 0 && o.engines.every((e) => ENGINES.includes(e));
    } else if (key === '--warmup') {
      ok = value === '0' || value === '1';
      o.warmup = Number(value);
    } else if (key === '--label') {
      o.label = value;
    } else if (key === '--csv') {
      o.csv = value;
      ok = value !== '';
    } else if (key === '--no-csv') {
      o.csv = '';
    } else if (key === '--quick') {
      o.counts = [125];
      o.steps = 100;
    } else {
      ok = false;
    }
    if (!ok) throw new Error(`bad argument ${argv[i]}`);
  }
  return o;
}

function run(engine, tumbrel, n, side, steps) {
  if (engine === 'tumbrel') return runTumbrel(tumbrel, n, side, steps);
  return runRapier(n, side, steps, engine === 'rapier-scaled' ? side : 1);
}

const fixed = (v, digits) => v.toFixed(digits);
const ratio = (a, b) => (b > 0 ? fixed(a / b, 2) : '-');

function printTable(rows, side, steps) {
  console.log(`\nPile of cubes of side ${side}, ${steps} steps from the drop, ms per step\n`);
  console.log('| N | engine | mean | p50 | p95 | p99 | max | first 100 | mean/Rapier | p99/Rapier '
    + '| mean height | resting | below floor | non-finite |');
  console.log('|---|---|---|---|---|---|---|---|---|---|---|---|---|---|');
  for (const r of rows.filter((row) => row.side === side)) {
    if (!r.result.ran) {
      console.log(`| ${r.n} | ${TITLES[r.engine]} | not run: ${r.result.why} |`);
      continue;
    }
    const peer = rows.find((b) => b.side === side && b.n === r.n && b.engine === 'rapier' && b.result.ran);
    const s = r.result.stats;
    const t = r.result.tally;
    console.log(`| ${r.n} | ${TITLES[r.engine]} | ${fixed(s.mean, 2)} | ${fixed(s.p50, 2)} | ${fixed(s.p95, 2)} `
      + `| ${fixed(s.p99, 2)} | ${fixed(s.max, 2)} | ${fixed(s.first100, 2)} `
      + `| ${peer ? ratio(s.mean, peer.result.stats.mean) : '-'} | ${peer ? ratio(s.p99, peer.result.stats.p99) : '-'} `
      + `| ${fixed(t.meanHeight, 1)} | ${t.resting} | ${t.belowFloor} | ${t.nonFinite} |`);
  }
}

function appendCsv(file, o, rows, rapierVersion) {
  const header = 'date,label,node,rapier,cores,scene,side,engine,n,steps,mean_ms,p50_ms,p95_ms,p99_ms,max_ms,'
    + 'first100_ms,mean_height,bodies,resting,below_floor,non_finite,state_hash\n';
  const date = new Date().toISOString().replace(/\.\d+Z$/, 'Z');
  let text = existsSync(file) && statSync(file).size > 0 ? '' : header;
  for (const r of rows) {
    if (!r.result.ran) continue;
    const s = r.result.stats;
    const t = r.result.tally;
    text += [date, o.label.replaceAll(',', ' '), process.version, rapierVersion, cpus().length, 'pile', r.side,
      r.engine, r.n, r.steps, fixed(s.mean, 3), fixed(s.p50, 3), fixed(s.p95, 3), fixed(s.p99, 3), fixed(s.max, 3),
      fixed(s.first100, 3), fixed(t.meanHeight, 2), t.bodies, t.resting, t.belowFloor, t.nonFinite,
      r.result.stateHash ?? ''].join(',') + '\n';
  }
  appendFileSync(file, text);
}

async function main() {
  let o;
  try {
    o = parse(process.argv.slice(2));
  } catch (e) {
    console.error(`wasm_pile: ${e.message}`);
    return 2;
  }
  for (const side of o.sides) {
    if (!existsSync(cubeModel(side))) {
      console.error(`wasm_pile: no cube model of side ${side} (${cubeModel(side)})`);
      return 2;
    }
  }
  const tumbrel = o.engines.includes('tumbrel') ? await openTumbrel() : null;
  const rapierVersion = o.engines.some((e) => e.startsWith('rapier')) ? await openRapier() : '';
  if (o.warmup) {
    for (const engine of o.engines) run(engine, tumbrel, 125, o.sides[0], 100);
  }

  const rows = [];
  for (const side of o.sides) {
    for (const n of o.counts) {
      for (const engine of o.engines) {
        console.error(`pile: ${engine}, side ${side}, ${n} bodies, ${o.steps} steps ...`);
        rows.push({ side, n, engine, steps: o.steps, result: run(engine, tumbrel, n, side, o.steps) });
      }
    }
  }

  const cpu = cpus();
  console.log(`wasm_pile, node ${process.version}${rapierVersion ? `, Rapier ${rapierVersion}` : ''}, `
    + `${cpu.length} cores (${cpu[0]?.model ?? 'unknown'}), single thread${o.label ? `, ${o.label}` : ''}`);
  for (const side of o.sides) printTable(rows, side, o.steps);
  if (tumbrel) {
    console.log("\nTumbrel's state after each run (bench_pile's hash; equal hashes: the same results):");
    for (const r of rows) {
      if (r.engine === 'tumbrel' && r.result.ran) {
        console.log(`  pile side ${r.side} N=${r.n} drop: ${r.result.stateHash} (TBX_StateHash ${r.result.worldHash})`);
      }
    }
  }
  if (o.csv) {
    try {
      appendCsv(o.csv, o, rows, rapierVersion);
    } catch (e) {
      console.error(`wasm_pile: cannot write ${o.csv}: ${e.message}`);
      return 1;
    }
    console.log(`\nAppended to ${o.csv}`);
  }
  return 0;
}

process.exitCode = await main();
