// Times satellite.js's WebAssembly bulk propagator (single-thread runtime) on a
// whole catalogue: every object's element set read and its model started
// (twoline2satrec), then 1440 one-minute steps of SGP4 (EciBaseCalculator),
// the same work as BM_Sgp4BatchWholeCatalogueOneDayOfMinutes of
// bench/sgp4_bench.cpp. The objects go through in chunks of 512 so that the
// output buffer stays small. The bulk propagator takes dates common to all
// objects, not minutes since each epoch: every model's epoch date is set to one
// common date after it is started (the model's own epoch enters only its
// start), so that the dates are minutes 0 to 1439 after every epoch, as in the
// other benchmark (propagating old element sets days from their epochs would
// lengthen the deep-space resonance integration).
// Usage: node catalogue_day_bulk.mjs CATALOGUE [ROUNDS]
// Prints one JSON line with the best CPU seconds per propagation of the rounds.
import { readFileSync } from 'node:fs';
import { twoline2satrec, BulkPropagator, EciBaseCalculator, createSingleThreadRuntime } from 'satellite.js';

const file = process.argv[2];
const rounds = Number(process.argv[3] ?? 3);
const lines = readFileSync(file, 'utf8').split(/\r?\n/);
const sets = [];
for (let k = 0; k + 2 < lines.length; k += 3) sets.push([lines[k + 1], lines[k + 2]]);

const chunk = 512;
const runtime = await createSingleThreadRuntime();
const propagator = new BulkPropagator({
  runtime, calculators: [new EciBaseCalculator()], satRecsCount: chunk, datesCount: 1440,
});
const commonEpochJd = 2461000.5;  // 2025-11-21 00:00 UTC
const commonEpochMs = (commonEpochJd - 2440587.5) * 86400000;
const dates = [];
for (let minute = 0; minute < 1440; ++minute) dates.push(new Date(commonEpochMs + minute * 60000));
propagator.setDates(dates);

let best = Infinity;
let propagations = 0;
let sink = 0;
for (let round = 0; round < rounds; ++round) {
  const start = process.cpuUsage();
  let n = 0;
  for (let first = 0; first < sets.length; first += chunk) {
    const satrecs = [];
    for (const [line1, line2] of sets.slice(first, first + chunk)) {
      const satrec = twoline2satrec(line1, line2);
      if (satrec.error) continue;
      satrec.jdsatepoch = commonEpochJd;
      satrecs.push(satrec);
    }
    propagator.setSatRecs(satrecs);
    propagator.run();
    const raw = propagator.getRawOutput();
    sink += raw.eci.position[0];
    n += satrecs.length * dates.length;
  }
  const used = process.cpuUsage(start);
  best = Math.min(best, (used.user + used.system) / 1e6 / n);
  propagations = n;
}
propagator.dispose();
runtime.dispose?.();
console.log(JSON.stringify({ objects: sets.length, propagations, secondsPerPropagation: best,
                             propagationsPerSecond: 1 / best, checksum: sink }));
