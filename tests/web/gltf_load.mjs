// Times three.js (GLTFLoader) in headless Chromium on a scenevu model:
//   node gltf_load.mjs MODEL.glb [WIDTH HEIGHT]
// prints the seconds from the request of the file to the loaded scene, and
// from there to its first picture drawn from the file's camera (software
// WebGL), with the scene's vertex, triangle and line counts.
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [model, width = '1000', height = '800'] = process.argv.slice(2);
const threeDir = join(here, 'node_modules', 'three');
const page = `<!doctype html><html><head>
<script type="importmap">{"imports":{"three":"/three/build/three.module.js","three/addons/":"/three/examples/jsm/"}}</script>
</head><body><script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
window.timeModel = async (w, h) => {
  const t0 = performance.now();
  const gltf = await new GLTFLoader().loadAsync('/model.glb');
  const t1 = performance.now();
  const camera = gltf.cameras[0];
  camera.aspect = w / h;
  camera.updateProjectionMatrix();
  const renderer = new THREE.WebGLRenderer({ antialias: true });
  renderer.setSize(w, h);
  document.body.appendChild(renderer.domElement);
  const scene = new THREE.Scene();
  scene.add(gltf.scene);
  renderer.render(scene, camera);
  renderer.getContext().finish();
  const t2 = performance.now();
  let vertices = 0, triangles = 0, lines = 0;
  gltf.scene.traverse(o => {
    if (!o.geometry) return;
    const n = o.geometry.index ? o.geometry.index.count : o.geometry.attributes.position.count;
    vertices += o.geometry.attributes.position.count;
    if (o.isMesh) triangles += n / 3; else if (o.isLineSegments) lines += n / 2;
  });
  return { load: (t1 - t0) / 1000, render: (t2 - t1) / 1000, vertices, triangles, lines };
};
window.ready = true;
</script></body></html>`;
const server = createServer((req, res) => {
  const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  let body = null;
  let type = 'text/javascript';
  if (url === '/') { body = page; type = 'text/html'; }
  else if (url === '/model.glb') { body = readFileSync(model); type = 'model/gltf-binary'; }
  else if (url.startsWith('/three/') && !url.includes('..') && existsSync(join(threeDir, url.slice(7))))
    body = readFileSync(join(threeDir, url.slice(7)));
  res.writeHead(body ? 200 : 404, { 'Content-Type': type });
  res.end(body ?? '');
});
await new Promise(r => server.listen(0, '127.0.0.1', r));
const browser = await launch();
try {
  const tab = await browser.newPage();
  tab.on('console', m => { if (m.type() === 'error') console.log('page:', m.text()); });
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction('window.ready === true');
  const t = await tab.evaluate((w, h) => window.timeModel(w, h), Number(width), Number(height));
  console.log(`three.js load: ${t.load.toFixed(2)} s, first picture ${t.render.toFixed(2)} s later ` +
              `(${t.vertices} vertices, ${Math.round(t.triangles)} triangles, ${Math.round(t.lines)} lines)`);
} finally {
  await browser.close();
  server.close();
}
