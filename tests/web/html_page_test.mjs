// The web page of scenevu --html in headless Chromium.
//
//   node html_page_test.mjs CASE SCENEVU SURFGRAM SOURCE_DIR WORK_DIR
//
// CASE is one of:
//   picture    the page shows what scenevu's PNG shows, for every kind of
//              plot (one with the script's own base64 decoder), lit and with
//              --flat, with a grid finer than the pixels, and after
//              the window is resized; the heat example's page is under 1 MB;
//              without WebGL2 the page says so
//   hands      left drag orbits as scenevu does, the wheel zooms, right
//              drag and shift + left drag pan alike, touch orbits, zooms and
//              pans, r brings back the first picture, and h lists the keys
//   injection  markup in titles, labels and the file name shows as text and
//              runs nothing
//   shaders    the page compiles scenevu's own shaders and its pictures stay
//              close to scenevu's
// Every page must load nothing from elsewhere and log no error.
//
// Pictures are compared at probe points (see compare in browser.mjs): the
// mean colour of 5 x 5 pixels every 20 pixels; a probe is off when a channel
// differs by more than kTolerance levels, and a picture matches when at
// most kMaxOffShare of its probes are off. A changed picture has more than
// kMinChangedShare of its probes off.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { browserOrSkip } from './browser_or_skip.mjs';

const kTolerance = 24;
const kMaxOffShare = 0.01;
const kMinChangedShare = 0.1;
const kMaxMeanDrift = 0.5;

const [testCase, ...paths] = process.argv.slice(2);
const [scenevu, surfgram, source, work] = paths.map((p) => path.resolve(p));
const browserModule = await browserOrSkip();
const { launch, openPage, settledPicture, compare, darkPixels } = browserModule;

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
const scenes = path.join(source, 'tests/viewer/scenes');
let failures = 0;

function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) ++failures;
}

function run(exe, args, cwd = work) {
  return execFileSync(exe, args, { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

function makePage(scene, name, flags = []) {
  const out = path.join(work, name + '.html');
  run(scenevu, [...flags, '--html', out, scene]);
  return out;
}

function makePng(scene, name, width, height, viewArg, flags = []) {
  const out = path.join(work, name + '.png');
  const args = [...flags, '--png', out, '--size', `${width}x${height}`];
  if (viewArg) args.push('--view', viewArg);
  run(scenevu, [...args, scene]);
  return fs.readFileSync(out);
}

// A plot of a matrix file by surfgram, in the work folder.
function plot(matrix, name, options) {
  fs.copyFileSync(matrix, path.join(work, name + '.txt'));
  run(surfgram, ['-ni', ...options, name + '.txt']);
  return path.join(work, name + '.scn');
}

async function expectSame(browser, a, b, what) {
  const r = await compare(browser, a, b, 20, kTolerance);
  check(!r.error && r.share <= kMaxOffShare, `${what} (${r.error || `${r.off} of ${r.probes} probes off, worst ${r.worst.toFixed(1)}`})`);
}

async function expectChanged(browser, a, b, what) {
  const r = await compare(browser, a, b, 20, kTolerance);
  check(!r.error && r.share > kMinChangedShare, `${what} (${r.error || `${r.off} of ${r.probes} probes changed`})`);
}

function expectClean(view, what) {
  check(view.problems.length === 0, `${what}: no request out, no console error` + (view.problems.length ? ': ' + view.problems.join('; ') : ''));
}

// The start view's azimuth and elevation from the scene file's camera, as
// scenevu computes them.
function startAngles(scene) {
  const text = fs.readFileSync(scene, 'utf8');
  const point = (tag) => {
    const m = text.match(new RegExp(`<${tag} x="([^"]+)" y="([^"]+)" z="([^"]+)"`));
    return m.slice(1).map(Number);
  };
  const eye = point('position');
  const at = point('pointat');
  const d = eye.map((v, i) => v - at[i]);
  const deg = (r) => (r * 180) / Math.PI;
  return { azimuth: deg(Math.atan2(d[0], d[2])), elevation: deg(Math.atan2(d[1], Math.hypot(d[0], d[2]))) };
}

async function drag(page, from, to, options = {}) {
  const { button = 'left', shift = false } = options;
  await page.mouse.move(from[0], from[1]);
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.down({ button });
  await page.mouse.move(to[0], to[1], { steps: 10 });
  await page.mouse.up({ button });
  if (shift) await page.keyboard.up('Shift');
}

// Touches through the DevTools protocol: each step is a list of points.
async function touch(page, steps) {
  const cdp = await page.createCDPSession();
  const points = (list) => list.map(([x, y], id) => ({ x, y, id }));
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points(steps[0]) });
  for (const s of steps.slice(1)) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points(s) });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

async function pressR(view) {
  await view.page.keyboard.press('r');
  return settledPicture(view);
}

// ---- Cases -------------------------------------------------------------------

async function picture(browser) {
  const cases = [
    // The same page after the window changed its shape.
    { name: 'surface', scene: path.join(scenes, 'surface.scn'), sizes: [[900, 400], [400, 640]] },
    { name: 'wireframe', scene: path.join(scenes, 'wireframe.scn'), plainScript: true },
    { name: 'bars', scene: path.join(scenes, 'bars.scn') },
    { name: 'pillars', scene: path.join(scenes, 'pillars.scn') },
    // Unlit, with --flat.
    { name: 'surface-flat', scene: path.join(scenes, 'surface.scn'), flags: ['--flat'] },
    // A wire-frame finer than the pixels: its lines fade by the dense-line
    // rule. Its lines are written in the reverse order, so that the viewer
    // does not take them for a grid's mesh, which it fades by the grid's
    // spacing.
    { name: 'dense', matrix: 240, notGrid: true },
    // Surfaces with their mesh, which the page carries as grids: one of
    // large cells, drawn in full with the mesh by the spacing rule, and one
    // finer than the pixels, drawn from a level of detail with the mesh as
    // a tint; both turned, and seen from below.
    { name: 'grid', matrix: 30, options: [], views: ['150,35', '60,-30'] },
    { name: 'grid-fine', matrix: 400, options: [], views: ['150,35'] },
    // Nothing but the background.
    { name: 'empty', scene: path.join(work, 'empty.scn'), text: '<bgcolor r="0.2" g="0.4" b="0.6"/>\n' },
    // Wider than 1000 pixels, one-pixel lines widen with the rest.
    { name: 'kinds', scene: path.join(source, 'tests/web/scenes/kinds.scn'), sizes: [[1200, 700]] },
  ];
  for (const c of cases) {
    if (c.text) fs.writeFileSync(c.scene, c.text);
    if (c.matrix) {
      const rows = [];
      for (let i = 0; i < c.matrix; ++i) {
        for (let j = 0; j < c.matrix; ++j) rows.push(String(Math.sin(i * 0.05) * Math.cos(j * 0.04)));
        if (i + 1 < c.matrix) rows.push('next');
      }
      fs.writeFileSync(path.join(work, c.name + '-grid.txt'), rows.join('\n') + '\n');
      c.scene = plot(path.join(work, c.name + '-grid.txt'), c.name, c.options || ['-wireframe']);
      if (c.notGrid) {
        const lines = fs.readFileSync(c.scene, 'utf8').split('\n');
        const at = lines.flatMap((l, k) => (l.startsWith('<drawline') ? [k] : []));
        const reversed = at.map((k) => lines[k]).reverse();
        at.forEach((k, n) => { lines[k] = reversed[n]; });
        fs.writeFileSync(c.scene, lines.join('\n'));
      }
    }
    const page = makePage(c.scene, c.name, c.flags);
    const view = await openPage(browser, page, 600, 480, c.plainScript);
    if (c.plainScript) check((await view.page.evaluate(() => typeof Uint8Array.fromBase64)) === 'undefined', `${c.name}: the script decodes base64 itself`);
    const shot = await settledPicture(view);
    fs.writeFileSync(path.join(work, c.name + '-browser.png'), shot);
    await expectSame(browser, shot, makePng(c.scene, c.name, 600, 480, null, c.flags), `${c.name}: page as scenevu's PNG`);
    for (const v of c.views || []) {
      const other = makePage(c.scene, `${c.name}-${v}`, ['--view', v]);
      const turned = await openPage(browser, other, 600, 480);
      await expectSame(browser, await settledPicture(turned), makePng(c.scene, `${c.name}-${v}`, 600, 480, v), `${c.name}: page as scenevu's PNG at --view ${v}`);
      expectClean(turned, `${c.name} at --view ${v}`);
      await turned.page.close();
    }
    for (const [w, h] of c.sizes || []) {
      await view.page.setViewport({ width: w, height: h, deviceScaleFactor: 1 });
      view.width = w;
      view.height = h;
      await expectSame(browser, await settledPicture(view), makePng(c.scene, `${c.name}-${w}x${h}`, w, h, null, c.flags), `${c.name}: resized to ${w}x${h}`);
    }
    expectClean(view, c.name);
    await view.page.close();
  }
  // The comparison can fail: a surface is not a wire frame.
  await expectChanged(browser, fs.readFileSync(path.join(work, 'surface-browser.png')), fs.readFileSync(path.join(work, 'wireframe.png')), 'the surface page differs from the wire frame picture');

  // A screen of two device pixels per CSS pixel: the page draws every
  // device pixel, as scenevu's picture of that many pixels.
  {
    const view = await openPage(browser, path.join(work, 'surface.html'), 300, 240);
    await view.page.setViewport({ width: 300, height: 240, deviceScaleFactor: 2 });
    const shot = await settledPicture(view);
    fs.writeFileSync(path.join(work, 'surface-hidpi-browser.png'), shot);
    await expectSame(browser, shot, makePng(path.join(scenes, 'surface.scn'), 'surface-hidpi', 600, 480), 'surface: at two device pixels per CSS pixel');
    expectClean(view, 'surface at two device pixels per CSS pixel');
    await view.page.close();
  }

  // A browser without WebGL2 gets a message instead of a plot.
  const surfacePage = path.join(work, 'surface.html');
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    HTMLCanvasElement.prototype.getContext = () => null;
  });
  await page.goto(pathToFileURL(surfacePage).href, { waitUntil: 'load' });
  await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 10000 });
  const text = await page.evaluate(() => document.getElementById('message').textContent);
  check(/WebGL2 is not available/.test(text), `without WebGL2 the page says so (${text})`);
  await page.close();

  const heat = plot(path.join(source, 'examples/heat.txt'), 'heat', ['-title', 'Heat']);
  const heatPage = makePage(heat, 'heat');
  const size = fs.statSync(heatPage).size;
  check(size < 1000000, `heat page ${size} bytes, under 1 MB`);
  const view = await openPage(browser, heatPage, 1000, 800);
  const shot = await settledPicture(view);
  fs.writeFileSync(path.join(work, 'heat-browser.png'), shot);
  await expectSame(browser, shot, makePng(heat, 'heat', 1000, 800), "heat: page as scenevu's PNG at 1000x800");
  check((await view.page.title()) === 'heat.scn', 'heat: page title is the scene file name');
  expectClean(view, 'heat');
}

async function hands(browser) {
  const scene = path.join(scenes, 'surface.scn');
  const page = makePage(scene, 'surface');
  const view = await openPage(browser, page, 600, 480);
  const p = view.page;
  const start = await settledPicture(view);
  const a = startAngles(scene);

  // 100 pixels right and 50 down: the azimuth falls by 30 degrees and the
  // elevation rises by 15, as in scenevu's window.
  await drag(p, [300, 240], [400, 290]);
  const orbited = await settledPicture(view);
  await expectChanged(browser, start, orbited, 'left drag changes the picture');
  const turned = makePng(scene, 'turned', 600, 480, `${(a.azimuth - 30).toFixed(6)},${(a.elevation + 15).toFixed(6)}`);
  await expectSame(browser, orbited, turned, 'left drag turns the view as scenevu --view does');
  await expectSame(browser, start, await pressR(view), 'r after the orbit brings back the first picture');

  await p.mouse.move(300, 240);
  await p.mouse.wheel({ deltaY: -300 });
  const zoomed = await settledPicture(view);
  await expectChanged(browser, start, zoomed, 'the wheel zooms');
  await expectSame(browser, start, await pressR(view), 'r after the wheel');

  // As in the window, zoom and pan stop at the plot: in up to the box, out
  // until the plot is small, the target within half the plot's size of it.
  for (const [what, deltaY] of [['in', -4000], ['out', 4000]]) {
    await p.mouse.wheel({ deltaY });
    const once = await settledPicture(view);
    await p.mouse.wheel({ deltaY });
    await expectSame(browser, once, await settledPicture(view), `zooming ${what} stops at its limit`);
    await expectChanged(browser, start, once, `zooming ${what} to the limit changes the picture`);
    await pressR(view);
  }
  await drag(p, [20, 240], [580, 240], { button: 'right' });
  const farPan = await settledPicture(view);
  await drag(p, [20, 240], [580, 240], { button: 'right' });
  await expectSame(browser, farPan, await settledPicture(view), 'panning stops with the plot in sight');
  await pressR(view);

  await drag(p, [300, 240], [360, 200], { button: 'right' });
  const panned = await settledPicture(view);
  await expectChanged(browser, start, panned, 'right drag pans');
  await expectSame(browser, start, await pressR(view), 'r after the pan');
  await drag(p, [300, 240], [360, 200], { shift: true });
  await expectSame(browser, panned, await settledPicture(view), 'shift + left drag pans as right drag does');
  await pressR(view);

  const helpShown = async () => p.evaluate(() => !document.getElementById('help').hidden && document.getElementById('help').textContent);
  await p.keyboard.press('h');
  const helpText = await helpShown();
  await p.keyboard.press('?');
  check(/right drag/.test(helpText) && !(await helpShown()), 'h shows the keys and ? hides them');

  await touch(p, [[[300, 240]], [[320, 250]], [[350, 265]], [[400, 290]]]);
  await expectSame(browser, orbited, await settledPicture(view), 'one finger orbits as the left drag does');
  await pressR(view);
  await touch(p, [[[250, 240], [350, 240]], [[230, 240], [370, 240]], [[200, 240], [400, 240]]]);
  await expectChanged(browser, start, await settledPicture(view), 'two fingers spreading zoom');
  await expectSame(browser, start, await pressR(view), 'r after the touch zoom');
  await touch(p, [[[250, 240], [350, 240]], [[260, 220], [360, 220]], [[270, 200], [370, 200]]]);
  await expectChanged(browser, start, await settledPicture(view), 'two fingers moving together pan');
  expectClean(view, 'hands');
}

async function injection(browser) {
  const markup = [
    "</script><script>document.title='x'</script>",
    "<img src=x onerror=\"document.title='y'\">",
    '<b onmouseover=alert(1)>&amp;</b>',
  ];
  const name = `<img src=x onerror=alert(2)>`;
  const scene = plot(path.join(scenes, 'plot.txt'), name, ['-title', markup[0], '-xlabel', markup[1], '-zlabel', markup[2]]);
  const page = makePage(scene, 'injection');
  const view = await openPage(browser, page, 600, 480);
  const shot = await settledPicture(view);
  const png = makePng(scene, 'injection', 600, 480);
  await expectSame(browser, shot, png, 'the plot is drawn as in scenevu');
  // The title's strokes: as much ink in the band at the top as scenevu's.
  const [inPage, inPng] = await darkPixels(browser, [shot, png], 0, 0, 600, 50);
  check(inPng > 300 && Math.abs(inPage - inPng) <= 0.1 * inPng, `the title drawn as characters (${inPage} dark pixels, scenevu ${inPng})`);
  const dom = await view.page.evaluate(() => ({
    title: document.title,
    elements: Array.from(document.querySelectorAll('*')).map((e) => e.tagName.toLowerCase()),
    scripts: document.scripts.length,
  }));
  check(dom.title === name + '.scn', `the page title is the file name as text (${JSON.stringify(dom.title)})`);
  // The data block is gone once the records are in GL.
  const expected = ['html', 'head', 'meta', 'meta', 'meta', 'title', 'style', 'body', 'canvas', 'div', 'div', 'script'];
  check(JSON.stringify(dom.elements) === JSON.stringify(expected), `no element from the scene (${dom.elements.join(' ')})`);
  await view.page.mouse.move(300, 100);
  await view.page.mouse.move(300, 400);
  await new Promise((r) => setTimeout(r, 200));
  expectClean(view, 'injection');

  // The policy refuses any script but the page's own.
  const ran = await view.page.evaluate(async () => {
    const s = document.createElement('script');
    s.textContent = 'window.injected = 1';
    document.body.appendChild(s);
    await new Promise((r) => setTimeout(r, 100));
    return window.injected === 1;
  });
  const refused = view.problems.some((p) => /Content Security Policy/.test(p));
  check(!ran && refused, `an added inline script is refused by the page's policy (${view.problems.join('; ')})`);
}

// The page draws with scenevu's own shaders. Every shader it compiles is
// its version line and record access (nothing else) in front of a stage
// that scenevu wrote into the page, and those stages hold every shared piece
// of scenevu/shaders. The pictures of lit faces, solids and translucent faces
// stay close to scenevu's on the mean of the probes: a light or a shader
// changed on one side only moves the mean past kMaxMeanDrift even where no
// single probe is off by kTolerance.
async function shaders(browser) {
  const folder = path.join(source, 'scenevu/shaders');
  const pieces = fs.readdirSync(folder).filter((f) => f.endsWith('.glsl'));
  check(pieces.length > 0, `${pieces.length} shared pieces in scenevu/shaders`);
  const prelude = /^(#version 300 es|precision highp \w+;|uniform \w+ u_(data|base);|uvec4 texel\(int i\) \{.*\}|int corner_id\(\) \{.*\}|)$/;
  // Smooth bumps of one colour facing every way, lit, and the solids and
  // translucent faces of the kinds scene.
  const rows = [];
  for (let i = 0; i < 40; ++i) rows.push(Array.from({ length: 40 }, (_, j) => Math.sin(i * 0.4) * Math.cos(j * 0.3)).join('\n'));
  fs.writeFileSync(path.join(work, 'bumps-grid.txt'), rows.join('\nnext\n') + '\n');
  const plots = {
    bumps: plot(path.join(work, 'bumps-grid.txt'), 'bumps', ['-surfaceplot', '-norainbow']),
    kinds: path.join(source, 'tests/web/scenes/kinds.scn'),
  };
  for (const [name, scene] of Object.entries(plots)) {
    const file = makePage(scene, name + '-shaders');
    const stages = [...fs.readFileSync(file, 'utf8').matchAll(/<script type="x-shader\/x-glsl" id="shader-[a-z_]+-(vertex|fragment)">([^]*?)<\/script>/g)].map((m) => m[2]);
    const missing = pieces.filter((f) => !stages.some((t) => t.includes(fs.readFileSync(path.join(folder, f), 'utf8'))));
    // The renderer's five programs, the page's two for grids and the
    // renderer's for levels of detail of grids.
    check(stages.length === 16 && missing.length === 0, `${name}: the page holds 16 stages made of the shared pieces` + (missing.length ? ` (missing ${missing.join(' ')})` : ''));
    const view = await openPage(browser, file, 600, 480, false, () => {
      window.compiledShaders = [];
      const shaderSource = WebGL2RenderingContext.prototype.shaderSource;
      WebGL2RenderingContext.prototype.shaderSource = function (shader, text) {
        window.compiledShaders.push(text);
        return shaderSource.call(this, shader, text);
      };
    });
    const shot = await settledPicture(view);
    const compiled = await view.page.evaluate(() => window.compiledShaders);
    const strays = compiled.filter((text) => {
      const stage = stages.find((t) => text.endsWith(t));
      return stage === undefined || !text.slice(0, text.length - stage.length).split('\n').every((line) => prelude.test(line));
    });
    check(compiled.length === stages.length && strays.length === 0, `${name}: the page compiles those stages behind its record access only` + (strays.length ? `; not so:\n${strays[0]}` : ''));
    const r = await compare(browser, shot, makePng(scene, name + '-shaders', 600, 480), 20, kTolerance);
    check(!r.error && r.mean <= kMaxMeanDrift, `${name}: page near scenevu's PNG (${r.error || `mean probe difference ${r.mean.toFixed(2)}, worst ${r.worst.toFixed(1)}`})`);
    expectClean(view, name);
    await view.page.close();
  }
}

const cases = { picture, hands, injection, shaders };
if (!cases[testCase]) {
  console.log('unknown case ' + testCase);
  process.exit(2);
}
const browser = await launch();
try {
  await cases[testCase](browser);
} catch (e) {
  console.log('FAIL ' + (e.stack || e));
  ++failures;
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);
