// grade_class.html in Debian's headless Chromium beside grade_class itself: each gradebook of
// tests/data dropped into the page opened from disk, with the controls set as the options of
// its cases in the expected.json files, must give grade_class --all's report exactly and
// its messages in the same order, each on the same line and holding the library's same
// text (the page words settings and remedies as its controls, grade_class as its options).
// Every request the browser makes is logged: none may follow the page's own load.
//
//   PAGE=build/wasm/grade_class.html PROGRAM=build/release/grade_class \
//     node --test tests/web/page_test.mjs
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const page_path = path.resolve(root, process.env.PAGE ?? "build/wasm/grade_class.html");
const program = path.resolve(root, process.env.PROGRAM ?? "build/release/grade_class");
const data = path.join(root, "tests/data");
const chromium = process.env.CHROMIUM ?? "/usr/bin/chromium";

// The page's controls, each with grade_class's option of the same choice.
const kControls = ["missing", "incomplete", "sheet", "separator", "decimal", "encoding", "rule"];

// The controls' values from a case's grade_class options; null when an option has no control.
function controls_of(options) {
  const c = { missing: "", incomplete: "", sheet: "", separator: "", decimal: "", encoding: "", rule: "" };
  for (let i = 0; i < options.length; ++i) {
    let [name, value] = options[i].split(/=(.*)/s);
    if (name === "--all" || name === "--decimal-comma" || name === "--decimal-point") {
      if (name !== "--all") c.decimal = name === "--decimal-comma" ? "comma" : "point";
      continue;
    }
    if (value === undefined) value = options[++i];
    const control = { "--missing": "missing", "--incomplete": "incomplete", "--sheet": "sheet",
                      "--separator": "separator", "--encoding": "encoding" }[name];
    if (name === "--output") continue;
    if (!control) return null;
    c[control] = value === "error" ? "" : value === "\t" ? "tab" : value;
  }
  return c;
}

// grade_class's options for the controls' values, --all always.
function options_of(c) {
  const o = ["--all"];
  if (c.missing) o.push(`--missing=${c.missing}`);
  if (c.incomplete) o.push(`--incomplete=${c.incomplete}`);
  if (c.sheet) o.push(`--sheet=${c.sheet}`);
  if (c.separator) o.push(`--separator=${c.separator}`);
  if (c.decimal) o.push(`--decimal-${c.decimal}`);
  if (c.encoding) o.push(`--encoding=${c.encoding}`);
  if (c.rule_file) o.push(`--rule=${c.rule_file}`);
  return o;
}

// Every gradebook with default controls, then every case of the expected.json files, once.
function cases() {
  const seen = new Set();
  const all = [];
  const add = (file, c) => {
    const key = JSON.stringify([file, c]);
    if (!seen.has(key)) {
      seen.add(key);
      all.push({ file, controls: c });
    }
  };
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name < b.name ? -1 : 1)) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (!/(\.expected|\.json|\.md|^\.gitattributes)$/.test(e.name)) add(p, controls_of([]));
    }
  };
  walk(data);
  const expected = [];
  const find = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) find(p);
      else if (e.name === "expected.json") expected.push(p);
    }
  };
  find(data);
  for (const file of expected.sort()) {
    for (const k of JSON.parse(fs.readFileSync(file, "utf8")).cases) {
      const c = controls_of(k.options);
      if (c && k.rule) {
        // The rule typed into the page, and the same rule's file given to grade_class.
        c.rule_file = path.join(path.dirname(file), k.rule);
        c.rule = fs.readFileSync(c.rule_file, "utf8");
      }
      if (c) add(path.join(path.dirname(file), k.input), c);
    }
  }
  return all;
}

// grade_class's stdout, status and stderr lines as { line, rest } past "grade_class: FILE:".
function run_program(file, c, extra = []) {
  const r = spawnSync(program, [...options_of(c), ...extra, file], { encoding: "utf8" });
  const prefix = `grade_class: ${file}:`;
  const messages = r.stderr.split("\n").filter((l) => l !== "").map((l) => {
    assert.ok(l.startsWith(prefix), `grade_class wrote '${l}'`);
    const m = /^(\d+): (.*)$/s.exec(l.slice(prefix.length));
    return m ? { line: Number(m[1]), rest: m[2] } : { line: 0, rest: l.slice(prefix.length + 1) };
  });
  return { stdout: r.stdout, status: r.status, messages };
}

let browser;
let page;
const requests = [];

async function open_page() {
  page = await browser.newPage();
  page.on("request", (r) => requests.push(r.url()));
  await page.goto(pathToFileURL(page_path).href, { waitUntil: "load" });
  await page.waitForSelector("body[data-ready]");
}

// Sets the controls, drops the file into the page and waits for its grading; returns what
// the page shows.
async function grade_in_page(file, c) {
  for (const id of kControls) {
    await page.$eval(`#${id}`, (e, v) => { e.value = v; }, c[id]);
  }
  const before = await page.$eval("body", (b) => b.dataset.graded ?? "0");
  // Emptied first, so that the same file chosen again is a change.
  await page.$eval("#gradebook", (e) => { e.value = ""; });
  const input = await page.$("#gradebook");
  await input.uploadFile(file);
  await page.waitForFunction((n) => (document.body.dataset.graded ?? "0") !== n,
                             { timeout: 10000 }, before);
  return page.evaluate(() => ({
    report: document.getElementById("report").textContent,
    refused: document.getElementById("status").classList.contains("refused"),
    counts: document.getElementById("counts").textContent,
    messages: [...document.querySelectorAll("#messages li")].map((li) => ({
      line: Number(li.dataset.line), text: li.dataset.text, shown: li.textContent })),
  }));
}

function same_messages(shown, program_messages) {
  assert.deepEqual(shown.map((m) => m.line), program_messages.map((m) => m.line), "lines of the messages");
  shown.forEach((m, i) => {
    assert.ok(program_messages[i].rest.includes(m.text),
      `message ${i + 1}: grade_class wrote '${program_messages[i].rest}', without '${m.text}'`);
  });
}

before(async () => {
  assert.ok(fs.existsSync(page_path), `no page at ${page_path}: run make web`);
  assert.ok(fs.existsSync(program), `no grade_class at ${program}`);
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--disable-default-apps", "--metrics-recording-only=false"],
  });
  await open_page();
});

after(async () => {
  await browser?.close();
});

describe("the page's report and messages are grade_class's", () => {
  for (const k of cases()) {
    const name = `${path.relative(data, k.file)} ${options_of(k.controls).slice(1).join(" ")}`.trim();
    test(name, async () => {
      const want = run_program(k.file, k.controls);
      const got = await grade_in_page(k.file, k.controls);
      if (want.status === 1) {
        assert.equal(got.report, "", "a refused gradebook has no report");
        assert.ok(got.refused, "the page says the gradebook is refused");
      } else {
        assert.equal(got.report, want.stdout);
        const lines = want.stdout.split("\n");
        const pass = lines.filter((l) => l.endsWith(" pass")).length;
        const fail = lines.filter((l) => l.endsWith(" fail")).length;
        const not_graded = want.status === 3 ? want.messages.filter((m) => m.rest.startsWith("not graded: ")).length : 0;
        assert.equal(got.counts, `${pass} pass, ${fail} fail, ${not_graded} not graded`);
      }
      same_messages(got.messages, want.messages);
    });
  }
});

describe("the page on its own", () => {
  test("a refused gradebook shows its fault and no report", async () => {
    const file = path.join(data, "bad_score.txt");
    const want = run_program(file, controls_of([]));
    assert.equal(want.status, 1);
    const got = await grade_in_page(file, controls_of([]));
    assert.equal(got.report, "");
    assert.ok(got.refused);
    assert.ok(got.messages.length > 0);
    same_messages(got.messages, want.messages);
    assert.match(got.messages[0].shown, /^line \d+: /);
  });

  test("an encoding the page cannot read, and a rule that cannot be read, are refused by name", async () => {
    const file = path.join(data, "numeric_names.txt");
    // glibc's iconv reads UTF-7, and emscripten's musl does not.
    assert.equal(run_program(file, { ...controls_of([]), encoding: "UTF-7" }).status, 0);
    const encoding = await grade_in_page(file, { ...controls_of([]), encoding: "UTF-7" });
    assert.equal(encoding.report, "");
    assert.ok(encoding.refused);
    assert.match(encoding.messages[0].shown, /^unknown encoding 'UTF-7'/);
    const rule = await grade_in_page(file, { ...controls_of([]), rule: "final = 100%\nquiz = ten%\n" });
    assert.equal(rule.report, "");
    assert.ok(rule.refused);
    assert.match(rule.messages[0].shown, /^the rule, line 2: /);
  });

  test("a course's rule typed in the page grades as grade_class --rule", async () => {
    const file = path.join(data, "platforms", "canvas-out-of-10.csv");
    const rule_file = path.join(data, "rules", "weights_only.rule");
    const c = { ...controls_of([]), rule: fs.readFileSync(rule_file, "utf8") + "letters = A 90, B 80, C 60, F 0\n", rule_file: "" };
    const written = path.join(os.tmpdir(), `page_rule_${process.pid}.rule`);
    fs.writeFileSync(written, c.rule);
    try {
      const want = run_program(file, { ...c, rule_file: written });
      assert.equal(want.status, 0);
      const got = await grade_in_page(file, c);
      assert.equal(got.report, want.stdout);
      assert.match(got.report, / [ABCF] (pass|fail)\n/);
      same_messages(got.messages, want.messages);
    } finally {
      fs.unlinkSync(written);
    }
  });

  test("UTF-16, UTF-32 and Windows-1252 are read as grade_class reads them", async () => {
    const text = "name,midterm,final,hw1\nZoë,70,80,90\nJosé,50,40,30\n";
    const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, "utf16le")]);
    const utf32 = Buffer.alloc(4 + 4 * [...text].length);
    utf32.writeUInt32LE(0xfeff, 0);
    [...text].forEach((ch, i) => utf32.writeUInt32LE(ch.codePointAt(0), 4 + 4 * i));
    const cp1252 = Buffer.from(text, "latin1");
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "page-test-"));
    try {
      for (const [name, bytes] of [["utf16.csv", utf16], ["utf32.csv", utf32], ["cp1252.csv", cp1252]]) {
        const file = path.join(dir, name);
        fs.writeFileSync(file, bytes);
        const want = run_program(file, controls_of([]));
        assert.equal(want.status, 0, name);
        const got = await grade_in_page(file, controls_of([]));
        assert.equal(got.report, want.stdout, name);
        same_messages(got.messages, want.messages);
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test("the saved report is grade_class --output csv --all's", async () => {
    const file = path.join(data, "platforms/canvas.csv");
    const c = { ...controls_of([]), missing: "skip", incomplete: "report" };
    const want = run_program(file, c, ["--output=csv"]);
    await grade_in_page(file, c);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "page-save-"));
    try {
      const cdp = await page.createCDPSession();
      await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: dir });
      await page.click("#save");
      const saved = path.join(dir, "canvas-report.csv");
      for (let i = 0; i < 100 && !fs.existsSync(saved); ++i) {
        await new Promise((r) => setTimeout(r, 50));
      }
      assert.equal(fs.readFileSync(saved, "utf8"), want.stdout);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test("it grades with the network off", async () => {
    await page.setOfflineMode(true);
    try {
      await page.reload({ waitUntil: "load" });
      await page.waitForSelector("body[data-ready]");
      const file = path.join(data, "workbooks/grades.xlsx");
      const want = run_program(file, controls_of([]));
      const got = await grade_in_page(file, controls_of([]));
      assert.equal(got.report, want.stdout);
    } finally {
      await page.setOfflineMode(false);
    }
  });

  test("the browser made no request but the page's own loads", () => {
    const page_url = pathToFileURL(page_path).href;
    assert.deepEqual(requests.filter((u) => u !== page_url), []);
    assert.ok(requests.length >= 1);
  });
});
