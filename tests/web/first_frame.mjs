// Times a scenevu web page in headless Chromium (software WebGL):
//   node first_frame.mjs PAGE.html [WIDTH HEIGHT]
// prints the seconds from opening the file to its first frame on screen
// (the picture taken after the page drew once), and anything the page
// logged or requested from elsewhere.
import { firstFrame, launch, openPage } from './browser.mjs';

const [file, width = '1000', height = '800'] = process.argv.slice(2);
const browser = await launch();
try {
  const start = Date.now();
  const view = await openPage(browser, file, Number(width), Number(height));
  await firstFrame(view, 120000);
  await view.page.screenshot({ clip: { x: 0, y: 0, width: view.width, height: view.height }, captureBeyondViewport: false });
  console.log(`first frame: ${((Date.now() - start) / 1000).toFixed(1)} s`);
  for (const p of view.problems) console.log(p);
} finally {
  await browser.close();
}
