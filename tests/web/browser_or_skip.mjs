// The browser helpers of browser.mjs, or the end of a test as skipped (exit
// status 77, which CTest reports as skipped) when puppeteer-core or Chromium
// is missing.
import fs from 'node:fs';

export const kSkip = 77;

export async function browserOrSkip() {
  let browserModule;
  try {
    browserModule = await import('./browser.mjs');
  } catch (e) {
    console.log('skipped: puppeteer-core is not installed in tests/web (npm ci there): ' + e.message);
    process.exit(kSkip);
  }
  if (!fs.existsSync(process.env.CHROMIUM || '/usr/bin/chromium')) {
    console.log('skipped: no Chromium at /usr/bin/chromium (set CHROMIUM)');
    process.exit(kSkip);
  }
  return browserModule;
}
