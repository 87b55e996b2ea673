// A picture of a scenevu web page in headless Chromium, turned by a drag as
// a user would turn it:
//   node page_picture.mjs PAGE.html OUT.png [WIDTH HEIGHT DX DY]
import fs from 'node:fs';
import { launch, openPage, settledPicture } from './browser.mjs';

const [file, out, width = '900', height = '560', dx = '-60', dy = '-20'] = process.argv.slice(2);
const browser = await launch();
try {
  const view = await openPage(browser, file, Number(width), Number(height));
  await settledPicture(view);
  const [x, y] = [view.width / 2, view.height / 2];
  await view.page.mouse.move(x, y);
  await view.page.mouse.down();
  await view.page.mouse.move(x + Number(dx), y + Number(dy), { steps: 10 });
  await view.page.mouse.up();
  fs.writeFileSync(out, await settledPicture(view));
  for (const p of view.problems) console.log(p);
} finally {
  await browser.close();
}
