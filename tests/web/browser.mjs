// Headless Chromium for the web page tests: software WebGL2 (ANGLE on
// SwiftShader), pages opened from files with every request checked, and
// pictures compared at probe points.
import puppeteer from 'puppeteer-core';
import { pathToFileURL } from 'node:url';

export async function launch() {
  const args = [
    '--use-gl=angle',
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--disable-background-networking',
    '--no-first-run',
    '--hide-scrollbars',
    '--mute-audio',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    defaultViewport: null,
    args,
  });
}

// Opens a page file at width x height and records what must not happen:
// console errors, uncaught exceptions, dialogs and any request other than
// the page itself (data: and blob: stay inside it). With plainScript the
// page runs without the browser's newer helpers (Uint8Array.fromBase64), as
// in an older browser; beforeLoad runs in the page before its script.
export async function openPage(browser, file, width, height, plainScript = false, beforeLoad = null) {
  const page = await browser.newPage();
  if (plainScript) await page.evaluateOnNewDocument(() => delete Uint8Array.fromBase64);
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  const problems = [];
  const url = pathToFileURL(file).href;
  await page.setViewport({ width, height, deviceScaleFactor: 1 });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const u = request.url();
    if (u === url || u.startsWith('data:') || u.startsWith('blob:')) {
      request.continue();
    } else {
      problems.push('request left the page: ' + u);
      request.abort();
    }
  });
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') problems.push('console ' + m.type() + ': ' + m.text());
  });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('dialog', async (d) => {
    problems.push('dialog: ' + d.message());
    await d.dismiss();
  });
  await page.goto(url, { waitUntil: 'load' });
  return { page, problems, width, height };
}

// Waits until the page has drawn its first frame, at most timeoutMs.
export async function firstFrame(view, timeoutMs) {
  await view.page.waitForFunction(() => Number(document.getElementById('view').dataset.frames || 0) > 0, {
    timeout: timeoutMs,
    polling: 20,
  });
}

// Waits for the page's first frame, then until two pictures in a row are
// the same (the page draws on demand, so it settles).
export async function settledPicture(view, timeoutMs = 10000) {
  const { page } = view;
  await firstFrame(view, timeoutMs);
  let last = null;
  for (let i = 0; i < 20; ++i) {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const shot = await page.screenshot({
      clip: { x: 0, y: 0, width: view.width, height: view.height },
      captureBeyondViewport: false,
    });
    if (last && Buffer.compare(last, shot) === 0) return shot;
    last = shot;
  }
  return last;
}

// Decodes PNG pictures in a blank page of the browser and runs measure on
// them there: measure(pictures, ...args), each picture {w, h, d} with d
// its RGBA bytes.
export async function measurePictures(browser, pngs, measure, ...args) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(
      async (images, source, args) => {
        async function pixels(base64) {
          const image = new Image();
          image.src = 'data:image/png;base64,' + base64;
          await image.decode();
          const c = document.createElement('canvas');
          c.width = image.width;
          c.height = image.height;
          const ctx = c.getContext('2d');
          ctx.drawImage(image, 0, 0);
          return { w: c.width, h: c.height, d: ctx.getImageData(0, 0, c.width, c.height).data };
        }
        const pictures = [];
        for (const b of images) pictures.push(await pixels(b));
        return new Function('return ' + source)()(pictures, ...args);
      },
      pngs.map((b) => b.toString('base64')),
      measure.toString(),
      args,
    );
  } finally {
    await page.close();
  }
}

// Compares two pictures at probe points: the mean colour of a block of
// 5 x 5 pixels around each point of a grid with the given step. Returns the
// number of probes, those whose channels differ by more than tolerance, the
// worst difference and the mean.
export function compare(browser, pngA, pngB, step = 20, tolerance = 24) {
  return measurePictures(
    browser,
    [pngA, pngB],
    ([pa, pb], step, tolerance) => {
      if (pa.w !== pb.w || pa.h !== pb.h) return { error: `sizes differ: ${pa.w}x${pa.h} and ${pb.w}x${pb.h}` };
      let probes = 0;
      let off = 0;
      let worst = 0;
      let sum = 0;
      const mean = (p, x, y, c) => {
        let s = 0;
        for (let dy = -2; dy <= 2; ++dy) for (let dx = -2; dx <= 2; ++dx) s += p.d[((y + dy) * p.w + x + dx) * 4 + c];
        return s / 25;
      };
      for (let y = step / 2; y + 2 < pa.h; y += step)
        for (let x = step / 2; x + 2 < pa.w; x += step) {
          let diff = 0;
          for (let c = 0; c < 3; ++c) diff = Math.max(diff, Math.abs(mean(pa, x, y, c) - mean(pb, x, y, c)));
          ++probes;
          worst = Math.max(worst, diff);
          sum += diff;
          if (diff > tolerance) ++off;
        }
      return { probes, off, share: off / probes, worst, mean: sum / probes };
    },
    step,
    tolerance,
  );
}

// The number of dark pixels (every channel below 64) in the rectangle
// [x0, x1) x [y0, y1) of each picture: how much ink strokes left there.
export function darkPixels(browser, pngs, x0, y0, x1, y1) {
  return measurePictures(
    browser,
    pngs,
    (pictures, x0, y0, x1, y1) =>
      pictures.map((p) => {
        let n = 0;
        for (let y = y0; y < Math.min(y1, p.h); ++y)
          for (let x = x0; x < Math.min(x1, p.w); ++x) {
            const i = (y * p.w + x) * 4;
            if (p.d[i] < 64 && p.d[i + 1] < 64 && p.d[i + 2] < 64) ++n;
          }
        return n;
      }),
    x0,
    y0,
    x1,
    y1,
  );
}
