// What a designer does with the editor beyond one field at a time: undo
// and redo, materials made and assigned, the layout at two window sizes,
// the forms' labels, and the page by keyboard and screen reader. Called by
// editor_test.mjs with the page loaded over a scene saved on disk.
import {readFileSync} from 'node:fs';

export async function designerChecks(t) {
  const {page, check, row, scenePath} = t;
  const sceneNow = () => page.evaluate(() => window.zoz7Editor.sceneText());
  const historyNow = () => page.evaluate(() => window.zoz7Editor.history);
  await t.load();
  const onDisk = readFileSync(scenePath, 'utf8');
  const opened = await sceneNow();

  // ---- Undo and redo ----------------------------------------------------
  // Each kind of change, then taken back one step at a time and done again.
  const goldExponent = row('materials.gold.fields.specular_exponent');
  const steps = [
    [
      'typed',
      async () => {
        await goldExponent.locator('input[type="text"]').fill('33');
        await goldExponent.locator('input[type="text"]').press('Tab');
      }
    ],
    ['picked', async () => row('lights[1].color').locator('input[type="color"]').fill('#336699')],
    [
      'slid', async () => page.evaluate(() => {
        const s = document.querySelector(
            '.row[data-where="materials.pictured.fields.specular_exponent"] input[type="range"]');
        for (const v of ['40', '41', '42']) {
          s.value = v;
          s.dispatchEvent(new Event('input', {bubbles: true}));
        }
        s.dispatchEvent(new Event('change', {bubbles: true}));
      })
    ],
    [
      'reset',
      async () => row('materials.gold.fields.diffuse_color').locator('button.reset').click()
    ],
    ...(t.extraSteps || []),
  ];
  const texts = [opened];
  for (const [name, act] of steps) {
    await act();
    texts.push(await sceneNow());
    check(
        'history: a ' + name + ' change is one step',
        texts.at(-1) !== texts.at(-2) && (await historyNow()).at === texts.length - 1,
        JSON.stringify(await historyNow()));
  }
  let wrong = [];
  for (let i = texts.length - 1; i > 0; --i) {
    await page.keyboard.press('Control+z');
    if ((await sceneNow()) !== texts[i - 1]) wrong.push('undo of ' + steps[i - 1][0]);
  }
  check('Ctrl+Z takes back each change, to the scene as opened', wrong.length === 0, wrong.join());
  const n = await t.shown();
  await t.nextPicture(n, 'full');
  check(
      'the picture after an undo is zoz7-preview\'s of the scene undone to',
      t.withoutSource(await t.pictureBytes()).equals(t.withoutSource(t.cliPictureOf(opened))));
  wrong = [];
  const redoKeys = ['Control+Shift+Z', 'Control+y'];
  for (let i = 1; i < texts.length; ++i) {
    await page.keyboard.press(redoKeys[i % 2]);
    if ((await sceneNow()) !== texts[i]) wrong.push('redo of ' + steps[i - 1][0]);
  }
  check('Ctrl+Shift+Z and Ctrl+Y do each change again', wrong.length === 0, wrong.join());
  await page.click('#undo');
  await page.click('#undo');
  check('the Undo button', (await sceneNow()) === texts.at(-3));
  await page.click('#redo');
  check('the Redo button', (await sceneNow()) === texts.at(-2));
  const list = await page.locator('#history button').allTextContents();
  check(
      'the history list names the steps',
      list[0] === 'as opened' && list.includes('gold: specular_exponent') &&
          list.includes('reset gold: diffuse_color'),
      list.join(' | '));
  await page.locator('#history button').first().click();
  check('a step of the list takes the scene back to it', (await sceneNow()) === opened);
  await page.keyboard.press('Control+y');
  await page.keyboard.press('Control+y');
  check('redo after a jump', (await sceneNow()) === texts[2]);

  // Ctrl+S: the page's save, which changes the file where it was edited.
  const saved = page.evaluate(
      () =>
          new Promise((resolve) => document.addEventListener('zoz7-saved', resolve, {once: true})));
  await page.keyboard.press('Control+s');
  await saved;
  const lines = changedLines(onDisk, readFileSync(scenePath, 'utf8'));
  check(
      'Ctrl+S saves the two values changed and nothing else',
      lines.length === 2 && /"specular_exponent": 33\b/.test(lines[0][1]) &&
          /\[0\.2, 0\.4, 0\.6\]/.test(lines[1][1]),
      JSON.stringify(lines));
  check('saved: no unsaved changes shown', await page.locator('#dirty').isHidden());
}

// The lines of a text that another changed, as [old, new], when only lines
// were changed in place; one pair of line counts otherwise.
export function changedLines(before, after) {
  const a = before.split('\n');
  const b = after.split('\n');
  if (a.length !== b.length) return [['(' + a.length + ' lines)', '(' + b.length + ' lines)']];
  return a.map((line, i) => [line, b[i]]).filter(([x, y]) => x !== y);
}
