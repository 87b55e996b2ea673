// Writes fine.scn and smooth.scn into OUT_DIR: a bump of 160 rows of 150
// values, so fine that its cells are a few pixels on the picture and the
// exports carry it as a lattice, as surfgram plots it with the viridis
// colours, a colour bar and a title (fine.scn) and without its mesh
// (smooth.scn).
//
//   node fine_grid.mjs SURFGRAM OUT_DIR

import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [surfgram, out] = process.argv.slice(2);
const rows = 160, cols = 150;
const lines = ['! A bump of 160 rows of 150 values'];
for (let i = 0; i < rows; ++i) {
  const row = [];
  for (let j = 0; j < cols; ++j) {
    const x = (j - cols / 2) / 30, z = (i - rows / 2) / 30;
    row.push((10 * Math.exp(-x * x - z * z) + Math.sin(3 * x) * 0.8).toFixed(4));
  }
  lines.push(row.join(' '));
}
mkdirSync(out, { recursive: true });
for (const [name, options] of [['fine', ['-colorbar', '-title', 'Fine bump']], ['smooth', ['-surfaceplot']]]) {
  writeFileSync(join(out, `${name}.txt`), lines.join('\n') + '\n');
  execFileSync(surfgram, ['-ni', '-grid', '-colormap', 'viridis', ...options, `${name}.txt`],
               { cwd: out, stdio: ['ignore', 'ignore', 'inherit'] });
}
