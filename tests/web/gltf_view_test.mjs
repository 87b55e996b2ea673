// Draws scenevu's glTF exports with three.js (GLTFLoader) in headless
// Chromium from the file's camera and compares the picture with scenevu's
// own PNG of the same scene and view: at probe points (each colour channel
// within kProbeTolerance) and over the whole picture (at most kMaxDiffering
// of the pixels off by more than 48 in a channel: edges and the one-pixel
// lines of the model differ).
//
//   node gltf_view_test.mjs SCENEVU SCENE_DIR WORK_DIR [--keep]
//
// Exit status 0 when every case matches, 1 when one does not, 77 (skipped)
// when the npm packages or Chromium are missing.

import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [scenevu, sceneDir, workDir, fineDir] = process.argv.slice(2).filter(a => a !== '--keep');
const keep = process.argv.includes('--keep');
const kProbeTolerance = 10;
const kMaxDiffering = 0.05;
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const threeDir = join(here, 'node_modules', 'three');
if (!existsSync(threeDir) || !existsSync(chromium)) {
  console.log('skipped: needs tests/web/node_modules (npm ci) and Chromium');
  process.exit(77);
}
const { launch } = await import('./browser.mjs');

const W = 480, H = 384;
// Probe points in pixels of the W x H picture, chosen inside flat regions.
const cases = [
  { scene: 'surface.scn', view: null, probes: [
    { what: 'surface top (the peak)', x: 253, y: 122 },
    { what: 'surface top (a side)', x: 200, y: 220 },
    { what: 'axis box (the back edge)', x: 230, y: 70 },
    { what: 'background', x: 20, y: 370 } ] },
  { scene: 'surface.scn', view: '30,-25', probes: [
    { what: 'underside', x: 240, y: 200 } ] },
  { scene: 'bars.scn', view: null, probes: [
    { what: 'a bar top (lit)', x: 262, y: 104 },
    { what: 'a bar side (lit)', x: 255, y: 300 } ] },
  // A grid fine enough to be carried as its lattice (fine_grid.mjs): its
  // colours without the mesh, then with the mesh (left out of the model as
  // a tint) and its colour bar and title as the legend.
  { scene: 'smooth.scn', dir: fineDir, view: null, probes: [
    { what: 'the peak (lattice colours)', x: 240, y: 110 },
    { what: 'the floor (lattice colours)', x: 170, y: 270 } ] },
  { scene: 'smooth.scn', dir: fineDir, view: '30,-25', probes: [
    { what: 'the underside (lattice)', x: 300, y: 270 } ] },
  { scene: 'fine.scn', dir: fineDir, view: null, probes: [
    { what: 'the colour bar (legend)', x: 424, y: 120 },
    { what: 'the colour bar (legend)', x: 424, y: 235 } ] },
  { scene: 'pillars.scn', view: null, probes: [
    { what: 'a pillar side (lit)', x: 262, y: 140 },
    { what: 'a pillar side (lit)', x: 255, y: 330 } ] },
];

const page = `<!doctype html><html><head><style>body{margin:0;background:#000}</style>
<script type="importmap">{"imports":{"three":"/three/build/three.module.js","three/addons/":"/three/examples/jsm/"}}</script>
</head><body><script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
async function pixels(source, w, h) {
  const c = document.createElement('canvas');
  c.width = w; c.height = h;
  const g = c.getContext('2d', { willReadFrequently: true });
  g.drawImage(source, 0, 0);
  return Array.from(g.getImageData(0, 0, w, h).data);
}
window.drawModel = async (model, reference, w, h, bg) => {
  const gltf = await new GLTFLoader().loadAsync(model);
  const camera = gltf.cameras[0];
  camera.aspect = w / h;
  camera.updateProjectionMatrix();
  const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  renderer.setSize(w, h);
  document.body.appendChild(renderer.domElement);
  const scene = new THREE.Scene();
  scene.background = new THREE.Color().setRGB(bg[0], bg[1], bg[2], THREE.SRGBColorSpace);
  scene.add(gltf.scene);
  renderer.render(scene, camera);
  await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
  const drawn = await pixels(renderer.domElement, w, h);
  const img = new Image();
  img.src = reference;
  await img.decode();
  const want = await pixels(img, w, h);
  renderer.domElement.remove();
  renderer.dispose();
  return { drawn, want };
};
window.ready = true;
</script></body></html>`;

const files = new Map();
const server = createServer((req, res) => {
  const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  let body = null, type = 'application/octet-stream';
  if (url === '/') { body = page; type = 'text/html'; }
  else if (url === '/favicon.ico') { res.writeHead(204); res.end(); return; }
  else if (url.startsWith('/three/') && !url.includes('..')) {
    const p = join(threeDir, url.slice(7));
    if (existsSync(p)) { body = readFileSync(p); type = 'text/javascript'; }
  } else if (files.has(url)) { body = readFileSync(files.get(url)); type = url.endsWith('.png') ? 'image/png' : 'model/gltf-binary'; }
  res.writeHead(body ? 200 : 404, { 'Content-Type': type });
  res.end(body ?? '');
});
await new Promise(r => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await launch();
let failed = false;
try {
  const tab = await browser.newPage();
  await tab.setRequestInterception(true);
  tab.on('request', r => (r.url().startsWith(origin) || r.url().startsWith('data:') || r.url().startsWith('blob:'))
    ? r.continue() : (console.log(`refused outside request ${r.url()}`), failed = true, r.abort()));
  tab.on('console', m => { if (m.type() === 'error') console.log('page:', m.text()); });
  await tab.goto(origin + '/');
  await tab.waitForFunction('window.ready === true');
  mkdirSync(workDir, { recursive: true });
  for (const [n, c] of cases.entries()) {
    const png = join(workDir, `view${n}.png`), glb = join(workDir, `view${n}.glb`);
    // An unlit model is compared with scenevu's unshaded picture.
    const args = ['--flat', '--size', `${W}x${H}`, '--png', png, '--gltf', glb];
    if (c.view) args.push('--view', c.view);
    execFileSync(scenevu, [...args, join(c.dir ?? sceneDir, c.scene)], { stdio: 'pipe' });
    files.set(`/m${n}.glb`, glb);
    files.set(`/r${n}.png`, png);
    const bg = (readFileSync(join(c.dir ?? sceneDir, c.scene), 'utf8').match(/<bgcolor r="([^"]*)" g="([^"]*)" b="([^"]*)"/) || [0, 0, 0, 0])
      .slice(1, 4).map(Number);
    const { drawn, want } = await tab.evaluate((m, r, w, h, b) => window.drawModel(m, r, w, h, b),
                                               `/m${n}.glb`, `/r${n}.png`, W, H, bg);
    const at = (p, x, y) => [0, 1, 2].map(k => p[(y * W + x) * 4 + k]);
    const name = `${c.scene}${c.view ? ' --view ' + c.view : ''}`;
    for (const p of c.probes) {
      const a = at(drawn, p.x, p.y), b = at(want, p.x, p.y);
      const ok = a.every((v, k) => Math.abs(v - b[k]) <= kProbeTolerance);
      console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}: ${p.what} at (${p.x}, ${p.y}): three.js ${a}, scenevu ${b}`);
      if (!ok) failed = true;
    }
    let differing = 0;
    for (let i = 0; i < W * H; ++i)
      if ([0, 1, 2].some(k => Math.abs(drawn[i * 4 + k] - want[i * 4 + k]) > 48)) ++differing;
    const share = differing / (W * H);
    const ok = share <= kMaxDiffering;
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}: ${(100 * share).toFixed(2)}% of the pixels differ by more than 48`);
    if (!ok) failed = true;
    if (keep) {
      // The three.js picture as a PPM beside scenevu's PNG, to look at.
      const ppm = Buffer.alloc(W * H * 3);
      for (let i = 0; i < W * H; ++i) for (let k = 0; k < 3; ++k) ppm[i * 3 + k] = drawn[i * 4 + k];
      writeFileSync(join(workDir, `view${n}-three.ppm`), Buffer.concat([Buffer.from(`P6 ${W} ${H} 255\n`), ppm]));
    }
  }
} finally {
  await browser.close();
  server.close();
}
process.exit(failed ? 1 : 0);
