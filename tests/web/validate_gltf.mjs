// Runs the Khronos glTF validator on scenevu's exports and fails when any
// reports an error or a warning. Every message is printed (infos and hints
// too) with the file it belongs to.
//
//   node validate_gltf.mjs SCENEVU WORK_DIR A.scn [B.scn ...]   export, then validate
//   node validate_gltf.mjs --files A.glb [B.glb ...]            validate files as they are
//
// Exit status 0 when all are clean, 1 when one is not, 77 (skipped) when the
// npm packages are missing.

import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
if (!existsSync(join(here, 'node_modules', 'gltf-validator'))) {
  console.log('skipped: needs tests/web/node_modules (npm ci)');
  process.exit(77);
}
const validator = createRequire(import.meta.url)('gltf-validator');

const args = process.argv.slice(2);
let models = [];
if (args[0] === '--files') {
  models = args.slice(1);
} else {
  const [scenevu, work, ...scenes] = args;
  mkdirSync(work, { recursive: true });
  for (const [n, scene] of scenes.entries()) {
    // Golden scenes share names (data.scn): number the models.
    const model = join(work, `${n}-${basename(dirname(dirname(scene)))}-${basename(scene, '.scn')}.glb`);
    execFileSync(scenevu, ['--gltf', model, scene], { stdio: ['ignore', 'ignore', 'inherit'] });
    models.push(model);
  }
}

let failed = models.length === 0;
for (const path of models) {
  const report = await validator.validateBytes(new Uint8Array(readFileSync(path)), { maxIssues: 0, format: 'glb' });
  const { numErrors, numWarnings, numInfos, numHints, messages } = report.issues;
  const { drawCallCount, totalTriangleCount } = report.info;
  console.log(`${path}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos, ${numHints} hints ` +
              `(${drawCallCount} draw calls, ${totalTriangleCount} triangles)`);
  for (const m of messages.slice(0, 20)) console.log(`  [${m.severity}] ${m.code} ${m.pointer ?? ''}: ${m.message}`);
  if (numErrors > 0 || numWarnings > 0) failed = true;
}
process.exit(failed ? 1 : 0);
