// Playwright's side of bench/throughput: one warm headless chromium whose
// pages (800x600, each in a context of its own) take addresses from a shared
// list. Each line on standard input is a JSON object {pages, urls}: that many
// pages run at once until the list is done, each going to an address until
// "load" and then taking a JPEG screenshot. Pages are kept between lines, so
// a line that only warms up leaves them warm for the next with as many.
// Each line is answered by one JSON line: the total time in ms, the count of
// screenshots taken and of addresses that failed. The first line written is
// {"ready": true} once the browser is up.
"use strict";

const path = require("path");
const readline = require("readline");
const { chromium } = require(path.join(process.env.PLAYWRIGHT_CORE_DIR, "playwright-core"));

async function main() {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM,
    headless: true,
    // Root has no user namespace sandbox here, as in the program's own runs.
    args: ["--no-sandbox"],
  });
  const pages = [];
  process.stdout.write(JSON.stringify({ ready: true }) + "\n");
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (!line.trim()) continue;
    const order = JSON.parse(line);
    while (pages.length < order.pages) {
      pages.push(await browser.newPage({ viewport: { width: 800, height: 600 } }));
    }
    while (pages.length > order.pages) await pages.pop().close();
    let next = 0;
    let shots = 0;
    let failed = 0;
    const start = performance.now();
    await Promise.all(
      pages.map(async (page) => {
        while (next < order.urls.length) {
          const url = order.urls[next++];
          try {
            await page.goto(url, { waitUntil: "load" });
            const image = await page.screenshot({ type: "jpeg", quality: 90 });
            if (image.length > 0) shots++;
            else failed++;
          } catch (error) {
            console.error(String(error));
            failed++;
          }
        }
      }),
    );
    const total = performance.now() - start;
    process.stdout.write(JSON.stringify({ total, shots, failed }) + "\n");
  }
  await browser.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
