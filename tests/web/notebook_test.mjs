// The example notebook, executed headless by jupyter nbconvert against the
// Python module of this build, then its saved page in headless Chromium:
// the plot's frame is sandboxed away from the notebook, draws the surface
// in its colours (viridis, probed in a picture of the frame), and nothing
// the page holds makes a request.
//   node notebook_test.mjs JUPYTER NOTEBOOK MODULE_DIR WORK_DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { browserOrSkip } from './browser_or_skip.mjs';

const [jupyter, notebook, moduleDir, work] = process.argv.slice(2).map((p, k) => (k === 0 ? p : path.resolve(p)));
const browserModule = await browserOrSkip();
const { launch, openPage, measurePictures } = browserModule;

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) ++failures;
}

// The template's script tags name copies of require.js and MathJax on the
// disk; empty data: URLs stand in for them, so that the page as a whole
// asks for nothing.
execFileSync(
  jupyter,
  ['nbconvert', '--to', 'html', '--execute', '--output-dir', work, '--HTMLExporter.require_js_url=data:,',
   '--HTMLExporter.mathjax_url=data:,', notebook],
  { cwd: work, env: { ...process.env, PYTHONPATH: moduleDir, PYTHONDONTWRITEBYTECODE: '1' }, stdio: 'inherit' },
);
const saved = path.join(work, path.basename(notebook, '.ipynb') + '.html');
const text = fs.readFileSync(saved, 'utf8');
check(/<iframe sandbox="allow-scripts" [^>]*srcdoc="&lt;!DOCTYPE html&gt;/.test(text), 'the plot is a sandboxed frame of its own page');
check(!/allow-same-origin/.test(text), 'the frame is not of the notebook\'s origin');

const browser = await launch();
try {
  const view = await openPage(browser, saved, 1200, 1200);
  // Requests from the frame are checked as the page's are; the frame's own
  // document is about:srcdoc.
  const { page, problems } = view;
  const frameHandle = await page.waitForSelector('iframe[srcdoc]');
  await frameHandle.evaluate((f) => f.scrollIntoView());
  const frame = await frameHandle.contentFrame();
  await frame.waitForFunction(() => Number(document.getElementById('view')?.dataset.frames || 0) > 0, {
    timeout: 60000,
    polling: 50,
  });
  check(
    (await frame.evaluate(() => {
      try {
        return window.parent.document.title === undefined ? 'blocked' : 'reached';
      } catch {
        return 'blocked';
      }
    })) === 'blocked',
    'the frame\'s script cannot reach the notebook',
  );
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const box = await frameHandle.boundingBox();
  const shot = await page.screenshot({
    clip: { x: box.x, y: box.y, width: box.width, height: box.height },
    captureBeyondViewport: false,
  });
  fs.writeFileSync(path.join(work, 'frame.png'), shot);
  // Pixels near one of nine colours along viridis, and how many of the
  // nine the surface shows.
  const probe = await measurePictures(browser, [shot], ([p]) => {
    const viridis = [[68, 1, 84], [72, 40, 120], [62, 73, 137], [49, 104, 142], [38, 130, 142], [31, 158, 137],
                     [53, 183, 121], [109, 205, 89], [180, 222, 44]];
    const seen = new Set();
    let near = 0;
    for (let i = 0; i < p.w * p.h; ++i) {
      for (let k = 0; k < viridis.length; ++k) {
        const [r, g, b] = viridis[k];
        const d = Math.hypot(p.d[4 * i] - r, p.d[4 * i + 1] - g, p.d[4 * i + 2] - b);
        if (d < 30) {
          ++near;
          seen.add(k);
          break;
        }
      }
    }
    return { share: near / (p.w * p.h), colours: seen.size };
  });
  check(probe.share > 0.05 && probe.colours >= 6,
        `the frame draws the surface in viridis (${(100 * probe.share).toFixed(1)}% of its pixels, ${probe.colours} of 9 colours)`);
  check(problems.filter((p) => p.startsWith('request')).length === 0, 'no request left the page: ' + problems.join('; '));
} finally {
  await browser.close();
}
process.exit(failures > 0 ? 1 : 0);
