// The page's time beside grade_class's on one class, side by side in one run (make web-times):
// a class of STUDENTS (default 10,000) as an .xlsx workbook, graded ROUNDS (21) times by each in
// turn: grade_class --threads=1 --all --missing=skip as a process, from its start to its
// exit, and the page in headless Chromium from the file handed to its input to the report
// shown (reading the file, grading, and drawing every line). Prints and writes to OUT each
// one's least and median time and the ratio of the medians; the page's size as served and
// gzipped beside them.
//
//   PAGE=build/wasm/grade_class.html PROGRAM=build/release/grade_class \
//     OUT=build/wasm/page-times.json node tests/web/time_page.mjs
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const page_path = path.resolve(root, process.env.PAGE ?? "build/wasm/grade_class.html");
const program = path.resolve(root, process.env.PROGRAM ?? "build/release/grade_class");
const out = path.resolve(root, process.env.OUT ?? "build/wasm/page-times.json");
const students = Number(process.env.STUDENTS ?? 10000);
const rounds = Number(process.env.ROUNDS ?? 21);
const workbook = path.join(path.dirname(out), `class-${students}.xlsx`);

// The study's generated class (fixed seed), as a workbook: its numbers as number cells.
const make_workbook = `
import csv, io, subprocess, sys
sys.path.insert(0, "tests/fixtures")
from make_workbook_platforms import Num, xlsx
text = subprocess.run([sys.executable, "-m", "fails_study", "class", "--students", sys.argv[1],
                       "--share", "0.5", "--csv"], check=True, capture_output=True, text=True,
                      env={"PYTHONPATH": "tools", "PYTHONDONTWRITEBYTECODE": "1"}).stdout
rows = list(csv.reader(io.StringIO(text)))
cells = [rows[0]] + [[r[0]] + [Num(v) if v else None for v in r[1:]] for r in rows[1:]]
open(sys.argv[2], "wb").write(xlsx([("Grades", cells, [])], "fails_bench"))
`;
fs.mkdirSync(path.dirname(out), { recursive: true });
execFileSync("python3", ["-c", make_workbook, String(students), workbook], { cwd: root, stdio: "inherit" });

const options = ["--threads=1", "--all", "--missing=skip"];
const expected = execFileSync(program, [...options, workbook],
  { encoding: "utf8", maxBuffer: 1 << 28, stdio: ["ignore", "pipe", "ignore"] });

function native_ms() {
  const start = process.hrtime.bigint();
  const r = spawnSync(program, [...options, workbook], { maxBuffer: 1 << 28 });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (r.status !== 0) throw new Error(`grade_class exited ${r.status}`);
  return ms;
}

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu"],
});
const page = await browser.newPage();
await page.goto(pathToFileURL(page_path).href, { waitUntil: "load" });
await page.waitForSelector("body[data-ready]");
await page.select("#missing", "skip");
// The file is handed over once; each round grades it again from a change of the input, as
// dropping it again would.
const input = await page.$("#gradebook");
await input.uploadFile(workbook);
await page.waitForSelector("body[data-graded]");
if ((await page.$eval("#report", (e) => e.textContent)) !== expected) {
  throw new Error("the page's report is not grade_class's");
}

async function page_ms() {
  return page.evaluate(() => new Promise((resolve) => {
    const before = document.body.dataset.graded;
    const start = performance.now();
    const seen = new MutationObserver(() => {
      if (document.body.dataset.graded !== before) {
        seen.disconnect();
        resolve(performance.now() - start);
      }
    });
    seen.observe(document.body, { attributes: true });
    document.getElementById("gradebook").dispatchEvent(new Event("change"));
  }));
}

const times = { native: [], page: [] };
for (let i = 0; i < rounds; ++i) {
  times.native.push(native_ms());
  times.page.push(await page_ms());
}
await browser.close();

const sorted = (a) => [...a].sort((x, y) => x - y);
const median = (a) => sorted(a)[Math.floor(a.length / 2)];
const served = fs.readFileSync(page_path);
const result = {
  about: "make web-times: grade_class (one thread, as a process) and grade_class.html (in headless Chromium, file handed over to report drawn) on the same .xlsx, in turn, each round",
  students,
  rounds,
  native_ms: { least: Math.min(...times.native), median: median(times.native) },
  page_ms: { least: Math.min(...times.page), median: median(times.page) },
  ratio_of_medians: median(times.page) / median(times.native),
  page_bytes: served.length,
  page_gzip_bytes: zlib.gzipSync(served, { level: 9 }).length,
  runs_ms: times,
};
fs.writeFileSync(out, JSON.stringify(result, null, 1) + "\n");
console.log(`${students} students in .xlsx: grade_class ${result.native_ms.median.toFixed(1)} ms, ` +
  `the page ${result.page_ms.median.toFixed(1)} ms (medians of ${rounds}), ` +
  `x${result.ratio_of_medians.toFixed(2)}; the page ${served.length} bytes, ` +
  `${result.page_gzip_bytes} gzipped`);
