// Measures the drag steps of a scenevu web page in headless Chromium
// (software WebGL):
//   node drag_step.mjs PAGE.html [STEPS [WIDTH HEIGHT]]
// holds the left button down and moves the pointer STEPS times (default
// 10), each time waiting until the page has drawn its next frame, and prints
// the mean and the longest step in milliseconds, then the time from the
// release to the full drawing at rest.
import { firstFrame, launch, openPage } from './browser.mjs';

const [file, steps = '10', width = '1000', height = '800'] = process.argv.slice(2);
const browser = await launch();
const frames = (page) => page.evaluate(() => Number(document.getElementById('view').dataset.frames || 0));
// The next frame after n, drawn and on screen (a picture of a corner of it
// waits for the frame to reach the screen); false if none comes in time.
async function nextFrame(page, n, timeout = 120000) {
  try {
    await page.waitForFunction((k) => Number(document.getElementById('view').dataset.frames || 0) > k,
                               { timeout }, n);
  } catch (e) {
    return false;
  }
  await page.screenshot({ clip: { x: 0, y: 0, width: 8, height: 8 }, captureBeyondViewport: false });
  return true;
}
try {
  const view = await openPage(browser, file, Number(width), Number(height));
  await firstFrame(view, 120000);
  const { page } = view;
  await page.mouse.move(300, 300);
  await page.mouse.down();
  const times = [];
  for (let i = 0; i < Number(steps); ++i) {
    const n = await frames(page);
    const t0 = Date.now();
    await page.mouse.move(300 + 4 * (i + 1), 300 + (i % 2));
    await nextFrame(page, n);
    times.push(Date.now() - t0);
  }
  const n = await frames(page);
  const t0 = Date.now();
  await page.mouse.up();
  const drawn = await nextFrame(page, n, 20000);
  const rest = Date.now() - t0;
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  console.log(`drag step: mean ${mean.toFixed(0)} ms, longest ${Math.max(...times)} ms over ${times.length} steps; ` +
              (drawn ? `the full drawing at rest ${rest} ms after the release` : 'no new drawing at the release'));
  for (const p of view.problems) console.log(p);
} finally {
  await browser.close();
}
