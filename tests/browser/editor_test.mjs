// The zoz7-preview editor in a real browser: Debian's chromium, driven by
// playwright-core. The server runs on a free loopback port over a copy of
// scene.json (and its image) in a temporary folder; what the page shows is checked against
// zoz7-preview's own output for the same scene.
//
//   node editor_test.mjs ZOZ7_PREVIEW [SCREENSHOT.png]
//
// Prints what it measured (the time from a field change to the new picture
// on screen) and "browser: N passed, N failed"; exits 1 on a failure.
import {execFileSync, spawn, spawnSync} from 'node:child_process';
import {copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {inflateSync} from 'node:zlib';
import {chromium} from 'playwright-core';

import {designerChecks} from './designer_checks.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [tool, screenshot] = process.argv.slice(2);
if (!tool) {
  console.error('usage: node editor_test.mjs ZOZ7_PREVIEW [SCREENSHOT.png]');
  process.exit(2);
}
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const waitMs = 20000;

let passed = 0;
let failed = 0;
function check(name, ok, detail) {
  if (ok) {
    ++passed;
    console.log('ok      ' + name);
  } else {
    ++failed;
    console.log('FAILED  ' + name + (detail ? '\n' + detail : ''));
  }
}

// The scene in a folder of its own, so that a write anywhere but an explicit
// save shows.
const work = mkdtempSync(join(tmpdir(), 'zoz7-editor-'));
const folder = join(work, 'scene');
const elsewhere = join(work, 'cli');
// scene.json's image: the preview tests' own.
const image = join(here, '..', '..', 'tools', 'preview', 'tests', 'scenes', 'two_by_two.png');
const scenePath = join(folder, 'scene.json');

// zoz7-preview on the command line: its picture, or what it prints.
function cliPicture(args) {
  const out = join(elsewhere, 'picture.png');
  execFileSync(
      tool, [scenePath, '-o', out, '--quiet', ...args], {stdio: ['ignore', 'ignore', 'inherit']});
  return readFileSync(out);
}
// A PNG less its "Source" text chunk, which names the scene file it was made from.
function withoutSource(png) {
  const kept = [png.subarray(0, 8)];
  for (let at = 8; at < png.length;) {
    const end = at + 12 + png.readUInt32BE(at);
    const chunk = png.subarray(at, end);
    const source =
        chunk.toString('latin1', 4, 8) === 'tEXt' && chunk.toString('latin1', 8, 15) === 'Source\0';
    if (!source) kept.push(chunk);
    at = end;
  }
  return Buffer.concat(kept);
}
// zoz7-preview's picture of a scene text, as the page holds it.
function cliPictureOf(text, args = []) {
  const path = join(elsewhere, 'current.json');
  const out = join(elsewhere, 'current.png');
  writeFileSync(path, text);
  execFileSync(
      tool, [path, '-o', out, '--quiet', ...args], {stdio: ['ignore', 'ignore', 'inherit']});
  return readFileSync(out);
}
// The RGBA bytes of an 8-bit RGBA PNG, not interlaced (what zoz7-preview
// writes), decoded here rather than by the browser under test.
function pngPixels(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const idat = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT')
      idat.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= 4 ? out[y * stride + x - 4] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
      const p = a + b - c;
      const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const add = [0, a, b, (a + b) >> 1, paeth][filter];
      out[y * stride + x] = (row[x] + add) & 0xff;
    }
  }
  return out;
}
function cliPick(x, y) {
  return execFileSync(tool, [scenePath, '--pick', x + ',' + y], {encoding: 'utf8'});
}
// zoz7-preview --pick of a scene text, as the page holds it.
function cliPickOf(text, x, y) {
  const path = join(elsewhere, 'current.json');
  writeFileSync(path, text);
  return execFileSync(tool, [path, '--pick', x + ',' + y], {encoding: 'utf8'});
}
// The message of a bad scene text, without "zoz7-preview: PATH: ".
function cliMessage(text) {
  const path = join(elsewhere, 'bad.json');
  writeFileSync(path, text);
  try {
    execFileSync(tool, [path, '-o', join(elsewhere, 'bad.png')], {stdio: 'pipe'});
  } catch (e) {
    return String(e.stderr).trim().replace('zoz7-preview: ' + path + ': ', '');
  }
  return '(no error)';
}
// What zoz7-preview warns of for a scene text, as it prints it.
function cliWarnings(text) {
  const path = join(elsewhere, 'warned.json');
  writeFileSync(path, text);
  const run =
      spawnSync(tool, [path, '-o', join(elsewhere, 'warned.png'), '--quiet'], {encoding: 'utf8'});
  return run.stderr;
}
// What zoz7-preview --lint says of the key in the scene text.
function cliLint(text, key) {
  const path = join(elsewhere, 'linted.json');
  writeFileSync(path, text);
  const run = spawnSync(tool, [path, '--lint'], {encoding: 'utf8'});
  return run.stdout.split('\n')
      .filter((line) => line.startsWith(key + ': '))
      .map((line) => line.slice(key.length + 2))
      .join('\n');
}
function cliOptionMessage(args) {
  try {
    execFileSync(tool, args, {stdio: 'pipe'});
  } catch (e) {
    return String(e.stderr).trim().replace(/^zoz7-preview: /, '').replace(/ \(see --help\)$/, '');
  }
  return '(no error)';
}

function startServer() {
  const server =
      spawn(tool, ['--serve', '127.0.0.1:0', scenePath], {stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => {
      server.kill('SIGKILL');
      reject(new Error('no URL from the server: ' + out));
    }, waitMs);
    // The page's address is the one printed, token and all.
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /(http:\/\/127\.0\.0\.1:\d+\/)\?token=([0-9a-f]+) /.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({server, url: m[0].trimEnd(), base: m[1], token: m[2]});
      }
    });
    server.on('exit', (code) => reject(new Error('the server ended with ' + code + ': ' + out)));
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Whatever fails on the way, the browser is closed, the server ended and
// the temporary folder removed (in the finally below).
let server = null;
let url = null;
let base = null;
let token = null;
let exited = null;
let browser = null;
let end = null;
try {
  mkdirSync(folder);
  mkdirSync(elsewhere);
  copyFileSync(join(here, 'scene.json'), join(folder, 'scene.json'));
  copyFileSync(image, join(folder, 'two_by_two.png'));
  copyFileSync(image, join(elsewhere, 'two_by_two.png'));
  ({server, url, base, token} = await startServer());
  exited = new Promise((resolve) => server.on('exit', (code, signal) => resolve({code, signal})));
  browser = await chromium.launch({executablePath: browserPath, args: ['--no-sandbox']});
  const page = await browser.newPage({viewport: {width: 1600, height: 1000}});
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));

  // Waits for a picture of lane A of the given kind after the given count
  // of pictures shown, and gives the first. A full one must be of the
  // page's scene as it is now: under load the edits can straddle the
  // 250 ms the controls must be still, and a full picture of the scene
  // half-way through them is not the one to compare.
  const shown = () => page.evaluate(() => window.zoz7Editor.shown.length);
  async function nextPicture(after, kind) {
    const wanted = ([n, k]) => {
      const now = window.zoz7Editor.sceneText();
      return window.zoz7Editor.shown.slice(n).find(
          (e) => e.lane === 'A' && e.kind === k && (k !== 'full' || e.scene === now));
    };
    await page.waitForFunction(wanted, [after, kind], {timeout: waitMs});
    return page.evaluate(wanted, [after, kind]);
  }
  const pictureBytes = async () =>
      Buffer.from(await page.evaluate(() => Array.from(window.zoz7Editor.lastPng.A.bytes)));
  async function load() {
    await page.goto(url);
    await page.waitForFunction(
        () => window.zoz7Editor && window.zoz7Editor.ready, null, {timeout: waitMs});
    await nextPicture(0, 'full');
  }
  const row = (where) => page.locator(`.row[data-where="${where}"]`);
  async function save() {
    const saved = page.evaluate(
        () => new Promise(
            (resolve) => document.addEventListener('zoz7-saved', resolve, {once: true})));
    await page.click('#save');
    await saved;
  }

  await load();
  const original = readFileSync(scenePath, 'utf8');

  // The token: taken out of the address bar, kept for the tab (a reload
  // works), and asked of every other client.
  check('the token is not left in the address bar', page.url() === base, page.url());
  await page.reload();
  await page.waitForFunction(
      () => window.zoz7Editor && window.zoz7Editor.ready, null, {timeout: waitMs});
  check('a reload keeps the token', await page.locator('#top-error').isHidden());
  const refusedUrl = base + '?token=...';
  const tries = [
    ['no token', {}],
    ['the token less its first character', {'X-Zoz7-Token': token.slice(1)}],
    ['the token and one more', {'X-Zoz7-Token': token + '0'}],
  ];
  for (const [name, headers] of tries) {
    const res = await fetch(base + 'api/scene', {headers});
    const message = (await res.json()).error;
    check(
        'another program with ' + name + ' is refused',
        res.status === 403 && message.endsWith(refusedUrl), res.status + ' ' + message);
  }
  check(
      'the token is the way in',
      (await fetch(base + 'api/scene', {headers: {'X-Zoz7-Token': token}})).status === 200);
  {
    const stranger = await browser.newPage();
    await stranger.goto(base);
    await stranger.waitForFunction(
        () => !document.getElementById('top-error').hidden, null, {timeout: waitMs});
    const told = await stranger.locator('#top-error').textContent();
    check(
        'a page opened without the token says where the address is', told.endsWith(refusedUrl),
        told);
    await stranger.close();
  }

  // A colour and an exponent, typed as a decimal and as exact bits.
  let n = await shown();
  await row('materials.gold.fields.diffuse_color')
      .locator('input[type="text"]')
      .first()
      .fill('0.25');
  await row('materials.pictured.fields.specular_exponent')
      .locator('input[type="text"]')
      .fill('bits:41a00000');
  await nextPicture(n, 'quick');
  const full = await nextPicture(n, 'full');
  check('a quick pass, then the full picture', full.width === 512 && full.height === 512);
  const pageText = await page.evaluate(() => window.zoz7Editor.sceneText());
  check(
      'the scene holds the numbers as typed',
      pageText.includes('"diffuse_color": ["0.25", 0.58, 0.18]') &&
          pageText.includes('"specular_exponent": "bits:41a00000"'),
      pageText);
  check('nothing written before a save', readFileSync(scenePath, 'utf8') === original);
  await save();
  check(
      'save changes the two values edited and nothing else',
      readFileSync(scenePath, 'utf8') ===
          original.replace('"diffuse_color": [0.83,', '"diffuse_color": [0.25,')
              .replace('"specular_exponent": 12', '"specular_exponent": "bits:41a00000"'),
      readFileSync(scenePath, 'utf8'));
  check(
      'the full picture is zoz7-preview\'s, byte for byte',
      (await pictureBytes()).equals(cliPicture([])));

  // Another program's change since the page read the file: save is refused
  // and says so; reload takes the file's, overwrite replaces it.
  const theirs =
      pageText.replace('"specular_exponent": "bits:41a00000"', '"specular_exponent": 30');
  async function conflictedSave() {
    const told = page.evaluate(
        () => new Promise(
            (resolve) => document.addEventListener('zoz7-conflict', resolve, {once: true})));
    await page.click('#save');
    await told;
  }
  writeFileSync(scenePath, theirs);
  await conflictedSave();
  check(
      'a file changed on disk is not saved over',
      readFileSync(scenePath, 'utf8') === theirs &&
          (await page.locator('#conflict-message').textContent())
              .startsWith(scenePath + ' changed on disk since the page loaded it'));
  n = await shown();
  await page.click('#reload');
  await nextPicture(n, 'full');
  check(
      'reload: the file\'s scene',
      (await page.evaluate(() => window.zoz7Editor.sceneText())) === theirs &&
          await page.locator('#conflict').isHidden());
  writeFileSync(scenePath, pageText);
  await conflictedSave();
  await page.click('#overwrite');
  await page.waitForFunction(
      () => document.getElementById('conflict').hidden, null, {timeout: waitMs});
  check('overwrite: the page\'s scene over the file', readFileSync(scenePath, 'utf8') === theirs);

  // A click on a pixel of the picture, from the top of the page (where the
  // picture is in view), and whether the page's pick of it came back.
  async function pickPixel(x, y) {
    await page.evaluate(() => window.scrollTo(0, 0));
    const picked = page.evaluate(
        (ms) => new Promise((resolve, reject) => {
          document.addEventListener('zoz7-picked', resolve, {once: true});
          setTimeout(() => reject(new Error('no pick within ' + ms + ' ms')), ms);
        }),
        waitMs);
    const box = await page.locator('#picture').boundingBox();
    await page.mouse.click(
        box.x + (x + 0.5) * box.width / 512, box.y + (y + 0.5) * box.height / 512);
    return picked.then(() => true, () => false);
  }

  // A pixel's account.
  const [px, py] = [300, 220];
  await pickPixel(px, py);
  const account = await page.locator('#pick').textContent();
  check(
      'the pick account is zoz7-preview --pick\'s', account === cliPick(px, py),
      account + '\n---\n' + cliPick(px, py));
  // Each request of the page failing, the server gone or answering an
  // error: said where that action shows what it did, in the same words
  // for every action, nothing shown as done that was not, no script error;
  // and the action works again once the server answers. The edits are of
  // a number shading does not read, so that the picture and the pixel's
  // account stay as they are.
  const failures = [
    [
      'the server gone', (route) => route.abort('connectionrefused'),
      /^no answer from the server: .+ \(is zoz7-preview --serve still running\?\)$/
    ],
    [
      'an error answer', (route) => route.fulfill({status: 500, json: {error: 'stand-in failure'}}),
      /^stand-in failure$/
    ],
  ];
  let retypes = 0;
  const exponentBox =
      row('materials.pictured.fields.specular_exponent').locator('input[type="text"]');
  const retyped = () => exponentBox.fill(`30.${'0'.repeat(++retypes)}`);
  async function retype() {
    await retyped();
    await page.keyboard.press('Tab');
  }
  const sceneNow = () => page.evaluate(() => window.zoz7Editor.sceneText());
  const topError = '#top-error';
  const sweepError = '[data-where="sweep"] .field-error';
  const sweepShown = () => page.locator('#sweep-strip canvas').count();
  async function sweepOnce() {
    await page.click('#sweep-run');
    return page
        .waitForFunction(
            (box) => document.querySelectorAll('#sweep-strip canvas').length === 1 &&
                document.querySelector(box).textContent === '',
            sweepError, {timeout: waitMs})
        .then(() => true, () => false);
  }
  let downloads = 0;
  page.on('download', () => ++downloads);
  const actions = [
    {
      name: 'pick',
      path: '**/api/pick',
      at: '#pick',
      act: () => pickPixel(px, py),
      again: async () =>
          await pickPixel(px, py) && (await page.locator('#pick').textContent()) === account,
    },
    {
      name: 'picture',
      path: '**/api/render',
      at: topError,
      act: retype,
      again: async () => {
        const m = await shown();
        await retype();
        await nextPicture(m, 'full');
        return page.locator(topError).isHidden();
      },
    },
    {
      name: 'save',
      path: '**/api/save',
      at: topError,
      // A value changed, not only written another way: the file edited in
      // place would keep its bytes for that.
      before: async () => {
        await exponentBox.fill(String(30 + ++retypes));
        return {disk: readFileSync(scenePath, 'utf8'), scene: await sceneNow()};
      },
      act: () => page.click('#save'),
      // The click renders the edit, whose picture comes after the failure.
      kept: true,
      // Unsaved still, the file and the page's scene as they were.
      undone: async (was) => await page.locator('#dirty').isVisible() &&
          readFileSync(scenePath, 'utf8') === was.disk && (await sceneNow()) === was.scene,
      again: async (was) => {
        await save();
        const exponent = (text) =>
            String(JSON.parse(text).materials.pictured.fields.specular_exponent);
        const disk = readFileSync(scenePath, 'utf8');
        return exponent(disk) !== exponent(was.disk) && exponent(disk) === exponent(was.scene) &&
            await page.locator('#dirty').isHidden() && await page.locator(topError).isHidden();
      },
    },
    {
      name: 'Download MTL',
      path: '**/api/mtl',
      at: topError,
      act: () => page.click('#download-mtl'),
      before: () => downloads,
      undone: (was) => downloads === was,
      again: async () => {
        const offered = page.waitForEvent('download', {timeout: waitMs});
        await page.click('#download-mtl');
        return (await offered).suggestedFilename() === 'scene.mtl' &&
            await page.locator(topError).isHidden();
      },
    },
    {
      name: 'sweep',
      path: '**/api/render',
      lane: 'sweep',
      at: sweepError,
      // A sweep shown before: gone, not left as if it were this one's.
      before: async () => {
        await page.selectOption('#sweep-field', {label: 'gold: specular_exponent'});
        await page.fill('#sweep-values', '2, 20');
        const swept = await sweepOnce();
        await retyped();
        return swept;
      },
      act: () => page.click('#sweep-run'),
      kept: true,
      undone: async (was) => was && (await sweepShown()) === 0,
      again: sweepOnce,
    },
  ];
  for (const action of actions) {
    let was = null;
    for (const [name, answer, message] of failures) {
      const errors = pageErrors.length;
      if (action.before) was = await action.before();
      // Only the action's own requests fail: a sweep's, not the pictures' of A.
      await page.route(action.path, (route) => {
        if (action.lane && JSON.parse(route.request().postData()).lane !== action.lane)
          return route.continue();
        return answer(route);
      });
      await action.act();
      const said = await page
                       .waitForFunction(
                           ([at, pattern]) => {
                             const e = document.querySelector(at);
                             return !e.closest('[hidden]') &&
                                 new RegExp(pattern).test(e.textContent) &&
                                 {text: e.textContent, marked: e.classList.contains('error')};
                           },
                           [action.at, message.source], {timeout: 5000})
                       .then((h) => h.jsonValue(), () => null);
      await page.unroute(action.path);
      // Still said once A's picture of an edit made just before is in.
      if (said && action.kept) {
        await page.waitForFunction(() => window.zoz7Editor.settled(), null, {timeout: waitMs});
        said.kept = message.test(await page.locator(action.at).textContent());
      }
      const undone = action.undone ? await action.undone(was) : true;
      check(
          'a ' + action.name + ' request with ' + name +
              ': a message where it shows, marked, kept, nothing done, no script error',
          said && said.marked && said.kept !== false && undone && pageErrors.length === errors,
          JSON.stringify({
            said,
            shown: await page.locator(action.at).textContent(),
            undone,
            errors: pageErrors.slice(errors)
          }));
    }
    check('after a failed ' + action.name + ' request the next one works', await action.again(was));
  }

  // The orbit camera: a drag turns the view and picks nothing, the wheel
  // zooms out, Home puts back the view the scene was loaded with.
  const viewOf = async () =>
      JSON.parse(await page.evaluate(() => window.zoz7Editor.sceneText())).view;
  const loadedView = JSON.stringify(await viewOf());
  const box = await page.locator('#picture').boundingBox();
  await page.mouse.move(box.x + 100, box.y + 100);
  await page.mouse.down();
  await page.mouse.move(box.x + 160, box.y + 130, {steps: 5});
  await page.mouse.up();
  const turned = await viewOf();
  check(
      'a drag turns the view', turned && JSON.stringify(turned) !== loadedView,
      JSON.stringify(turned));
  check('a drag picks nothing', (await page.locator('#pick').textContent()) === account);
  await page.mouse.wheel(0, 100);
  await page.waitForFunction(
      (w) => JSON.parse(window.zoz7Editor.sceneText()).view.width > w, turned.width || 6,
      {timeout: waitMs});
  check('the wheel zooms out', (await viewOf()).width > (turned.width || 6));
  await page.keyboard.press('Home');
  check(
      'Home puts back the loaded view', JSON.stringify(await viewOf()) === loadedView,
      JSON.stringify(await viewOf()));
  await nextPicture(await shown(), 'full');

  // Bad input: the command line's message, beside the field.
  n = await shown();
  const exponent = row('materials.gold.fields.specular_exponent');
  await exponent.locator('input[type="text"]').fill('shiny');
  await page.waitForFunction(
      () => document
                .querySelector(
                    '.row[data-where="materials.gold.fields.specular_exponent"] .field-error')
                .textContent !== '',
      null, {timeout: waitMs});
  const shownError = await exponent.locator('.field-error').textContent();
  const badText = await page.evaluate(() => window.zoz7Editor.sceneText());
  const expected = cliMessage(badText);
  check(
      'a bad number: the command line\'s message beside its field',
      shownError === scenePath + ': ' + expected, shownError + '\n---\n' + expected);
  await exponent.locator('input[type="text"]').fill('60');
  await nextPicture(n, 'full');
  check(
      'the message goes once the value is good',
      (await exponent.locator('.field-error').textContent()) === '');
  await page.fill('#size', '0x5');
  await page.press('#size', 'Enter');
  await page.waitForFunction(
      () => document.querySelector('[data-where="--size"] .field-error').textContent !== '', null,
      {timeout: waitMs});
  const sizeError = await page.locator('[data-where="--size"] .field-error').textContent();
  check(
      'a bad size: the command line\'s message beside the box',
      sizeError === cliOptionMessage(['--size', '0x5']), sizeError);
  // A picture of another size: the pick at its place in it, never a pixel it lacks.
  n = await shown();
  await page.fill('#size', '256x128');
  await page.press('#size', 'Enter');
  await nextPicture(n, 'full');
  await page
      .waitForFunction(
          () => /^pixel \d+, \d+ of 256 x 128/.test(document.getElementById('pick').textContent),
          null, {timeout: waitMs})
      .catch(() => {});  // the check below says what it shows instead
  const smaller = await page.locator('#pick').textContent();
  check(
      'a smaller picture: the pick at its place in it',
      smaller.startsWith('pixel 150, 55 of 256 x 128') &&
          (await page.locator('#pick-where').textContent()) === '150, 55',
      smaller.slice(0, 100));
  n = await shown();
  await page.fill('#size', '');
  await page.press('#size', 'Enter');
  await nextPicture(n, 'full');
  // Back at the size it was picked in: the pixel picked, the mark on it,
  // rather than one rounded to the smaller picture and back.
  await page
      .waitForFunction(
          () => /^pixel \d+, \d+ of 512 x 512/.test(document.getElementById('pick').textContent),
          null, {timeout: waitMs})
      .catch(() => {});  // the check below says what it shows instead
  const back = await page.evaluate(() => {
    const m = document.getElementById('pick-mark').style;
    const c = document.getElementById('picture');
    return {
      account: document.getElementById('pick').textContent.slice(0, 100),
      where: document.getElementById('pick-where').textContent,
      // The pixel whose centre the mark is placed on.
      mark: [m.left, m.top].map((v) => Math.floor(parseFloat(v) * c.width / c.clientWidth)),
    };
  });
  check(
      'the picture back at its size: the pick on the pixel picked',
      back.account.startsWith(`pixel ${px}, ${py} of 512 x 512`) && back.where === px + ', ' + py &&
          back.mark.join() === px + ',' + py,
      JSON.stringify(back));

  // A base colour left unset: zoz7-preview's warning, beside the material.
  const warningOf = () =>
      page.locator('fieldset[data-where="materials.gold"] > .warning').textContent();
  check('no warning while every base colour is set', (await warningOf()) === '');
  n = await shown();
  await row('materials.gold.fields.diffuse_color').locator('button.reset').click();
  await nextPicture(n, 'full');
  const warned = await warningOf();
  const cliWarned = cliWarnings(await page.evaluate(() => window.zoz7Editor.sceneText()));
  check(
      'an unset base colour: the command line\'s warning beside the material',
      warned !== '' && 'zoz7-preview: ' + warned + '\n' === cliWarned,
      warned + '\n---\n' + cliWarned);
  n = await shown();
  await row('materials.gold.fields.diffuse_color')
      .locator('input[type="text"]')
      .first()
      .fill('0.25');
  await nextPicture(n, 'full');
  check('the warning goes once the colour is set', (await warningOf()) === '');

  // What --lint finds, beside its field in the command line's words; gone once fixed.
  const goldExponent = 'materials.gold.fields.specular_exponent';
  const lintOf = () => row(goldExponent).locator('.field-lint').textContent();
  check('no lint finding beside a good exponent', (await lintOf()) === '');
  n = await shown();
  await row(goldExponent).locator('input[type="text"]').fill('NaN');
  await nextPicture(n, 'full');
  const linted = await lintOf();
  const cliLinted = cliLint(await page.evaluate(() => window.zoz7Editor.sceneText()), goldExponent);
  check(
      'a NaN exponent: zoz7-preview --lint\'s finding beside the field',
      linted.startsWith('nan: pow(R.V, NaN)') && linted === cliLinted,
      linted + '\n---\n' + cliLinted);
  n = await shown();
  await row(goldExponent).locator('input[type="text"]').fill('60');
  await nextPicture(n, 'full');
  check('the finding goes once the exponent is good', (await lintOf()) === '');

  // A light moved and recoloured, a material of another kind.
  n = await shown();
  await row('lights[2].position').locator('input[type="text"]').first().fill('-1.5');
  await row('lights[1].color').locator('input[type="color"]').fill('#ffd9b3');
  await page.selectOption('fieldset[data-where="objects[3].material"] > legend select', 'complex');
  await nextPicture(n, 'full');
  const changedText = await page.evaluate(() => window.zoz7Editor.sceneText());
  const own = JSON.parse(changedText).objects[3].material;
  check(
      'a light moved and recoloured',
      changedText.includes('"position": ["-1.5", 1, 2]') &&
          changedText.includes('"color": ["1", "0.8509804", "0.7019608"]'),
      changedText);
  check(
      'a new kind keeps the fields both kinds have',
      own.material === 'complex' && JSON.stringify(own.fields) === '{"diffuse_color":[1,1,1]}' &&
          JSON.stringify(own.textures) === '{}',
      JSON.stringify(own));
  check(
      'no message after those',
      (await page.locator('.field-error:not(:empty)').count()) === 0 &&
          await page.locator('#top-error').isHidden());

  // Saved, reloaded: the same scene and the same picture.
  await save();
  const savedText = readFileSync(scenePath, 'utf8');
  const before = await pictureBytes();
  await load();
  check(
      'reloaded: the same scene',
      JSON.stringify(JSON.parse(await page.evaluate(() => window.zoz7Editor.sceneText()))) ===
          JSON.stringify(JSON.parse(savedText)));
  check(
      'reloaded: the same picture',
      (await pictureBytes()).equals(before) && before.equals(cliPicture([])));
  check(
      'the folder holds only the scene and its image',
      JSON.stringify(readdirSync(folder).sort()) ===
          JSON.stringify(['scene.json', 'two_by_two.png']),
      readdirSync(folder).join(' '));

  // Fast colour-picker changes, as a designer drags and lets go: 500, each
  // an input then a change event, in bursts of 10 a few milliseconds apart,
  // so that many arrive while renders run. Once each burst settles, the
  // picture on screen must be zoz7-preview's of the page's scene.
  let stale = 0;
  let status = '';
  for (let burst = 0; burst < 50; ++burst) {
    await page.evaluate(async (b) => {
      const picker = document.querySelector(
          '.row[data-where="materials.gold.fields.diffuse_color"] input[type="color"]');
      for (let i = 0; i < 10; ++i) {
        const v = ((b * 10 + i) * 37) % 256;
        picker.value = '#' + v.toString(16).padStart(2, '0') + '8020';
        picker.dispatchEvent(new Event('input', {bubbles: true}));
        picker.dispatchEvent(new Event('change', {bubbles: true}));
        await new Promise((resolve) => setTimeout(resolve, (i * 7) % 25));
      }
    }, burst);
    try {
      await page.waitForFunction(() => window.zoz7Editor.settled(), null, {timeout: waitMs});
    } catch {
      ++stale;  // a picture that never comes
      continue;
    }
    const [text, bytes, said] = await page.evaluate(
        () =>
            [window.zoz7Editor.sceneText(), Array.from(window.zoz7Editor.lastPng.A.bytes),
             document.getElementById('status').textContent]);
    if (!withoutSource(Buffer.from(bytes)).equals(withoutSource(cliPictureOf(text)))) ++stale;
    status = said;
  }
  check(
      '500 picker changes: every settled picture is the latest edit\'s', stale === 0,
      stale + ' of 50 stale');
  check(
      'the status line names the picture and its edit',
      /^full picture of edit \d+, 512/.test(status), status);

  // Field change to picture on screen, at 512 x 512: a slider moved, as a
  // drag moves it, then let go.
  const quick = [];
  const settled = [];
  const fullRender = [];
  for (let i = 0; i < 7; ++i) {
    n = await shown();
    const t0 = await page.evaluate((value) => {
      const s = document.querySelector(
          '.row[data-where="materials.gold.fields.specular_exponent"] input[type="range"]');
      const t = performance.now();
      s.value = value;
      s.dispatchEvent(new Event('input', {bubbles: true}));
      return t;
    }, String(20 + 10 * i));
    const q = await nextPicture(n, 'quick');
    const f = await nextPicture(n, 'full');
    quick.push(q.at - t0);
    settled.push(f.at - t0);
    fullRender.push(f.ms);
  }
  console.log(
      `measured at 512 x 512: field change to the quick picture (1 sample) on screen: median ${
          median(quick).toFixed(1)} ms ` +
      `(${
          quick.map((x) => x.toFixed(0))
              .join(
                  ', ')}); to the full picture (4 samples, after the 250 ms the controls must be still): ` +
      `median ${median(settled).toFixed(1)} ms, of which the full render's request to screen ${
          median(fullRender).toFixed(1)} ms`);

  // A/B and a sweep, for the screenshot and to see them work.
  const bText = await page.evaluate(() => window.zoz7Editor.sceneText());
  await page.click('#keep-b');
  n = await shown();
  await row('materials.gold.fields.diffuse_color').locator('input[type="text"]').nth(1).fill('0.2');
  await nextPicture(n, 'full');
  await page.check('input[name="ab-mode"][value="diff"]');
  const differ = await page.locator('#diff-count').textContent();
  check(
      'A/B: the pixels that differ are counted', /^[1-9]\d* of 262144 pixels differ$/.test(differ),
      differ);
  await page.check('input[name="ab-mode"][value="split"]');
  // In the split view a pixel right of the split is B's: its account is
  // that of the scene kept as B.
  const pickedB = await pickPixel(400, py);
  const whereB = await page.locator('#pick-where').textContent();
  const accountB = await page.locator('#pick').textContent();
  check(
      'a pick right of the split is of the scene kept as B',
      pickedB && whereB === '400, ' + py + ' (B)' && accountB === cliPickOf(bText, 400, py),
      whereB + '\n' + accountB);
  // A sweep is one request and one picture: the command line's --sweep of
  // the page's scene, its panels and labels, byte for byte, in either view,
  // a colour swept as [r,g,b] included.
  async function sweep(label, values, encoding) {
    await page.selectOption('#sweep-field', {label});
    await page.fill('#sweep-values', values);
    await page.click('#sweep-run');
    await page.waitForFunction(
        (e) => window.zoz7Editor.settled() &&
            document.querySelectorAll('#sweep-strip canvas').length === 1 &&
            window.zoz7Editor.sweepEncoding === e,
        encoding, {timeout: waitMs});
    const [text, bytes, pixels, size, swept, error] = await page.evaluate(() => {
      const c = document.querySelector('#sweep-strip canvas');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      return [
        window.zoz7Editor.sceneText(), Array.from(c.png), Array.from(data), c.size, c.sweep,
        document.querySelector('[data-where="sweep"] .field-error').textContent
      ];
    });
    const cli = cliPictureOf(text, ['--size', size, '--sweep', swept, '--encoding', encoding]);
    const want = pngPixels(cli);
    let differ = want.length === pixels.length ? 0 : 1;
    for (let i = 0; i < want.length; ++i) differ += want[i] !== pixels[i] ? 1 : 0;
    const same = withoutSource(Buffer.from(bytes)).equals(withoutSource(cli));
    return {swept, differ, same, error};
  }
  const exponents = await sweep('gold: specular_exponent', '2, 20, 200', 'linear');
  check(
      'a sweep is the command line\'s --sweep picture, byte for byte',
      exponents.swept === 'gold.specular_exponent=2, 20, 200' && exponents.same &&
          exponents.differ === 0,
      JSON.stringify(exponents));
  const colours = await sweep('gold: diffuse_color', '[1,0,0],[0,0,1]', 'linear');
  check(
      'a colour sweep as [r,g,b] values is the command line\'s',
      colours.same && colours.differ === 0 && colours.error === '', JSON.stringify(colours));
  await page.fill('#sweep-values', '[1,0,0],[0,1]');
  await page.click('#sweep-run');
  await page.waitForFunction(
      () => document.querySelector('[data-where="sweep"] .field-error').textContent !== '', null,
      {timeout: waitMs});
  const refused = await page.locator('[data-where="sweep"] .field-error').textContent();
  check(
      'a bad sweep value gets the command line\'s message',
      refused ===
          '--sweep gold.diffuse_color value 2: expected a colour as r:g:b or [r,g,b], got "[0,1]"',
      refused);
  await sweep('gold: specular_exponent', '2, 20, 200', 'linear');
  await page.selectOption('#encoding', 'srgb');
  await page.waitForFunction(
      () => window.zoz7Editor.settled() && window.zoz7Editor.sweepEncoding === 'srgb', null,
      {timeout: waitMs});
  const srgb = await sweep('gold: specular_exponent', '2, 20, 200', 'srgb');
  check('in the sRGB view too', srgb.same && srgb.differ === 0, JSON.stringify(srgb));
  const [viewText, viewBytes] = await page.evaluate(
      () => [window.zoz7Editor.sceneText(), Array.from(window.zoz7Editor.lastPng.A.bytes)]);
  check(
      'the sRGB view is zoz7-preview --encoding srgb\'s picture',
      withoutSource(Buffer.from(viewBytes))
          .equals(withoutSource(cliPictureOf(viewText, ['--encoding', 'srgb']))));
  await page.selectOption('#encoding', 'linear');
  // The picture of the README: the A/B split, the sweep and a pixel's
  // account, before the designer's checks open the scene afresh.
  if (screenshot) {
    check('the screenshot\'s pixel is picked', await pickPixel(px, py));
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.evaluate(
        () => document.querySelectorAll('img').forEach((i) => i.decode && i.decode()));
    await page.screenshot({path: screenshot});
    console.log('screenshot: ' + screenshot);
  }
  await designerChecks({
    page,
    check,
    row,
    scenePath,
    load,
    shown,
    nextPicture,
    pictureBytes,
    cliPictureOf,
    cliPickOf,
    pickPixel,
    withoutSource,
    base,
    token,
  });
  check('no script errors on the page', pageErrors.length === 0, pageErrors.join('\n'));
} finally {
  if (browser) await browser.close().catch((e) => check('the browser closes', false, String(e)));
  if (server) {
    server.kill('SIGTERM');
    // One that does not end on SIGTERM is killed, and the check below fails.
    const late = setTimeout(() => server.kill('SIGKILL'), waitMs);
    end = await exited;
    clearTimeout(late);
  }
  rmSync(work, {recursive: true, force: true});
}
check('SIGTERM ends the server with status 0', end.code === 0, JSON.stringify(end));
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
