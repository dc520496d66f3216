// Times satellite.js on a whole catalogue: every object's element set read and
// its model started (twoline2satrec), then 1440 one-minute steps (sgp4), the
// same work as BM_Sgp4WholeCatalogueOneDayOfMinutes of bench/sgp4_bench.cpp.
// Usage: node catalogue_day.mjs CATALOGUE [ROUNDS]
// Prints one JSON line with the best CPU seconds per propagation of the rounds.
import { readFileSync } from 'node:fs';
import { twoline2satrec, sgp4 } from 'satellite.js';

const file = process.argv[2];
const rounds = Number(process.argv[3] ?? 3);
const lines = readFileSync(file, 'utf8').split(/\r?\n/);
const sets = [];
for (let k = 0; k + 2 < lines.length; k += 3) sets.push([lines[k + 1], lines[k + 2]]);

let best = Infinity;
let propagations = 0;
let sink = 0;
for (let round = 0; round < rounds; ++round) {
  const start = process.cpuUsage();
  let n = 0;
  for (const [line1, line2] of sets) {
    const satrec = twoline2satrec(line1, line2);
    if (satrec.error) continue;
    for (let minute = 0; minute < 1440; ++minute) {
      const pv = sgp4(satrec, minute);
      if (pv && pv.position) sink += pv.position.x;
      ++n;
    }
  }
  const used = process.cpuUsage(start);
  best = Math.min(best, (used.user + used.system) / 1e6 / n);
  propagations = n;
}
console.log(JSON.stringify({ objects: sets.length, propagations, secondsPerPropagation: best,
                             propagationsPerSecond: 1 / best, checksum: sink }));
