// The picture of the page in docs/grade_class.md: grade_class.html in Debian's headless
// Chromium, opened from disk, with Canvas's export of the platforms' class dropped into it and
// its empty marks left out, as a teacher would see it (make web-screenshot).
//
//   PAGE=build/wasm/grade_class.html OUT=docs/grade_class_page.png node tests/web/screenshot.mjs
import path from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const page_path = path.resolve(root, process.env.PAGE ?? "build/wasm/grade_class.html");
const out = path.resolve(root, process.env.OUT ?? "docs/grade_class_page.png");
const gradebook = path.join(root, "tests/data/platforms/canvas.csv");

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--font-render-hinting=none"],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 900, deviceScaleFactor: 1 });
  await page.goto(pathToFileURL(page_path).href, { waitUntil: "load" });
  await page.waitForSelector("body[data-ready]");
  await page.select("#missing", "skip");
  await page.select("#incomplete", "report");
  const input = await page.$("#gradebook");
  await input.uploadFile(gradebook);
  await page.waitForSelector("body[data-graded]");
  await page.screenshot({ path: out, fullPage: true });
  console.log(`wrote ${path.relative(process.cwd(), out)}`);
} finally {
  await browser.close();
}
