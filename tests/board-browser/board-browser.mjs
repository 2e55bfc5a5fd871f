// The station's board in a real browser (Debian's chromium, headless, driven by playwright-core)
// against a station writing simulated devices: tiles go from waiting to writing to done, a refused
// and a failed device show their reasons, a swapped device starts the next cycle, the page says
// when the station has ended, and follows a station started again on its address. A refusal shows its
// tag and the tag's English gist beside the device's text. A page refused because the board is open on
// too many pages says so and is served once a place is free. Screenshots go to SHOTS.
//   node board-browser.mjs FLASH SIM SHOTS
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { connect } from "node:net";
import { join } from "node:path";
import { chromium } from "playwright-core";

const [flash, simProgram, shots] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), "board-browser-"));
mkdirSync(shots, { recursive: true });
const small = ["--pages", "16", "--blocks-per-page", "4", "--block-size", "64"];
writeFileSync(join(work, "small.hex"), ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n");
const children = [];

function fail(text) {
  throw new Error(text);
}

// Resolves when check() holds, polling; fails after a minute.
async function until(what, check) {
  const deadline = Date.now() + 60000;
  while (!(await check())) {
    if (Date.now() > deadline) fail("timed out waiting for " + what);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A simulator on a link of its own; resolves once it says it is ready.
async function sim(name, options) {
  const link = join(work, name);
  const child = spawn(simProgram, ["--link", link, "--flash-out", link + ".bin", ...small, ...options],
                      { stdio: ["ignore", "pipe", "ignore"] });
  children.push(child);
  let out = "";
  child.stdout.on("data", (data) => { out += data; });
  await until(name + " ready", () => out.startsWith("ready"));
  return link;
}

let station;
let browser;
try {
  const control = join(work, "control");
  const written = await sim("written", ["--describe", "171001", "--answer-after", "5", "--control", control]);
  const refused = await sim("refused", ["--describe", "171115"]);
  const broken = await sim("broken", ["--describe", "171001", "--hangup-after", "40"]);

  let err = "";
  station = spawn(flash, ["write", "-p", "1=" + written, "-p", "2=" + refused, "-p", "3=" + broken,
                          "-H", join(work, "small.hex"), "--wait", "--board", "127.0.0.1:0"],
                  { stdio: ["ignore", "ignore", "pipe"] });
  children.push(station);
  station.stderr.on("data", (data) => { err += data; });
  const ended = new Promise((resolve) => station.on("exit", (code) => resolve(code)));
  let url;
  await until("the board's address", () => {
    const match = /board is at (http:\/\/[0-9.:]+\/)/.exec(err);
    url = match && match[1];
    return url;
  });

  // A fresh profile each run.
  browser = await chromium.launchPersistentContext(join(work, "profile"), {
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
    viewport: { width: 1280, height: 900 },
  });
  const page = browser.pages()[0] || (await browser.newPage());
  const elsewhere = [];
  page.on("request", (request) => { if (!request.url().startsWith(url)) elsewhere.push(request.url()); });

  await page.goto(url);

  const tile = (label) => page.locator(".tile", { has: page.locator(".label", { hasText: new RegExp("^" + label + "$") }) });
  const stateOf = async (label) => (await tile(label).getAttribute("data-state", { timeout: 60000 })) || "";
  const textOf = async (label, part) => (await tile(label).locator(part).textContent({ timeout: 60000 })) || "";
  const shot = (name) => page.screenshot({ path: join(shots, name + ".png"), fullPage: true });

  // Slot 1 seen writing with its percent, then done; slot 2 refused and slot 3 failed, each with
  // its reason and the word of its state.
  await until("slot 1 writing", async () => (await stateOf("1")) === "writing");
  if (!/^writing \d+ %$/.test(await textOf("1", ".state"))) fail("no percent: " + (await textOf("1", ".state")));
  await shot("1-writing");
  await until("every slot's first outcome", async () =>
    (await stateOf("1")) === "done" && (await stateOf("2")) === "refused" && (await stateOf("3")) === "failed");
  await shot("2-outcomes");
  if ((await textOf("1", ".hint")) !== "take it off") fail("slot 1's hint: " + (await textOf("1", ".hint")));
  // The refusal's tag and its English gist beside the system's own text.
  if ((await textOf("2", ".reason .text")) !== "Дана версія вже записана в прилад!") {
    fail("slot 2's reason: " + (await textOf("2", ".reason")));
  }
  if ((await textOf("2", ".reason .tag")) !== "same-version") fail("slot 2's tag: " + (await textOf("2", ".reason")));
  if ((await textOf("2", ".reason .gist")) !== "same version already in the device") {
    fail("slot 2's gist: " + (await textOf("2", ".reason")));
  }
  if ((await textOf("3", ".hint")) !== "write it again") fail("slot 3's hint: " + (await textOf("3", ".hint")));
  if ((await textOf("3", ".reason")).trim() === "") fail("slot 3 shows no reason");
  // The state's word on each tile, not its colour alone.
  for (const label of ["1", "2", "3"]) {
    if ((await textOf(label, ".state")) !== (await stateOf(label))) fail("slot " + label + " has no state word");
  }
  const firmware = await page.locator("header").textContent();
  for (const part of ["small.hex", "171115"]) if (!firmware.includes(part)) fail("the header lacks " + part);
  if (!/[0-9a-f]{64}/.test(firmware)) fail("the header lacks the image hash");
  if ((await page.locator("#total-written").textContent()) !== "1") fail("total written");
  if ((await page.locator("#records tr").count()) !== 3) fail("records: " + (await page.locator("#records tr").count()));

  // The device behind slot 1 swapped: waiting, then the next one written.
  writeFileSync(control, "unplug\n");
  await until("slot 1 waiting", async () => (await stateOf("1")) === "waiting");
  await shot("3-waiting");
  writeFileSync(control, "plug 171002\n");
  await until("slot 1 writing again", async () => (await stateOf("1")) === "writing");
  await until("slot 1's second device", async () =>
    (await stateOf("1")) === "done" && (await textOf("1", ".counts")).includes("written 2"));
  if (!(await textOf("1", ".counts")).includes("171002")) fail("slot 1 does not name the new device");
  await shot("4-next-device");

  // The station stopped: the page says it has ended and that the connection is lost.
  station.kill("SIGINT");
  const code = await ended;
  if (code !== 5) fail("the station's exit code: " + code + "\n" + err);
  await until("the page to see the end", async () => (await page.locator("#link").textContent()).includes("connection lost"));
  if (!(await page.locator("#link").textContent()).includes("station ended")) fail("the page missed the end");
  await shot("5-ended");

  // A station started again on the same address: the page left open follows it by itself, without
  // being loaded again.
  await page.evaluate(() => { window.sameLoad = true; });
  const port = new URL(url).port;
  err = "";
  station = spawn(flash, ["write", "-p", "1=" + written, "-H", join(work, "small.hex"), "--wait",
                          "--board", "127.0.0.1:" + port], { stdio: ["ignore", "ignore", "pipe"] });
  children.push(station);
  station.stderr.on("data", (data) => { err += data; });
  const again = new Promise((resolve) => station.on("exit", (code) => resolve(code)));
  await until("the page to follow the new station", async () =>
    (await page.locator("#link").textContent()) === "live" && (await page.locator(".tile").count()) === 1 &&
    (await stateOf("1")) === "done" && (await textOf("1", ".counts")).includes("written 1"));
  if (!(await page.evaluate(() => window.sameLoad === true))) fail("the page was loaded again");
  await shot("6-next-station");
  // The board open on as many pages as it serves (this page, and plain sockets holding their
  // streams): a second page is refused, says so, and is served once a place is free, without
  // being loaded again.
  const holders = [];
  for (let i = 1; i < 64; i++) {
    const socket = connect(Number(new URL(url).port), "127.0.0.1");
    let got = "";
    await new Promise((resolve, reject) => {
      socket.on("data", (data) => { got += data; if (got.includes("data: ")) resolve(); });
      socket.on("error", reject);
      socket.write("GET /events HTTP/1.1\r\nHost: board\r\n\r\n");
    });
    holders.push(socket);
  }
  const second = await browser.newPage();
  await second.goto(url);
  const secondLink = async () => (await second.locator("#link").textContent()) || "";
  await until("the second page refused", async () => (await secondLink()).startsWith("not served"));
  // Not followed, but the state as it was is shown.
  await until("the refused page's state", async () => (await second.locator(".tile").count()) === 1);
  await second.screenshot({ path: join(shots, "7-refused.png"), fullPage: true });
  await second.evaluate(() => { window.sameLoad = true; });
  holders.pop().destroy();
  await until("the second page served", async () => (await secondLink()) === "live");
  if (!(await second.evaluate(() => window.sameLoad === true))) fail("the refused page was loaded again");
  if ((await second.locator(".tile").count()) !== 1) fail("the second page shows no slot");
  for (const socket of holders) socket.destroy();
  await second.close();

  station.kill("SIGINT");
  if ((await again) !== 0) fail("the second station's exit code\n" + err);
  if (elsewhere.length > 0) fail("requests elsewhere: " + elsewhere.join(" "));
  console.log("board in the browser: ok; screenshots in " + shots);
} finally {
  if (browser) await browser.close();
  for (const child of children) if (child.exitCode === null) child.kill("SIGTERM");
}
