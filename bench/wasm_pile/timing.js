// Every step's time and the figures over them, as bench_pile takes them.
import { performance } from 'node:perf_hooks';

// Times `steps` calls of stepOnce, one by one, in milliseconds.
export function timeEachStep(steps, stepOnce) {
  const stepMs = new Float64Array(steps);
  for (let s = 0; s < steps; ++s) {
    const start = performance.now();
    stepOnce();
    stepMs[s] = performance.now() - start;
  }
  return stepMs;
}

// Mean, nearest-rank p50/p95/p99 (the smallest time with at least q of
// the steps at or below it), max and the mean of the first 100 steps.
export function summarise(stepMs) {
  const n = stepMs.length;
  if (n === 0) return { mean: 0, p50: 0, p95: 0, p99: 0, max: 0, first100: 0 };
  const first = Math.min(100, n);
  let sum = 0;
  let firstSum = 0;
  for (let i = 0; i < n; ++i) {
    sum += stepMs[i];
    if (i < first) firstSum += stepMs[i];
  }
  const sorted = Float64Array.from(stepMs).sort();
  const rank = (q) => {
    const i = Math.ceil(q * n);
    return sorted[i === 0 ? 0 : i - 1];
  };
  return {
    mean: sum / n,
    p50: rank(0.5),
    p95: rank(0.95),
    p99: rank(0.99),
    max: sorted[n - 1],
    first100: firstSum / first,
  };
}
