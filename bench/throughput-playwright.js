// Playwright's side of bench/throughput: one warm chromium page at 800x600.
// Each line on standard input is a JSON list of addresses; for each address
// the page goes to it until "load", then takes a screenshot. One JSON line
// per list answers with the total and each screenshot's time in ms.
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
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (!line.trim()) continue;
    const shots = [];
    const start = performance.now();
    for (const url of JSON.parse(line)) {
      await page.goto(url, { waitUntil: "load" });
      const shot = performance.now();
      await page.screenshot();
      shots.push(performance.now() - shot);
    }
    process.stdout.write(JSON.stringify({ total: performance.now() - start, shots }) + "\n");
  }
  await browser.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
