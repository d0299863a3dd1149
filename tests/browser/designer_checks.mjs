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
    // The view is the scene's, saved with it: a spin of the wheel is a step,
    // and a drag straight after it another.
    [
      'zoomed',
      async () => {
        const before = await sceneNow();
        await page.evaluate(() => {
          const c = document.getElementById('picture');
          for (let i = 0; i < 2; ++i)
            c.dispatchEvent(
                new WheelEvent('wheel', {deltaY: 100, bubbles: true, cancelable: true}));
        });
        await page.waitForFunction((b) => window.zoz7Editor.sceneText() !== b, before);
      }
    ],
    [
      'turned',
      async () => {
        await page.evaluate(() => window.scrollTo(0, 0));
        const at = await page.locator('#picture').boundingBox();
        await page.mouse.move(at.x + 100, at.y + 100);
        await page.mouse.down();
        await page.mouse.move(at.x + 160, at.y + 130, {steps: 5});
        await page.mouse.up();
      }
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
  // An edit made while a save is under way is still shown as unsaved.
  await page.route('**/api/save', async (route) => {
    await new Promise((resolve) => setTimeout(resolve, 500));
    await route.continue();
  });
  await goldExponent.locator('input[type="text"]').fill('35');
  await goldExponent.locator('input[type="text"]').press('Tab');
  const slowSave = page.evaluate(
      () =>
          new Promise((resolve) => document.addEventListener('zoz7-saved', resolve, {once: true})));
  await page.click('#save');
  await row('materials.pictured.fields.specular_exponent').locator('input[type="text"]').fill('13');
  await slowSave;
  await page.unroute('**/api/save');
  check('an edit during a save: still unsaved', await page.locator('#dirty').isVisible());
  await page.keyboard.press('Control+z');
  check('undone: nothing unsaved', await page.locator('#dirty').isHidden());

  // ---- Materials as things you make -------------------------------------
  const beforeMaking = readFileSync(scenePath, 'utf8');
  const savedScene = await sceneNow();
  const materialsNow = async () => JSON.parse(await sceneNow()).materials;
  const objectsNow = async () => JSON.parse(await sceneNow()).objects;
  const stepsBefore = (await historyNow()).at;
  await page.selectOption('#new-kind', 'complex');
  await page.click('#add-material');
  check(
      'Add material: a new one of the kind chosen',
      JSON.stringify((await materialsNow()).new_complex) ===
          '{"material":"complex","fields":{"diffuse_color":[0.8,0.8,0.8]}}',
      JSON.stringify(await materialsNow()));
  // The field to sweep stays the one chosen, whatever is added before it or renamed.
  const sweptNow = () => page.locator('#sweep-field option:checked').textContent();
  await page.selectOption('#sweep-field', {label: 'object 3 (its own): diffuse_color'});
  await page.click('#add-material');
  check(
      'the field to sweep stays the one chosen when a material is added',
      (await sweptNow()) === 'object 3 (its own): diffuse_color', await sweptNow());
  await page.keyboard.press('Control+z');
  await page.selectOption('#sweep-field', {label: 'new_complex: diffuse_color'});
  const nameOf = (name) => page.locator(`fieldset[data-material="${name}"] legend .material-name`);
  await nameOf('new_complex').fill('copper');
  await nameOf('new_complex').press('Enter');
  check(
      'a material renamed',
      Object.keys(await materialsNow()).join() === 'floor,pictured,gold,copper',
      Object.keys(await materialsNow()).join());
  check(
      'the field to sweep goes with its material\'s new name',
      (await sweptNow()) === 'copper: diffuse_color', await sweptNow());
  // A name taken: refused, and the box keeps naming the material the scene has.
  await nameOf('copper').fill('gold');
  await nameOf('copper').press('Enter');
  check(
      'a name taken is refused, the box back to the name',
      (await page.locator('fieldset[data-material="copper"] > .field-error').textContent()) ===
              'there is a material "gold" already' &&
          (await nameOf('copper').inputValue()) === 'copper' &&
          Object.keys(await materialsNow()).join() === 'floor,pictured,gold,copper');
  // Assigned by clicking the object in the picture.
  const box = await page.locator('#picture').boundingBox();
  const picked = page.evaluate(
      () => new Promise(
          (resolve) => document.addEventListener('zoz7-picked', resolve, {once: true})));
  await page.mouse.click(box.x + 300.5 * box.width / 512, box.y + 220.5 * box.height / 512);
  await picked;
  await page.selectOption('#pick-assign select', 'n:copper');
  check(
      'an object picked in the picture is given a material',
      (await objectsNow())[2].material === 'copper' &&
          (await page.locator('#pick-assign label').textContent())
              .startsWith('material of sphere 2'));
  await page.click('fieldset[data-material="gold"] legend button:has-text("Duplicate")');
  check(
      'a material duplicated, under a name of its own',
      JSON.stringify((await materialsNow()).gold_2) ===
          JSON.stringify((await materialsNow()).gold));
  await page.click('fieldset[data-material="gold_2"] legend button:has-text("Delete")');
  check('a material deleted', !('gold_2' in await materialsNow()));
  const textBefore = await sceneNow();
  await page.click('fieldset[data-material="floor"] legend button:has-text("Delete")');
  const refusal =
      await page.locator('fieldset[data-material="floor"] > .field-error').textContent();
  check(
      'a material in use is not deleted, and the page says by what',
      (await sceneNow()) === textBefore && refusal.includes('plane 0'), refusal);
  await page.selectOption('.row[data-where="objects[1]"] select', 'n:gold');
  check('an object given a material from its row', (await objectsNow())[1].material === 'gold');
  await nameOf('floor').fill('checker_floor');
  await nameOf('floor').press('Enter');
  check(
      'a renamed material goes with the objects that use it',
      (await objectsNow())[0].material === 'checker_floor');
  const res = await fetch(t.base + 'api/presets', {headers: {'X-Zoz7-Token': t.token}});
  if (res.status === 404) {
    console.log(
        'skipped: presets: this server has no /api/presets (the presets library is not in this build)');
  } else {
    await insertPreset((await res.json()).presets[0], 'the server\'s first preset');
  }
  const made = (await historyNow()).at - stepsBefore;
  check('each of those is a step of the history', made === 7, made + ' steps');

  // Saved: the new material a line of its own, a rename its key, an
  // assignment its value; nothing else.
  const saved2 = page.evaluate(
      () =>
          new Promise((resolve) => document.addEventListener('zoz7-saved', resolve, {once: true})));
  await page.click('#save');
  await saved2;
  const written = readFileSync(scenePath, 'utf8');
  const added = written.split('\n').filter((l) => l.includes('"copper": {'));
  const changed = changedLines(beforeMaking, written.replace(added[0] + '\n', ''));
  const expected = [
    ['"floor": {', '"checker_floor": {'], ['}', '},'],
    ['"material": "floor"', '"material": "checker_floor"'],
    ['"material": "pictured"', '"material": "gold"'], ['"material": "gold"', '"material": "copper"']
  ];
  check(
      'the save: the new material a line, the renamed key, the assignments; nothing else',
      added.length === 1 &&
          JSON.stringify(changed.map(([x, y]) => [x.trim(), y.trim()])) ===
              JSON.stringify(expected),
      JSON.stringify(changed) + '\n' + added.join('\n'));
  for (let i = 0; i < made; ++i) await page.keyboard.press('Control+z');
  check('undone, every one: the scene as saved before', (await sceneNow()) === savedScene);
  // Any name that is not a material's is free, those of a JavaScript object's
  // own properties too.
  await page.click('#add-material');
  await nameOf('new_complex').fill('constructor');
  await nameOf('new_complex').press('Enter');
  check(
      'a material may be named "constructor"',
      Object.keys(await materialsNow()).join() === 'floor,pictured,gold,constructor',
      Object.keys(await materialsNow()).join());
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');

  // ---- A layout that fits -----------------------------------------------
  // At each window size: no sideways scrolling, a canvas pixel a whole
  // number of screen pixels (smoothed never, squares only when enlarged),
  // the last pixel clickable and its account in view.
  for (const [width, height] of [[1280, 800], [800, 900]]) {
    await page.setViewportSize({width, height});
    for (const zoom of ['fit', '2']) {
      await page.selectOption('#zoom', zoom);
      const at = width + '\u00d7' + height + ', zoom ' + zoom;
      const layout = await page.evaluate(() => {
        const c = document.getElementById('picture');
        return {
          scrollWidth: document.documentElement.scrollWidth,
          clientWidth: document.documentElement.clientWidth,
          shown: c.getBoundingClientRect().width,
          pixels: c.width,
          zoom: window.zoz7Editor.zoom,
          rendering: getComputedStyle(c).imageRendering,
        };
      });
      check(
          at + ': no sideways scrolling', layout.scrollWidth <= layout.clientWidth,
          JSON.stringify(layout));
      check(
          at + ': a canvas pixel is a whole number of screen pixels',
          Number.isInteger(layout.zoom) && layout.shown === layout.pixels * layout.zoom &&
              (layout.zoom === 1) === (layout.rendering !== 'pixelated') &&
              (zoom === 'fit' || layout.zoom === Number(zoom)),
          JSON.stringify(layout));
      const corner = page.locator('#picture');
      await corner.scrollIntoViewIfNeeded();
      // The corner's own pick: a picture that the undos above still bring
      // asks again for the pixel picked before, and that answer may come
      // first.
      const last = layout.pixels - 1;
      const pickedCorner = page.evaluate(
          ([x, ms]) => new Promise((resolve) => {
            const seen = [];
            const done = () => {
              document.removeEventListener('zoz7-picked', on);
              resolve(seen);
            };
            const on = (e) => {
              seen.push(e.detail);
              if (e.detail.x === x && e.detail.y === x) done();
            };
            document.addEventListener('zoz7-picked', on);
            setTimeout(done, ms);
          }),
          [last, 20000]);
      await corner.click({position: {x: layout.shown - 0.5, y: layout.shown - 0.5}});
      const picked = await pickedCorner;
      const pickText = await page.locator('#pick').textContent();
      check(
          at + ': the last pixel is clickable', pickText.includes('pixel 511, 511 of 512 x 512'),
          JSON.stringify({picked, layout, said: pickText.slice(0, 200)}));
      await page.locator('#pick-box').scrollIntoViewIfNeeded();
      const pickBox = await page.locator('#pick-box').boundingBox();
      check(
          at + ': the pick box in the window',
          pickBox.x >= 0 && pickBox.x + pickBox.width <= width && pickBox.width > 200,
          JSON.stringify(pickBox));
    }
  }
  await page.selectOption('#zoom', 'fit');
  await page.setViewportSize({width: 1600, height: 1000});

  // ---- Forms a designer reads -------------------------------------------
  const goldColor = row('materials.gold.fields.diffuse_color');
  check(
      'a field\'s readable name, the record\'s beside it',
      (await goldColor.locator('.name').textContent()) === 'Diffuse colour diffuse_color' &&
          (await goldColor.locator('.name .record').textContent()) === 'diffuse_color');
  const folded = await page.evaluate(() => {
    const gold = document.querySelector('fieldset[data-material="gold"]');
    const rows = [...gold.querySelectorAll('.row')];
    return {
      outside:
          rows.filter((r) => r.classList.contains('unread') && !r.closest('details.more')).length,
      inside: gold.querySelectorAll('details.more .row').length,
      open: gold.querySelector('details.more').open,
    };
  });
  check(
      'the fields shading never reads are folded under "more"',
      folded.outside === 0 && folded.inside > 0 && !folded.open, JSON.stringify(folded));
  await goldColor.locator('input[type="color"]').fill('#d9b3ff');
  const red = goldColor.locator('input[type="text"]').first();
  const boxes = async () =>
      goldColor.locator('input[type="text"]').evaluateAll((all) => all.map((b) => b.value));
  check(
      'a picked colour: three decimals shown, the exact value kept',
      JSON.stringify(await boxes()) === '["0.851","0.702","1"]' &&
          (await sceneNow()).includes('"diffuse_color": ["0.8509804", "0.7019608", "1"]'),
      JSON.stringify(await boxes()));
  const whileEdited = await red.getAttribute('title');
  await goldColor.locator('input[type="text"]').nth(2).fill('0.5');
  check(
      'the exact value on hover, kept when another channel changes',
      whileEdited === '0.8509804' &&
          (await sceneNow()).includes('"diffuse_color": ["0.8509804", "0.7019608", "0.5"]'),
      whileEdited + ' ' + (await sceneNow()));
  const direction = row('lights[1].direction');
  const line = await direction.evaluate((r) => {
    const value = r.querySelector('.value').getBoundingClientRect();
    const box = r.querySelector('input[type="text"]').getBoundingClientRect();
    return {
      lines: value.height / box.height,
      names: [...r.querySelectorAll('input')].map((i) => i.getAttribute('aria-label')),
      shown: [...r.querySelectorAll('.axis-name')].map((s) => s.textContent),
    };
  });
  check(
      'a light\'s direction: one row, each axis a labelled box and slider',
      line.lines < 1.6 && line.shown.join() === 'x,y,z' &&
          line.names.join() ===
              ['x', 'x slider', 'y', 'y slider', 'z', 'z slider']
                  .map((a) => 'light 1: direction ' + a)
                  .join(),
      JSON.stringify(line));

  // ---- Keyboard and screen readers --------------------------------------
  // Chromium's own accessibility tree: every control has a name.
  const cdp = await page.context().newCDPSession(page);
  const {nodes} = await cdp.send('Accessibility.getFullAXTree');
  const controls = new Set([
    'textbox', 'slider', 'combobox', 'button', 'checkbox', 'radio', 'spinbutton', 'ColorWell',
    'link', 'menulistpopup', 'listbox'
  ]);
  const shownControls = nodes.filter((x) => !x.ignored && x.role && controls.has(x.role.value));
  const unnamed = shownControls.filter((x) => !(x.name && x.name.value));
  check(
      'every control has an accessible name (of ' + shownControls.length + ')',
      shownControls.length > 50 && unnamed.length === 0,
      unnamed.map((x) => x.role.value + ' ' + x.backendDOMNodeId).join(', '));
  let m;
  const tabIsFor = async () =>
      page.evaluate(() => document.activeElement.id || document.activeElement.className);
  await t.load();  // Tab from the top of the page
  await page.keyboard.press('Tab');
  const first = await tabIsFor();
  await page.keyboard.press('Enter');
  check(
      'the first Tab stop skips to the picture',
      first === 'skip' && (await tabIsFor()) === 'picture', first + ' then ' + (await tabIsFor()));
  const byKeys = page.evaluate(
      () => new Promise(
          (resolve) =>
              document.addEventListener('zoz7-picked', (e) => resolve(e.detail), {once: true})));
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown', 'Shift+ArrowLeft', 'Enter'])
    await page.keyboard.press(key);
  const keyed = await byKeys;
  const centre = 256;
  check(
      'the arrows move the pick cursor, Enter explains the pixel',
      keyed.x === centre + 2 - 10 && keyed.y === centre + 1 && keyed.ok &&
          (await page.locator('#pick').textContent())
              .includes('pixel ' + keyed.x + ', ' + keyed.y + ' of 512 x 512'),
      JSON.stringify(keyed));
  // The mark stays on the cursor, not the pixel picked, when the zoom changes.
  for (const key of ['ArrowLeft', 'ArrowLeft', 'ArrowLeft']) await page.keyboard.press(key);
  // At each zoom the mark is centred on the pixel, its edges on whole
  // screen pixels, whether a pixel is an odd or an even number of them.
  const marks = {};
  for (const zoom of ['1', '2', '3']) {
    await page.selectOption('#zoom', zoom);
    marks[zoom] = await page.evaluate(() => {
      const m = document.getElementById('pick-mark').getBoundingClientRect();
      const c = document.getElementById('picture').getBoundingClientRect();
      return [m.left - c.left, m.top - c.top, m.width, c.width / 512];
    });
  }
  await page.selectOption('#zoom', 'fit');
  const cursorAt = [keyed.x - 3, keyed.y];
  const offCentre = Object.entries(marks).filter(
      ([, [left, top, size, z]]) => left + size / 2 !== (cursorAt[0] + 0.5) * z ||
          top + size / 2 !== (cursorAt[1] + 0.5) * z || !Number.isInteger(left) ||
          !Number.isInteger(top));
  check(
      'a new zoom: the mark on the cursor, centred on it at 1:1, 2:1 and 3:1',
      offCentre.length === 0 &&
          (await page.locator('#pick-where').textContent()).startsWith(cursorAt.join(', ') + ' '),
      JSON.stringify({cursorAt, marks}));

  // ---- A pick with B kept -----------------------------------------------
  // Of the scene shown, once B is dropped too, whatever answers first.
  const kept = await sceneNow();
  await page.click('#keep-b');
  m = await t.shown();
  await goldExponent.locator('input[type="text"]').fill('7');
  await t.nextPicture(m, 'full');
  const edited = await sceneNow();
  // A's pick held back until B's has answered.
  let held = null;
  await page.route('**/api/pick', (route) => {
    if (held)
      route.continue();
    else
      held = route;
  });
  await page.evaluate(() => window.scrollTo(0, 0));
  const at = await page.locator('#picture').boundingBox();
  await page.mouse.click(at.x + 300.5 * at.width / 512, at.y + 220.5 * at.height / 512);
  for (let i = 0; i < 100 && !held; ++i) await page.waitForTimeout(50);
  await page.check('input[name="ab-mode"][value="b"]');
  await t.pickPixel(300, 220);
  if (held) await held.continue();
  await page.waitForTimeout(1000);
  await page.unroute('**/api/pick');
  check(
      'a pick of B answered before an older one of A: B\'s account',
      (await page.locator('#pick-where').textContent()) === '300, 220 (B)' &&
          (await page.locator('#pick').textContent()) === t.cliPickOf(kept, 300, 220));
  const repicked = page.evaluate(() => new Promise((resolve) => {
                                   document.addEventListener('zoz7-picked', resolve, {once: true});
                                   setTimeout(resolve, 5000);  // none: the check below fails
                                 }));
  await page.click('#drop-b');
  await repicked;
  check(
      'B dropped: the pick is of A',
      (await page.locator('#pick-where').textContent()) === '300, 220' &&
          (await page.locator('#pick').textContent()) === t.cliPickOf(edited, 300, 220));

  // ---- B's picture, kept again and dropped ------------------------------
  // Every picture B lets go of is closed (a long session would hold them
  // all), and a render of B under way when B is replaced or dropped is
  // never shown: not as the new B, nor as a B back after Drop B.
  await page.addInitScript(() => {
    const made = [];
    const create = globalThis.createImageBitmap;
    globalThis.createImageBitmap = async (...args) => {
      const bitmap = await create(...args);
      made.push(bitmap);
      return bitmap;
    };
    // A closed bitmap has no size.
    globalThis.zoz7OpenBitmaps = () => made.filter((b) => b.width > 0).length;
  });
  await t.load();
  // Counted once A's newest picture is in (a click on a button settles the
  // box edited before it, which renders A again).
  const openBitmaps = async () => {
    await page.waitForFunction(() => window.zoz7Editor.settled(), null, {timeout: 20000});
    return page.evaluate(() => window.zoz7OpenBitmaps());
  };
  const shownOfB = (after) => page.evaluate(
      (n) => window.zoz7Editor.shown.slice(n).filter((e) => e.lane === 'B').map((e) => e.scene),
      after);
  const pictureOfB = (after, text) => page.waitForFunction(
      ([n, s]) => window.zoz7Editor.shown.slice(n).some((e) => e.lane === 'B' && e.scene === s),
      [after, text], {timeout: 20000});
  async function editA(value) {
    const before = await t.shown();
    await goldExponent.locator('input[type="text"]').fill(value);
    await t.nextPicture(before, 'full');
    return sceneNow();
  }
  const firstB = await sceneNow();
  m = await t.shown();
  await page.click('#keep-b');
  await pictureOfB(m, firstB);
  const secondB = await editA('9');
  m = await t.shown();
  await page.click('#keep-b');
  await pictureOfB(m, secondB);
  const keptAgain = await openBitmaps();
  check('Keep as B again: the old B\'s picture is closed', keptAgain === 2, keptAgain + ' open');
  // B's renders held until let go, each in turn.
  const heldB = [];
  await page.route('**/api/render', (route) => {
    if (JSON.parse(route.request().postData()).lane === 'B' && heldB.length === 0)
      heldB.push(route);
    else
      route.continue();
  });
  const heldOne = async () => {
    for (let i = 0; i < 100 && heldB.length === 0; ++i) await page.waitForTimeout(50);
  };
  // Whether there was one to let go of.
  const letGo = async () => {
    const route = heldB.shift();
    if (route) await route.continue().catch(() => {});  // the page may have given up on it
    await page.waitForTimeout(1000);
    return route !== undefined;
  };
  const lateB = await editA('10');
  m = await t.shown();
  await page.click('#keep-b');
  await heldOne();
  const newB = await editA('11');
  await page.click('#keep-b');
  await pictureOfB(m, newB);
  const wasHeld = await letGo();
  const replaced = await shownOfB(m);
  check(
      'B replaced while its render is under way: that render is not shown',
      wasHeld && !replaced.includes(lateB) && replaced.at(-1) === newB,
      JSON.stringify({wasHeld, late: replaced.includes(lateB), last: replaced.at(-1) === newB}));
  await editA('12');
  await page.click('#keep-b');
  await heldOne();
  m = await t.shown();
  await page.click('#drop-b');
  const dropped = {wasHeld: await letGo()};
  await page.unroute('**/api/render');
  Object.assign(dropped, {shownOfB: (await shownOfB(m)).length, open: await openBitmaps()});
  check(
      'B dropped while its render is under way: that render is not shown, every B picture closed',
      dropped.wasHeld && dropped.shownOfB === 0 && dropped.open === 1 &&
          await page.locator('#ab-controls').isHidden(),
      JSON.stringify(dropped));
  // B dropped in the frames between its picture drawn and its report: the
  // report gives the size the picture had, not that of its closed bitmap.
  await page.evaluate(() => {
    const frame = globalThis.requestAnimationFrame;
    globalThis.requestAnimationFrame = (next) => frame((time) => {
      if (window.zoz7Editor.lastPng.B) {
        globalThis.requestAnimationFrame = frame;
        document.getElementById('drop-b').click();
      }
      next(time);
    });
  });
  m = await t.shown();
  await page.click('#keep-b');
  const reported = await page
                       .waitForFunction(
                           (n) => window.zoz7Editor.shown.slice(n).find((e) => e.lane === 'B'), m,
                           {timeout: 20000})
                       .then((h) => h.jsonValue(), () => null);
  const statusNow = await page.locator('#status').textContent();
  check(
      'B dropped as its picture is drawn: its report gives the picture\'s size',
      reported && reported.width > 0 && reported.height > 0 &&
          statusNow.includes(reported.width + ' \u00d7 ' + reported.height) &&
          await page.locator('#ab-controls').isHidden(),
      JSON.stringify({size: reported && [reported.width, reported.height], statusNow}));
  // Kept as B just after an edit, A's full picture still the scene's before
  // it: that picture is not B's, and A and B are not told apart by it.
  await page.waitForFunction(() => window.zoz7Editor.settled(), null, {timeout: 20000});
  const heldA = [];
  let holdA = true;
  await page.route('**/api/render', (route) => {
    const lane = JSON.parse(route.request().postData()).lane;
    if (lane === 'B')
      heldB.push(route);
    else if (lane === 'A' && holdA)
      heldA.push(route);
    else
      route.continue();
  });
  const beforeEdit = await sceneNow();
  await goldExponent.locator('input[type="text"]').fill('13');
  m = await t.shown();
  await page.click('#keep-b');  // which settles the box: A's full render too
  await heldOne();
  holdA = false;
  for (const route of heldA.splice(0)) await route.continue().catch(() => {});
  await page.waitForFunction(() => window.zoz7Editor.settled(), null, {timeout: 20000});
  await page.check('input[name="ab-mode"][value="diff"]');
  const whileHeld = await page.locator('#diff-count').textContent();
  const keptScene = await sceneNow();
  await letGo();
  await page.unroute('**/api/render');
  await pictureOfB(m, keptScene);
  const once = await page.locator('#diff-count').textContent();
  check(
      'kept as B as A\'s picture is of the scene before: no difference told from it',
      beforeEdit !== keptScene && !/^[1-9]/.test(whileHeld) && once.startsWith('0 of '),
      JSON.stringify({whileHeld, once}));
  await page.click('#drop-b');

  // The keyboard's cursor, no pixel picked yet, in a picture of another
  // size: it names the pixel it marks there, one that picture has.
  await page.focus('#picture');
  for (const key of ['Shift+ArrowRight', 'Shift+ArrowRight']) await page.keyboard.press(key);
  const resized = async (size) => {
    m = await t.shown();
    await page.fill('#size', size);
    await page.press('#size', 'Enter');
    await t.nextPicture(m, 'full');
    return page.locator('#pick-where').textContent();
  };
  const cursorSaid = [await resized('256x256'), await resized('')];
  check(
      'the cursor in a picture of another size names the pixel it marks there',
      cursorSaid.join() === '138, 128 (Enter: explain it),276, 256 (Enter: explain it)',
      JSON.stringify(cursorSaid));

  // An error: the box marked and described by the message beside it.
  const exponentBox = goldExponent.locator('input[type="text"]');
  await exponentBox.fill('shiny');
  await page.waitForFunction(
      () => document
                .querySelector(
                    '.row[data-where="materials.gold.fields.specular_exponent"] .field-error')
                .textContent !== '',
      null, {timeout: 20000});
  const tied = await exponentBox.evaluate((b) => {
    const d = document.getElementById(b.getAttribute('aria-describedby'));
    return {invalid: b.getAttribute('aria-invalid'), described: d ? d.textContent : null};
  });
  check(
      'an error is tied to its box (aria-invalid, aria-describedby)',
      tied.invalid === 'true' && tied.described && tied.described.includes('specular_exponent'),
      JSON.stringify(tied));
  check(
      'and said in the live region',
      (await page.evaluate(() => window.zoz7Editor.announced.at(-1))) === tied.described);
  m = await t.shown();
  await exponentBox.fill('40');
  await t.nextPicture(m, 'full');
  check(
      'the box is no longer marked once the value is good',
      (await exponentBox.getAttribute('aria-invalid')) === null);

  // The live region: one finished picture after the edits pause, no more.
  await page.waitForTimeout(1500);
  const said = await page.evaluate(() => window.zoz7Editor.announced.length);
  m = await t.shown();
  await page.evaluate(async () => {
    const s = document.querySelector(
        '.row[data-where="materials.gold.fields.specular_exponent"] input[type="range"]');
    for (const v of ['20', '30', '40', '50', '60']) {
      s.value = v;
      s.dispatchEvent(new Event('input', {bubbles: true}));
      await new Promise((resolve) => setTimeout(resolve, 60));
    }
    s.dispatchEvent(new Event('change', {bubbles: true}));
  });
  await t.nextPicture(m, 'full');
  await page.waitForTimeout(1500);
  const announced = await page.evaluate((n) => window.zoz7Editor.announced.slice(n), said);
  check(
      'a burst of edits: one announcement, of the finished picture',
      announced.length === 1 && announced[0].startsWith('picture ready: full picture') &&
          (await page.locator('#status').getAttribute('aria-live')) === null,
      JSON.stringify(announced));

  // The page's side of presets, against a stand-in answer of the shape the
  // server's library gives, whatever this server has; its name is taken.
  const standIn = {
    name: 'gold',
    kind: 'complex',
    title: 'Stand-in gold',
    material: {material: 'complex', fields: {diffuse_color: [1, 0.5, 0.25], specular_exponent: 45}},
  };
  await page.route('**/api/presets', (route) => route.fulfill({
    status: 200,
    contentType: 'application/json',
    body: JSON.stringify({presets: [standIn]}),
  }));
  await t.load();
  await page.unroute('**/api/presets');
  check(
      'presets listed by title and kind',
      (await page.locator('#preset option').allTextContents()).join() ===
          'Stand-in gold (complex)');
  await insertPreset(standIn, 'a stand-in preset');

  // A scene without named materials is not given an empty "materials" by
  // the forms that list them (a save would write it).
  const bare = JSON.parse(readFileSync(scenePath, 'utf8'));
  delete bare.materials;
  bare.objects = bare.objects.filter((o) => typeof o.material === 'object');
  const bareText = JSON.stringify(bare, null, 2) + '\n';
  await page.route('**/api/scene', async (route) => {
    const answer = await (await route.fetch()).json();
    route.fulfill({json: {...answer, text: bareText}});
  });
  await t.load();
  await page.unroute('**/api/scene');
  check(
      'a scene without named materials: opened unchanged',
      !(await sceneNow()).includes('"materials"') && await page.locator('#dirty').isHidden());
  await page.evaluate(() => window.scrollTo(0, 0));

  async function insertPreset(preset, which) {
    const before = Object.keys(await materialsNow());
    await page.selectOption('#preset', '0');
    await page.click('#add-preset');
    const now = await materialsNow();
    const added = Object.keys(now).filter((k) => !before.includes(k));
    check(
        which + ': inserted under its name (or the next free one), as it is',
        added.length === 1 && added[0].startsWith(preset.name) &&
            JSON.stringify(now[added[0]]) === JSON.stringify(preset.material) &&
            (await historyNow()).labels.at(-1) === 'insert preset as ' + added[0],
        JSON.stringify(added) + ' ' + JSON.stringify(now[added[0]]));
    await page.keyboard.press('Control+z');
    check(which + ': undone', !(added[0] in await materialsNow()));
  }
}

// The lines of a text that another changed, as [old, new], when only lines
// were changed in place; one pair of line counts otherwise.
export function changedLines(before, after) {
  const a = before.split('\n');
  const b = after.split('\n');
  if (a.length !== b.length) return [['(' + a.length + ' lines)', '(' + b.length + ' lines)']];
  return a.map((line, i) => [line, b[i]]).filter(([x, y]) => x !== y);
}
