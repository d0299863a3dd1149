// The zoz7-preview editor's page: forms over the scene, built from the
// server's field table, and the pictures the server renders of it.
//
// The scene is held as the JSON the file has, with every number kept as the
// text it was written as (JSON.rawJSON), so that a value nobody touched is
// written back as it was; a value typed in is kept as the string typed,
// which the tools' number reader takes to the nearest float ("0.1",
// "bits:3f800000", "0x1p-3"), so that no bits are lost in a JS double.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);

  // A new id each time the page is opened: the server cancels a render of
  // this tab when a newer one of the same lane arrives.
  const tab =
      globalThis.crypto && crypto.randomUUID ? crypto.randomUUID() : String(Math.random()).slice(2);

  // The server's token, which every request but for the page's own files
  // must carry: given in the URL the server printed, then kept for this tab
  // alone (not in a cookie, which another page on this machine could have
  // the browser send) and taken out of the address bar, history and any
  // bookmark.
  const token = (() => {
    const params = new URLSearchParams(location.search);
    const given = params.get('token');
    let kept = null;
    try {
      if (given !== null) sessionStorage.setItem('zoz7-token', given);
      kept = sessionStorage.getItem('zoz7-token');
    } catch { /* no storage: the URL's token for as long as the page is open */
    }
    if (given !== null) {
      params.delete('token');
      const rest = params.toString();
      history.replaceState(
          history.state, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
    }
    return given !== null ? given : kept || '';
  })();
  const api = (path, init = {}) =>
      fetch(path, {...init, headers: {...init.headers, 'X-Zoz7-Token': token}});

  const quickDelayMs = 250;  // a full picture once the controls have been still this long
  const sweepWidth = 240;    // pixels of a sweep panel, at most

  let table = null;  // material name -> rows of the field table
  let limits = {uv_sets: 3};
  let scene = null;
  let sceneInfo = {name: '', file: false};
  let savedText = '';
  let savedVersion = null;  // of the file as this page last read or wrote it
  let fullTimer = 0;
  let edits = 0;      // changes to the scene since the page loaded, for the status line
  let b = null;       // { text } once kept
  let pickAt = null;  // { x, y, width, height }: a pixel of the picture of that size
  let loadedView;     // the scene's view as loaded, for Home

  // ---- Scene text -------------------------------------------------------

  const hasRaw = typeof JSON.rawJSON === 'function';
  const isRaw = (v) => hasRaw && v !== null && typeof v === 'object' && JSON.isRawJSON(v);

  function parseScene(text) {
    return JSON.parse(
        text,
        (key, value, context) =>
            hasRaw && typeof value === 'number' && context && typeof context.source === 'string' ?
            JSON.rawJSON(context.source) :
            value);
  }

  const isPlain = (v) => v === null || typeof v !== 'object' || isRaw(v);

  // Objects a key a line, arrays of numbers (and of such arrays) on one.
  function toText(v, indent) {
    if (isPlain(v)) return JSON.stringify(v);
    const inner = indent + '  ';
    if (Array.isArray(v)) {
      if (v.every((e) => isPlain(e) || (Array.isArray(e) && e.every(isPlain)))) {
        return '[' + v.map((e) => toText(e, inner)).join(', ') + ']';
      }
      if (v.length === 0) return '[]';
      return '[\n' + v.map((e) => inner + toText(e, inner)).join(',\n') + '\n' + indent + ']';
    }
    const keys = Object.keys(v);
    if (keys.length === 0) return '{}';
    return '{\n' +
        keys.map((k) => inner + JSON.stringify(k) + ': ' + toText(v[k], inner)).join(',\n') + '\n' +
        indent + '}';
  }

  const sceneText = () => toText(scene, '') + '\n';

  // The text a number box shows for a value of the scene.
  function numberText(v) {
    if (v === undefined || v === null) return '';
    if (isRaw(v)) return v.rawJSON;
    if (typeof v === 'string') return v;
    return JSON.stringify(v);
  }

  // Near enough for a slider or a colour picker; the box keeps the exact text.
  function approx(text) {
    const t = String(text).trim().toLowerCase();
    let m = /^bits:([0-9a-f]{8})$/.exec(t);
    if (m) {
      const view = new DataView(new ArrayBuffer(4));
      view.setUint32(0, parseInt(m[1], 16));
      return view.getFloat32(0);
    }
    if (t === 'nan' || t === '-nan') return NaN;
    if (t === 'inf') return Infinity;
    if (t === '-inf') return -Infinity;
    m = /^([+-]?)0x([0-9a-f]*)(?:\.([0-9a-f]*))?p([+-]?\d+)$/.exec(t);
    if (m) {
      const digits = (m[2] || '0') + (m[3] || '');
      const x = parseInt(digits, 16) * Math.pow(2, Number(m[4]) - 4 * (m[3] || '').length);
      return m[1] === '-' ? -x : x;
    }
    return t === '' ? NaN : Number(t);
  }

  // An index as typed: a whole number goes as a JSON number, anything else
  // as the text, for the server to refuse with the command line's message.
  const indexValue = (text) => (/^-?\d+$/.test(text) && hasRaw ? JSON.rawJSON(text) : text);

  // ---- Messages beside their fields -------------------------------------

  // A picture of the scene clears the messages about it; an action's
  // failure at the top stays until that action succeeds, or the scene is
  // read afresh, and a sweep's until the next sweep.
  function clearErrors(actionsToo) {
    document.querySelectorAll('.field-error:not([data-where="sweep"] *)').forEach((e) => {
      e.textContent = '';
    });
    document.querySelectorAll('[aria-invalid]').forEach((e) => {
      e.removeAttribute('aria-invalid');
      e.removeAttribute('aria-describedby');
    });
    if (actionsToo || !$('top-error').dataset.from) hideTopError();
  }

  let errorIds = 0;
  // What a screen reader is told: an error, or a finished picture once the
  // edits have paused (not every quick pass on the way).
  const announcePauseMs = 1000;
  let announceTimer = 0;
  function announce(text) {
    clearTimeout(announceTimer);
    $('announce').textContent = text;
    editor.announced.push(text);
  }

  // Beside the control whose place ("materials.gold.fields.opacity") the
  // message names, the most specific one; at the top when none, until the
  // action it is from (when given) succeeds.
  function showError(message, fallback, from) {
    let best = null;
    let bestLength = -1;
    for (const el of document.querySelectorAll('[data-where]')) {
      const w = el.dataset.where;
      if (w.length > bestLength && [':', '.', '[', ' '].some((c) => message.includes(w + c))) {
        best = el;
        bestLength = w.length;
      }
    }
    const target = best ? best.querySelector('.field-error') : fallback;
    if (target) {
      announce(message);  // at the top, the alert says it
      target.textContent = message;
      // The message is the description of the controls it is about.
      if (best) {
        if (!target.id) target.id = 'error-' + ++errorIds;
        for (const input of best.querySelectorAll('input:not([type="color"]), select')) {
          input.setAttribute('aria-invalid', 'true');
          input.setAttribute('aria-describedby', target.id);
        }
      }
      if (best && best.closest('details')) best.closest('details').open = true;
    } else {
      $('top-error').textContent = message;
      $('top-error').hidden = false;
      $('top-error').dataset.from = from || '';
    }
  }
  function hideTopError() {
    $('top-error').hidden = true;
    $('top-error').textContent = '';
    $('top-error').dataset.from = '';
  }
  // The action succeeded: its failure, if the top still shows it, goes.
  function cleared(from) {
    if ($('top-error').dataset.from === from) hideTopError();
  }

  // What zoz7-preview warns of for the scene, beside each material it
  // names (a named one by its name, one of an object by its place).
  function showWarnings(header) {
    let warnings = [];
    try {
      warnings = JSON.parse(header || '[]');
    } catch { /* none shown */
    }
    document.querySelectorAll('fieldset[data-material] > .warning, .field-lint').forEach((e) => {
      e.textContent = '';
    });
    const rest = [];
    for (const w of warnings) {
      // What --lint finds: beside the field (or material) whose key it names.
      if (w.where !== undefined) {
        const place =
            [...document.querySelectorAll('[data-where]')].find((e) => e.dataset.where === w.where);
        const box = place && place.querySelector(':scope > .field-lint, :scope > .warning');
        if (box)
          box.textContent += (box.textContent ? '\n' : '') + w.message;
        else
          rest.push(w.where + ': ' + w.message);
        continue;
      }
      const box = [...document.querySelectorAll('fieldset[data-material]')].find(
          (f) => f.dataset.material === w.material);
      if (box)
        box.querySelector(':scope > .warning').textContent = w.message;
      else
        rest.push(w.message);
    }
    $('top-warning').textContent = rest.join('\n');
    $('top-warning').hidden = rest.length === 0;
    editor.warnings = warnings;
  }

  // The server's message in an answer that is not good.
  function messageOf(text, status) {
    try {
      return JSON.parse(text).error || text;
    } catch {
      return text || 'HTTP ' + status;
    }
  }

  // A request and the server's answer: read as asked when it is good, with
  // its message in error when not. One the server does not answer (it is
  // gone, or its answer was cut short) has no res, and an error in the
  // words every action says that in; only an abort asked for throws.
  async function request(path, init = {}, read = 'text') {
    try {
      const res = await api(path, init);
      const answer = await (res.ok ? res[read]() : res.text());
      return {res, answer, error: res.ok ? null : messageOf(answer, res.status)};
    } catch (e) {
      if (e.name === 'AbortError') throw e;
      return {
        res: null,
        answer: null,
        error: 'no answer from the server: ' + (e.message || e) +
            ' (is zoz7-preview --serve still running?)'
      };
    }
  }
  const posting = (body, signal) => ({
    method: 'POST',
    headers: {'Content-Type': 'application/json'},
    body: JSON.stringify(body),
    signal
  });

  // ---- Controls ---------------------------------------------------------

  function el(tag, props, ...children) {
    const e = document.createElement(tag);
    Object.assign(e, props || {});
    for (const c of children)
      if (c !== null && c !== undefined) e.append(c);
    return e;
  }

  function numberBox(label) {
    return el('input', {type: 'text', spellcheck: false, autocomplete: 'off', ariaLabel: label});
  }

  // "specular_texture_index" as "Specular texture index".
  const readable = (record) => {
    const words = record.replace(/_/g, ' ').replace(/\bcolor\b/g, 'colour');
    return words.charAt(0).toUpperCase() + words.slice(1);
  };
  // What a screen reader says a control of a field is: "gold: diffuse colour".
  const spoken = (where, record) =>
      describe(where).replace(new RegExp(record + '$'), readable(record).toLowerCase());

  // One line of the form: its name (readable, the record's name beside it
  // when there is one), its controls, its message.
  function row(name, where, title, record) {
    const r = el('div', {className: 'row'});
    r.dataset.where = where;
    const label = el('span', {className: 'name', title: title || ''});
    if (record)
      label.append(
          el('span', {textContent: readable(record)}), ' ',
          el('code', {className: 'record', textContent: record}));
    else
      label.textContent = name;
    r.append(label);
    const value = el('span', {className: 'value'});
    r.append(
        value, el('span', {className: 'field-error error'}),
        el('span', {className: 'field-lint warning'}));
    return {r, value};
  }

  const hex2 = (x) => {
    const n = Number.isFinite(x) ? Math.round(Math.min(1, Math.max(0, x)) * 255) : 0;
    return n.toString(16).padStart(2, '0');
  };

  // A number as a colour's box shows it: at most three decimals, the exact
  // text on hover. The scene keeps the exact text until the box is edited.
  function shortText(text) {
    return /^-?\d+\.\d{4,}$/.test(text) ? Number(text).toFixed(3) : text;
  }

  // The shortest decimal that reads as the float nearest x.
  function floatText(x) {
    const f = Math.fround(x);
    for (let p = 1; p < 10; ++p) {
      const t = String(Number(f.toPrecision(p)));
      if (Math.fround(Number(t)) === f) return t;
    }
    return String(f);
  }

  const resetButton = (where, record) => el('button', {
    type: 'button',
    className: 'reset',
    textContent: '\u00d7',
    title: 'back to the default',
    ariaLabel: 'reset ' + spoken(where, record) + ' to the default',
  });

  // Three numbers, each a box; optionally a colour picker or sliders
  // (a vector: each axis a labelled box and slider, the row the form's width).
  // get() gives the array or undefined; set(array or undefined).
  function tripleRow({name, where, title, get, set, defaults, picker, slider, channels}) {
    const {r, value} = row(name, where, title, name);
    const what = {where, label: describe(where)};
    const parts = channels || (picker ? ['red', 'green', 'blue'] : ['x', 'y', 'z']);
    const said = spoken(where, name);
    const boxes = parts.map((part) => numberBox(said + ' ' + part));
    const sliders = slider ? parts.map((part) => el('input', {
                                         type: 'range',
                                         min: slider[0],
                                         max: slider[1],
                                         step: slider[2],
                                         ariaLabel: said + ' ' + part + ' slider',
                                       })) :
                             [];
    const colour = picker ? el('input', {type: 'color', ariaLabel: said + ' picker'}) : null;
    if (colour) value.append(colour);
    if (slider) {
      r.classList.add('vector');
      boxes.forEach(
          (box, i) => value.append(
              el('span', {className: 'axis'},
                 el('span', {className: 'axis-name', textContent: parts[i], ariaHidden: 'true'}),
                 box, sliders[i])));
    } else {
      boxes.forEach((box) => value.append(box));
    }
    if (defaults) {
      const reset = resetButton(where, name);
      reset.addEventListener('click', () => {
        set(undefined);
        refresh();
        changed(true, {where, label: 'reset ' + describe(where)});
      });
      value.append(reset);
    }
    function refresh() {
      const v = get();
      boxes.forEach((box, i) => {
        const exact = v ? numberText(v[i]) : '';
        box.value = shortText(exact);
        box.title = box.value === exact ? '' : exact;
        box.placeholder = defaults ? defaults[i] : '';
      });
      const shown =
          boxes.map((box, i) => box.value || box.placeholder || (defaults ? defaults[i] : ''));
      if (colour) colour.value = '#' + shown.map((t) => hex2(approx(t))).join('');
      sliders.forEach((s, i) => {
        const x = approx(shown[i]);
        if (Number.isFinite(x)) s.value = x;
      });
      r.classList.toggle('unset', !v);
    }
    // From the boxes: a channel left as it was keeps its value as it was.
    function fromBoxes() {
      const old = get();
      if (boxes.every((box) => box.value === '') && defaults) return set(undefined);
      set(boxes.map((box, i) => {
        if (old &&
            (box.value === numberText(old[i]) || box.value === shortText(numberText(old[i]))))
          return old[i];
        return box.value === '' ? (defaults ? defaults[i] : '0') : box.value;
      }));
    }
    boxes.forEach((box) => {
      box.addEventListener('input', () => {
        fromBoxes();
        refreshLater();
        changed(false, what);
      });
      box.addEventListener('change', () => settle());
    });
    sliders.forEach((s, i) => {
      s.addEventListener('input', () => {
        boxes[i].value = s.value;
        fromBoxes();
        refresh();
        changed(false, what);
      });
      s.addEventListener('change', () => settle());
    });
    if (colour) {
      colour.addEventListener('input', () => {
        const hex = colour.value.slice(1);
        boxes.forEach((box, i) => {
          box.value = floatText(parseInt(hex.slice(2 * i, 2 * i + 2), 16) / 255);
        });
        fromBoxes();
        refresh();
        changed(false, what);
      });
      colour.addEventListener('change', () => settle());
    }
    // Typing must not have the box rewritten under the cursor.
    function refreshLater() {
      const v = get();
      if (colour)
        colour.value = '#' +
            boxes.map((box, i) => hex2(approx(box.value || (defaults ? defaults[i] : ''))))
                .join('');
      sliders.forEach((s, i) => {
        const x = approx(boxes[i].value);
        if (Number.isFinite(x)) s.value = x;
      });
      r.classList.toggle('unset', !v);
    }
    refresh();
    return r;
  }

  // One number: a box, and a slider for an exponent or an opacity.
  function numberRow({name, where, title, get, set, fallback, slider, index}) {
    const {r, value} = row(name, where, title, name);
    const what = {where, label: describe(where)};
    const said = spoken(where, name);
    const box = numberBox(said);
    const s = slider ? el('input', {
      type: 'range',
      min: slider[0],
      max: slider[1],
      step: slider[2],
      ariaLabel: said + ' slider'
    }) :
                       null;
    value.append(box, s || '');
    if (index)
      value.append(el('span', {className: 'hint', textContent: '0..' + (limits.uv_sets - 1)}));
    const reset = resetButton(where, name);
    value.append(reset);
    function refresh() {
      const v = get();
      box.value = numberText(v);
      box.placeholder = fallback;
      if (s) {
        const x = approx(box.value || fallback);
        if (Number.isFinite(x)) s.value = x;
      }
      r.classList.toggle('unset', v === undefined);
    }
    const put = (text) => set(text === '' ? undefined : index ? indexValue(text) : text);
    box.addEventListener('input', () => {
      put(box.value);
      if (s) {
        const x = approx(box.value);
        if (Number.isFinite(x)) s.value = x;
      }
      r.classList.toggle('unset', box.value === '');
      changed(false, what);
    });
    box.addEventListener('change', () => settle());
    if (s) {
      s.addEventListener('input', () => {
        box.value = s.value;
        put(s.value);
        refresh();
        changed(false, what);
      });
      s.addEventListener('change', () => settle());
    }
    reset.addEventListener('click', () => {
      set(undefined);
      refresh();
      changed(true, {where, label: 'reset ' + describe(where)});
    });
    refresh();
    return r;
  }

  function sliderFor(row) {
    if (row.range === '0..1') return [0, 1, 0.001];
    if (row.name.includes('exponent')) return [0, 200, 0.5];
    return null;
  }

  // ---- Materials --------------------------------------------------------

  // Named materials, then those written inside an object.
  function materialEntries() {
    const out = [];
    const named = scene.materials && typeof scene.materials === 'object' ? scene.materials : {};
    for (const [name, m] of Object.entries(named)) {
      if (m && typeof m === 'object' && !isRaw(m))
        out.push({where: 'materials.' + name, label: name, m});
    }
    (Array.isArray(scene.objects) ? scene.objects : []).forEach((o, i) => {
      if (o && typeof o.material === 'object' && o.material !== null && !isRaw(o.material)) {
        out.push({
          where: 'objects[' + i + '].material',
          label: 'object ' + i + ' (its own)',
          m: o.material
        });
      }
    });
    return out;
  }

  function fieldsOf(m) {
    if (!m.fields || typeof m.fields !== 'object') m.fields = {};
    return m.fields;
  }

  function textureRow(m, r, where) {
    const {r: line, value} =
        row(r.name, where, r.read_by + (r.index_field ? '; element from ' + r.index_field : ''),
            r.name);
    if (!r.read_in_shading) line.classList.add('unread');
    const select = el('select', {ariaLabel: spoken(where, r.name)});
    select.append(el('option', {value: '', textContent: '(none)'}));
    for (const name of Object.keys(scene.textures || {}))
      select.append(el('option', {value: 'n:' + name, textContent: name}));
    const current = m.textures ? m.textures[r.name] : undefined;
    if (current !== undefined && typeof current !== 'string') {
      select.append(el('option', {value: 'inline', textContent: '(its own texture)'}));
      select.value = 'inline';
    } else {
      select.value = current === undefined ? '' : 'n:' + current;
    }
    const inline = current !== undefined && typeof current !== 'string' ? current : undefined;
    select.addEventListener('change', () => {
      if (!m.textures || typeof m.textures !== 'object') m.textures = {};
      if (select.value === '')
        delete m.textures[r.name];
      else if (select.value === 'inline')
        m.textures[r.name] = inline;
      else
        m.textures[r.name] = select.value.slice(2);
      line.classList.toggle('unset', select.value === '');
      changed(true, {where, label: describe(where)});
    });
    line.classList.toggle('unset', select.value === '');
    value.append(select);
    return line;
  }

  function materialForm(entry) {
    const {m, where, label} = entry;
    const box = el('fieldset');
    box.dataset.where = where;
    const kind = el('select', {ariaLabel: 'kind of ' + label});
    for (const name of Object.keys(table))
      kind.append(el('option', {value: name, textContent: name}));
    const named = entry.where.startsWith('materials.');
    const legend =
        el('legend', {}, named ? nameBox(label) : label, kind, ...materialButtons(entry));
    box.dataset.material = named ? label : where;
    box.append(
        legend, el('div', {className: 'field-error error'}), el('div', {className: 'warning'}));
    const rows = table[m.material];
    if (!rows) {
      kind.append(el('option', {value: String(m.material), textContent: String(m.material)}));
    }
    kind.value = String(m.material);
    // A new kind keeps the fields and slots that both kinds have.
    kind.addEventListener('change', () => {
      const next = table[kind.value];
      const names = new Set(next.map((r) => r.name));
      m.material = kind.value;
      for (const group of ['fields', 'textures']) {
        if (m[group] && typeof m[group] === 'object') {
          for (const k of Object.keys(m[group]))
            if (!names.has(k)) delete m[group][k];
        }
      }
      build();
      changed(true, {label: label + ': kind ' + kind.value});
    });
    const unread = [];
    for (const r of rows || []) {
      const at = where + (r.kind === 'texture' ? '.textures.' : '.fields.') + r.name;
      const title = r.type + '; ' + r.range + '; ' + r.read_by;
      // The field's value as the scene holds it; undefined: not set.
      const field = {
        get: () => (m.fields ? m.fields[r.name] : undefined),
        set: (v) => {
          if (v === undefined)
            delete fieldsOf(m)[r.name];
          else
            fieldsOf(m)[r.name] = v;
        },
      };
      let line;
      if (r.kind === 'texture') {
        line = textureRow(m, r, at);
      } else if (r.kind === 'color') {
        line = tripleRow({
          name: r.name,
          where: at,
          title,
          picker: true,
          defaults: r.default.split(', '),
          ...field,
        });
      } else {
        line = numberRow({
          name: r.name,
          where: at,
          title,
          fallback: r.default,
          slider: r.kind === 'scalar' ? sliderFor(r) : null,
          index: r.kind === 'index',
          ...field,
        });
      }
      if (!r.read_in_shading) {
        line.classList.add('unread');
        unread.push(line);
      } else {
        box.append(line);
      }
    }
    // What this kind never reads in shading, out of the way but there.
    if (unread.length > 0) {
      box.append(
          el('details', {className: 'more'}, el('summary', {
               textContent: 'more: ' + unread.length + ' fields this kind does not read in shading'
             }),
             ...unread));
    }
    return box;
  }

  // ---- Materials made, renamed, removed, assigned -----------------------

  const hasMaterials = () =>
      scene.materials && typeof scene.materials === 'object' && !isRaw(scene.materials);
  // Read without writing: a scene without "materials" keeps none until one is added.
  const namedMaterials = () => (hasMaterials() ? scene.materials : {});
  const objects = () => (Array.isArray(scene.objects) ? scene.objects : []);
  const objectName = (o, i) => String(o && o.kind ? o.kind : 'object') + ' ' + i;

  function freeName(base) {
    const taken = namedMaterials();
    if (!Object.hasOwn(taken, base)) return base;
    let n = 2;
    while (Object.hasOwn(taken, base + '_' + n)) ++n;
    return base + '_' + n;
  }

  // A deep copy that keeps every number as written.
  const copyOf = (v) => parseScene(toText(v, ''));

  function addMaterial(base, m, label) {
    const name = freeName(base);
    if (!hasMaterials()) scene.materials = {};
    scene.materials[name] = m;
    build();
    changed(true, {label: label + ' ' + name});
    return name;
  }

  // Each object whose material is the named one.
  const usersOf = (name) => objects()
                                .map((o, i) => (o && o.material === name ? objectName(o, i) : null))
                                .filter((x) => x);

  function nameBox(name) {
    const box = el('input', {
      type: 'text',
      className: 'material-name',
      value: name,
      spellcheck: false,
      autocomplete: 'off',
      ariaLabel: 'name of material ' + name,
    });
    box.addEventListener('change', () => {
      const next = box.value.trim();
      const error = box.closest('fieldset').querySelector(':scope > .field-error');
      if (next === name) return;
      if (next === '' || Object.hasOwn(namedMaterials(), next)) {
        error.textContent =
            next === '' ? 'a material needs a name' : 'there is a material "' + next + '" already';
        box.setAttribute('aria-invalid', 'true');
        // The box names the material the scene has, whatever clears the message.
        box.value = name;
        return;
      }
      // Renamed in place, the objects that use it and the field swept with it
      // (fromEntries: a name such as "__proto__" is a key like any other).
      scene.materials = Object.fromEntries(
          Object.entries(namedMaterials()).map(([k, v]) => [k === name ? next : k, v]));
      for (const o of objects())
        if (o && o.material === name) o.material = next;
      const swept = $('sweep-field').selectedOptions[0];
      if (swept && swept.value.startsWith('materials.' + name + '\n'))
        swept.value = 'materials.' + next + swept.value.slice(('materials.' + name).length);
      build();
      changed(true, {label: 'rename ' + name + ' to ' + next});
    });
    return box;
  }

  function materialButtons(entry) {
    const named = entry.where.startsWith('materials.');
    const duplicate = el('button', {
      type: 'button',
      textContent: 'Duplicate',
      title: named ? 'A copy under a new name' : 'A copy as a named material, for other objects',
      ariaLabel: 'duplicate ' + entry.label,
    });
    duplicate.addEventListener(
        'click',
        () => addMaterial(
            named ? entry.label : entry.where.replace(/^objects\[(\d+)\]\.material$/, 'object_$1'),
            copyOf(entry.m), 'duplicate as'));
    if (!named) return [duplicate];
    const remove = el('button', {
      type: 'button',
      textContent: 'Delete',
      title: 'Remove the material from the scene',
      ariaLabel: 'delete material ' + entry.label,
    });
    remove.addEventListener('click', () => {
      const users = usersOf(entry.label);
      if (users.length > 0) {
        remove.closest('fieldset').querySelector(':scope > .field-error').textContent =
            entry.label + ' is the material of ' + users.join(', ') +
            ': give them another before deleting it';
        return;
      }
      delete namedMaterials()[entry.label];
      build();
      changed(true, {label: 'delete ' + entry.label});
    });
    return [duplicate, remove];
  }

  // The material an object has: a named one, or its own.
  function assignSelect(i, labelText) {
    const o = objects()[i];
    const select = el('select', {ariaLabel: labelText || 'material of ' + objectName(o, i)});
    for (const name of Object.keys(namedMaterials()))
      select.append(el('option', {value: 'n:' + name, textContent: name}));
    const own = o.material !== null && typeof o.material === 'object' && !isRaw(o.material);
    if (own) {
      select.append(el('option', {value: 'own', textContent: '(its own)'}));
      select.value = 'own';
    } else if (typeof o.material === 'string') {
      if (!Object.hasOwn(namedMaterials(), o.material))
        select.append(el('option', {value: 'n:' + o.material, textContent: o.material}));
      select.value = 'n:' + o.material;
    }
    const kept = own ? o.material : undefined;
    select.addEventListener('change', () => {
      o.material = select.value === 'own' ? kept : select.value.slice(2);
      build();
      changed(true, {label: objectName(o, i) + ': material ' + select.value.slice(2)});
    });
    return select;
  }

  function objectRows() {
    return objects().map((o, i) => {
      if (!o || typeof o !== 'object') return '';
      const {r, value} = row(objectName(o, i), 'objects[' + i + ']');
      value.append(assignSelect(i));
      return r;
    });
  }

  // The object of the pixel picked, by the account's "sphere 2 of the scene's objects".
  let pickObject = null;
  function showPickAssign() {
    const place = $('pick-assign');
    const o = pickObject === null ? undefined : objects()[pickObject];
    place.replaceChildren();
    place.hidden = !o || typeof o !== 'object';
    if (place.hidden) return;
    const labelText = 'material of ' + objectName(o, pickObject);
    place.append(el('label', {}, labelText + ' ', assignSelect(pickObject, labelText)));
  }

  $('add-material').addEventListener('click', () => {
    const kind = $('new-kind').value;
    addMaterial(
        'new_' + kind,
        parseScene(
            '{"material": ' + JSON.stringify(kind) +
            ', "fields": {"diffuse_color": [0.8, 0.8, 0.8]}}'),
        'add');
  });

  // The server's library of starting materials, once both ends know it.
  let presets = [];
  async function loadPresets() {
    const {answer, error} = await request('/api/presets');
    if (error) return;  // a server without a library: the controls stay hidden
    presets = parseScene(answer).presets || [];
    const select = $('preset');
    select.replaceChildren(...presets.map(
        (p, i) => el('option', {value: String(i), textContent: p.title + ' (' + p.kind + ')'})));
    $('preset-tools').hidden = presets.length === 0;
  }
  $('add-preset').addEventListener('click', () => {
    const p = presets[Number($('preset').value)];
    if (p) addMaterial(p.name, copyOf(p.material), 'insert preset as');
  });

  // ---- Lights -----------------------------------------------------------

  function lightForm(light, i) {
    const where = 'lights[' + i + ']';
    const box = el('fieldset');
    box.dataset.where = where;
    box.append(
        el('legend', {textContent: 'light ' + i + ': ' + String(light.kind || 'ambient')}),
        el('div', {className: 'field-error error'}));
    const vectorRow = (key, extra) => tripleRow(Object.assign(
        {
          name: key,
          where: where + '.' + key,
          get: () => light[key],
          set: (v) => {
            if (v === undefined)
              delete light[key];
            else
              light[key] = v;
          },
        },
        extra));
    box.append(vectorRow('color', {picker: true}));
    if (light.kind === 'directional') box.append(vectorRow('direction', {slider: [-1, 1, 0.01]}));
    if (light.kind === 'point') {
      box.append(vectorRow('position', {slider: [-10, 10, 0.05]}));
      box.append(vectorRow(
          'attenuation',
          {defaults: ['1', '0', '0'], channels: ['constant', 'linear', 'quadratic']}));
    }
    return box;
  }

  function build() {
    const materials = $('materials');
    materials.replaceChildren(...materialEntries().map(materialForm));
    $('objects').replaceChildren(...objectRows());
    showPickAssign();
    const lights = Array.isArray(scene.lights) ? scene.lights : [];
    $('lights').replaceChildren(
        ...lights.map((l, i) => (l && typeof l === 'object' ? lightForm(l, i) : '')));
    buildSweepChoices();
  }

  // ---- History ----------------------------------------------------------
  // Every change is a step that can be taken back: the scene's text after
  // it, as the page writes it. The changes of one control that come one
  // after another (a drag, typing) are one step until the control settles.

  const historyLimit = 500;
  const historyShown = 8;
  let steps = [];
  let historyAt = 0;

  // "materials.gold.fields.diffuse_color" as "gold: diffuse_color".
  function describe(where) {
    return where.replace(/^materials\./, '')
        .replace(/^objects\[(\d+)\]\.material/, 'object $1')
        .replace(/^lights\[(\d+)\]\./, 'light $1: ')
        .replace(/\.(fields|textures)\./, ': ');
  }

  function resetHistory() {
    steps = [{text: sceneText(), label: 'as opened'}];
    historyAt = 0;
    showHistory();
  }

  function record(what) {
    const text = sceneText();
    const top = steps[historyAt];
    if (!top || text === top.text) return;
    steps.length = historyAt + 1;
    if (historyAt > 0 && top.open && what.where !== undefined && top.where === what.where) {
      top.text = text;
    } else {
      steps.push({text, label: what.label, where: what.where, open: true});
      if (steps.length > historyLimit) steps.shift();
      historyAt = steps.length - 1;
    }
    showHistory();
  }

  function closeEntry() {
    if (steps[historyAt]) steps[historyAt].open = false;
  }

  // The scene of a step, with the control that had the focus given it back.
  function goTo(at) {
    if (at < 0 || at >= steps.length || at === historyAt) return;
    closeEntry();
    historyAt = at;
    closeEntry();  // a later change starts a step of its own
    const active = document.activeElement;
    const place = active && active.closest('[data-where]');
    const controls = (e) => [...e.querySelectorAll('input, select, button')];
    const index = place ? controls(place).indexOf(active) : -1;
    scene = parseScene(steps[at].text);
    build();
    if (place) {
      const again = [...document.querySelectorAll('[data-where]')].find(
          (e) => e.dataset.where === place.dataset.where);
      const control = again && controls(again)[index];
      if (control) control.focus();
    }
    showHistory();
    sceneChanged(true);
  }
  const undo = () => goTo(historyAt - 1);
  const redo = () => goTo(historyAt + 1);

  function showHistory() {
    $('undo').disabled = historyAt === 0;
    $('redo').disabled = historyAt >= steps.length - 1;
    $('undo').title =
        historyAt > 0 ? 'Undo ' + steps[historyAt].label + ' (Ctrl+Z)' : 'Nothing to undo';
    $('redo').title = historyAt < steps.length - 1 ?
        'Redo ' + steps[historyAt + 1].label + ' (Ctrl+Shift+Z, Ctrl+Y)' :
        'Nothing to redo';
    const from = Math.max(0, Math.min(historyAt - historyShown / 2, steps.length - historyShown));
    const list = $('history');
    list.replaceChildren(...steps.slice(from, from + historyShown).map((entry, i) => {
      const at = from + i;
      const step = el('button', {type: 'button', textContent: entry.label});
      step.title = at === historyAt ? 'the scene as it is now' : 'back to the scene after this';
      if (at === historyAt) step.setAttribute('aria-current', 'step');
      if (at > historyAt) step.classList.add('undone');
      step.addEventListener('click', () => goTo(at));
      return el('li', {}, step);
    }));
    list.start = from + 1;
    editor.history = {at: historyAt, labels: steps.map((e) => e.label)};
  }

  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  // The page's own undo, in a text box too: the browser's would change the
  // text without the scene knowing which step it took back.
  document.addEventListener('keydown', (ev) => {
    if (!(ev.ctrlKey || ev.metaKey) || ev.altKey || !scene) return;
    const key = ev.key.toLowerCase();
    if (key === 'z' && !ev.shiftKey)
      undo();
    else if ((key === 'z' && ev.shiftKey) || (key === 'y' && !ev.shiftKey))
      redo();
    else if (key === 's' && !ev.shiftKey)
      $('save').disabled ? $('download').click() : save(false);
    else
      return;
    ev.preventDefault();
  });

  // ---- Rendering --------------------------------------------------------

  const lanes = {};
  const images = {};  // lane -> { bitmap, bytes, kind, seq, scene }
  const editor = {shown: [], lastPng: {}, announced: [], sceneText: () => sceneText()};
  globalThis.zoz7Editor = editor;

  function lane(name) {
    if (!lanes[name]) lanes[name] = {seq: 0, shown: 0, inflight: null, kind: '', pending: false};
    return lanes[name];
  }

  function options(quick) {
    const o = {encoding: $('encoding').value};
    const size = $('size').value.trim();
    const samples = $('samples').value.trim();
    if (size) o.size = size;
    if (quick)
      o.samples = '1';
    else if (samples)
      o.samples = samples;
    return o;
  }

  // A render of the lane; a quick one while one is under way waits for it
  // (so that a drag does not queue dozens), anything else replaces it.
  function render(name, kind, text) {
    const L = lane(name);
    if (kind === 'quick' && L.inflight && L.kind === 'quick') {
      L.pending = true;
      return;
    }
    if (L.inflight) L.inflight.abort();
    L.pending = false;
    // The lane's order of requests, which the server goes by rather than
    // by arrival: a request sent earlier can reach it later.
    const seq = ++L.seq;
    const edit = name === 'A' ? edits : L.seq;
    const control = new AbortController();
    L.inflight = control;
    L.kind = kind;
    const body = Object.assign(
        {scene: text === undefined ? sceneText() : text, tab, lane: name, seq},
        options(kind === 'quick'));
    const started = performance.now();
    (async () => {
      try {
        const {res, answer, error} =
            await request('/api/render', posting(body, control.signal), 'arrayBuffer');
        // Superseded: by a newer request, which will be shown; were it
        // this one, it is asked for again, so that the newest edit gets a
        // picture whatever happened to the one before.
        if (res && res.status === 409) {
          if (seq === L.seq) setTimeout(() => render(name, kind, body.scene), 0);
          return;
        }
        if (error) {
          if (seq === L.seq) showError(error, name === 'B' ? $('diff-count') : null);
          // A scene the command line refuses: its message, without warnings.
          if (seq === L.seq && name === 'A' && res) showWarnings('[]');
          return;
        }
        const bytes = new Uint8Array(answer);
        // Only a picture of the newest request sent is shown.
        if (seq !== L.seq) return;
        L.shown = seq;
        if (name === 'A') {
          clearErrors();
          showWarnings(res.headers.get('X-Zoz7-Warnings'));
        }
        await show(name, kind, bytes, seq, started, body.scene, edit);
      } catch (e) {
        if (e.name !== 'AbortError') showError(String(e.message || e));
      } finally {
        if (L.inflight === control) {
          L.inflight = null;
          if (L.pending) {
            L.pending = false;
            render(name, 'quick');
          }
        }
      }
    })();
  }

  // After an edit: a quick picture now, the full one once the edits stop.
  function changed(now, what) {
    record(what || {label: 'edit'});
    sceneChanged(now);
  }

  function sceneChanged(now) {
    ++edits;
    clearTimeout(announceTimer);
    const text = sceneText();
    $('scene-text').textContent = text;
    $('dirty').hidden = text === savedText;
    editor.changedAt = performance.now();
    clearTimeout(fullTimer);
    fullTimer = 0;
    if (now) {
      render('A', 'full');
      return;
    }
    render('A', 'quick');
    fullTimer = setTimeout(() => {
      fullTimer = 0;
      render('A', 'full');
    }, quickDelayMs);
  }

  function settle() {
    closeEntry();
    clearTimeout(fullTimer);
    fullTimer = 0;
    render('A', 'full');
  }

  // Nothing more to come: the full picture of the newest request is shown.
  editor.settled = () => {
    const L = lane('A');
    return !fullTimer && !L.inflight && !L.pending && images.A !== undefined &&
        images.A.seq === L.seq && images.A.kind === 'full';
  };

  async function show(name, kind, bytes, seq, started, text, edit) {
    const bitmap = await createImageBitmap(
        new Blob([bytes], {type: 'image/png'}),
        {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    // A newer request of the lane may have been sent while this decoded.
    if ((images[name] && images[name].seq > seq) || seq !== lane(name).seq) {
      bitmap.close();
      return;
    }
    release(name);
    images[name] = {bitmap, bytes, kind, seq, pixels: null, scene: text};
    editor.lastPng[name] = {kind, seq, bytes};
    const canvas = $('picture');
    const size = canvas.width + 'x' + canvas.height;
    draw();
    // Asked for again: for A's newest scene, or at its new place in a
    // picture of another size, whichever lane brought it.
    if (pickAt &&
        ((name === 'A' && kind === 'full') || canvas.width + 'x' + canvas.height !== size))
      pick(pickAt);
    // Its size as drawn: the bitmap may be let go of, and closed, by then.
    const {width, height} = bitmap;
    // On screen once the frame that holds it has been made.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    // With the scene it was made from, so that a test can tell the settled
    // picture from one of an edit on the way to it.
    const entry = {
      lane: name,
      kind,
      seq,
      scene: text,
      width,
      height,
      ms: performance.now() - started,
      at: performance.now(),
    };
    editor.shown.push(entry);
    entry.edit = edit;
    $('status').textContent = (kind === 'quick' ? 'quick pass' : 'full picture') + ' of ' +
        (name === 'A' ? 'edit ' + edit : name) + ', ' + width + ' \u00d7 ' + height + ': ' +
        Math.round(entry.ms) + ' ms';
    if (name === 'A' && kind === 'full') {
      const said = 'picture ready: ' + $('status').textContent;
      clearTimeout(announceTimer);
      announceTimer = setTimeout(() => announce(said), announcePauseMs);
    }
    document.dispatchEvent(new CustomEvent('zoz7-shown', {detail: entry}));
  }

  // A lane's picture let go of, and closed unless the other lane still
  // draws it: Keep as B shares A's picture with B until B's own arrives.
  function release(name) {
    const image = images[name];
    delete images[name];
    if (image && !Object.values(images).some((other) => other.bitmap === image.bitmap))
      image.bitmap.close();
  }

  // B let go of: its picture, and any render of it under way, whose answer
  // (sent before, so of an older sequence number) is never shown.
  function dropB() {
    const L = lane('B');
    if (L.inflight) L.inflight.abort();
    L.inflight = null;
    ++L.seq;
    release('B');
    delete editor.lastPng.B;
  }

  function pixelsOf(image) {
    if (!image.pixels) {
      const c = new OffscreenCanvas(image.bitmap.width, image.bitmap.height);
      const ctx = c.getContext('2d', {colorSpace: 'srgb'});
      ctx.drawImage(image.bitmap, 0, 0);
      image.pixels = ctx.getImageData(0, 0, c.width, c.height).data;
    }
    return image.pixels;
  }

  const abMode = () => (b ? document.querySelector('input[name="ab-mode"]:checked').value : 'a');

  function draw() {
    const a = images.A;
    const other = images.B;
    const mode = abMode();
    const base = mode === 'b' && other ? other : a;
    if (!base) return;
    const canvas = $('picture');
    const w = base.bitmap.width;
    const h = base.bitmap.height;
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      fitPicture();
    }
    const ctx = canvas.getContext('2d');
    ctx.drawImage(base.bitmap, 0, 0);
    $('diff-count').textContent = '';
    if (!a || !other || mode === 'a' || mode === 'b') return;
    if (a.bitmap.width !== other.bitmap.width || a.bitmap.height !== other.bitmap.height) {
      $('diff-count').textContent = 'A and B differ in size';
      return;
    }
    if (mode === 'split') {
      const x = Math.round(Number($('split-at').value) * w);
      ctx.drawImage(other.bitmap, x, 0, w - x, h, x, 0, w - x, h);
      ctx.fillStyle = '#fff';
      ctx.fillRect(Math.min(x, w - 1), 0, 1, h);
      return;
    }
    // Differences: A, with each pixel that is not B's bytes marked.
    const pa = pixelsOf(a);
    const pb = pixelsOf(other);
    const out = ctx.getImageData(0, 0, w, h);
    let count = 0;
    for (let i = 0; i < pa.length; i += 4) {
      if (pa[i] !== pb[i] || pa[i + 1] !== pb[i + 1] || pa[i + 2] !== pb[i + 2] ||
          pa[i + 3] !== pb[i + 3]) {
        out.data[i] = 255;
        out.data[i + 1] = 0;
        out.data[i + 2] = 255;
        out.data[i + 3] = 255;
        ++count;
      }
    }
    ctx.putImageData(out, 0, 0);
    $('diff-count').textContent = count + ' of ' + (w * h) + ' pixels differ' +
        (a.kind === 'quick' ? ' (A is a quick pass)' : '');
  }

  // ---- Zoom -------------------------------------------------------------
  // The picture a whole number of screen pixels a pixel: at 1:1 every pixel
  // is the server's, enlarged each is a square of them (drawn as such, never
  // smoothed), so that every pixel can be seen and clicked. "fit" is the
  // largest such zoom that fits the width there is and the window's height
  // less the toolbars, at least 1:1; a picture wider than that scrolls in
  // its box, the page does not.
  const fitMarginPx = 150;

  function zoomNow() {
    const canvas = $('picture');
    const chosen = $('zoom').value;
    if (chosen !== 'fit') return Number(chosen);
    const across = $('view').clientWidth * devicePixelRatio / canvas.width;
    const down = (innerHeight - fitMarginPx) * devicePixelRatio / canvas.height;
    return Math.max(1, Math.min(8, Math.floor(Math.min(across, down))));
  }

  function fitPicture() {
    const canvas = $('picture');
    const zoom = zoomNow();
    canvas.style.width = (canvas.width * zoom / devicePixelRatio) + 'px';
    canvas.style.height = (canvas.height * zoom / devicePixelRatio) + 'px';
    canvas.classList.toggle('enlarged', zoom > 1);
    editor.zoom = zoom;
    // The mark is the keyboard's cursor, which a pick puts on its pixel.
    if (cursor) placeMark(cursor);
    // One not picked yet names its pixel of this picture, as the mark shows.
    if (cursor && cursor !== pickAt) showCursor();
  }
  $('zoom').addEventListener('change', fitPicture);
  new ResizeObserver(() => fitPicture()).observe($('view'));

  // ---- Pick -------------------------------------------------------------

  // A pick and the keyboard's cursor are pixels of the picture they were
  // made in. In a picture of another size each is the pixel at its place,
  // never one the picture lacks, worked out from the picture it was made in
  // rather than from the last one shown, so that it is its own pixel again
  // once the picture is back at that size.
  const pixelHere = (x, y) => ({x, y, width: $('picture').width, height: $('picture').height});
  function placed(p) {
    const canvas = $('picture');
    return {
      x: Math.floor((p.x + 0.5) * canvas.width / p.width),
      y: Math.floor((p.y + 0.5) * canvas.height / p.height)
    };
  }

  function placeMark(p) {
    const {x, y} = placed(p);
    const canvas = $('picture');
    const mark = $('pick-mark');
    mark.style.left = ((x + 0.5) * canvas.clientWidth / canvas.width) + 'px';
    mark.style.top = ((y + 0.5) * canvas.clientHeight / canvas.height) + 'px';
    mark.classList.toggle('even', (canvas.clientWidth / canvas.width) % 2 === 0);
    mark.hidden = false;
  }

  // Only the newest pick's account is shown: an older one (of the same
  // pixel, in another scene or lane) can answer after it.
  let picks = 0;
  async function pick(at) {
    const seq = ++picks;
    pickAt = at;
    cursor = at;
    placeMark(at);
    const {x, y} = placed(at);
    const canvas = $('picture');
    const mode = abMode();
    const onB = b &&
        (mode === 'b' ||
         (mode === 'split' && x >= Math.round(Number($('split-at').value) * canvas.width)));
    $('pick-where').textContent = x + ', ' + y + (onB ? ' (B)' : '');
    const body = Object.assign({scene: onB ? b.text : sceneText(), x, y}, options(false));
    const {answer, error} = await request('/api/pick', posting(body));
    const ok = !error;
    const text = error || answer;
    if (seq !== picks) return;
    $('pick').textContent = text;
    $('pick').classList.toggle('error', !ok);
    const hit = ok ? /\b(\d+) of the scene's objects/.exec(text) : null;
    pickObject = hit ? Number(hit[1]) : null;
    showPickAssign();
    editor.pickText = ok ? text : null;
    document.dispatchEvent(new CustomEvent('zoz7-picked', {detail: {x, y, ok}}));
  }

  // By keyboard: the arrows move a pick cursor (Shift: ten pixels), Enter
  // gives the account of the pixel under it.
  let cursor = null;
  function showCursor() {
    const {x, y} = placed(cursor);
    $('pick-where').textContent = x + ', ' + y + ' (Enter: explain it)';
  }
  $('picture').addEventListener('keydown', (ev) => {
    const canvas = $('picture');
    const step = ev.shiftKey ? 10 : 1;
    const moves =
        {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step]};
    if (!cursor) cursor = pickAt || pixelHere(canvas.width >> 1, canvas.height >> 1);
    if (moves[ev.key]) {
      const [dx, dy] = moves[ev.key];
      const now = placed(cursor);
      cursor = pixelHere(
          Math.max(0, Math.min(canvas.width - 1, now.x + dx)),
          Math.max(0, Math.min(canvas.height - 1, now.y + dy)));
      placeMark(cursor);
      showCursor();
    } else if (ev.key === 'Enter' || ev.key === ' ') {
      pick(cursor);
    } else {
      return;
    }
    ev.preventDefault();
  });

  $('picture').addEventListener('click', (ev) => {
    const canvas = $('picture');
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((ev.clientX - box.left) * canvas.width / box.width);
    const y = Math.floor((ev.clientY - box.top) * canvas.height / box.height);
    if (x >= 0 && y >= 0 && x < canvas.width && y < canvas.height) pick(pixelHere(x, y));
  });

  // ---- A/B --------------------------------------------------------------

  $('keep-b').addEventListener('click', () => {
    b = {text: sceneText()};
    // The B before is let go of; render() below supersedes its render.
    release('B');
    // A's picture is B's until B's own arrives, if it is of this scene: not
    // of the one before an edit whose pictures are still to come.
    if (images.A && images.A.kind === 'full' && images.A.scene === b.text) {
      images
          .B = {bitmap: images.A.bitmap, bytes: images.A.bytes, kind: 'full', seq: 0, pixels: null};
      images.A = Object.assign({}, images.A, {pixels: null});
    }
    render('B', 'full', b.text);
    $('ab-controls').hidden = false;
    draw();
  });
  $('drop-b').addEventListener('click', () => {
    b = null;
    dropB();
    $('ab-controls').hidden = true;
    document.querySelector('input[name="ab-mode"][value="a"]').checked = true;
    draw();
    // A pick of B's pixel is of A's now.
    if (pickAt) pick(pickAt);
  });
  document.querySelectorAll('input[name="ab-mode"]')
      .forEach((r) => r.addEventListener('change', draw));
  $('split-at').addEventListener('input', () => {
    document.querySelector('input[name="ab-mode"][value="split"]').checked = true;
    draw();
  });
  // ---- Orbit camera ---------------------------------------------------
  // Dragging the picture turns the view about its centre (left and right
  // about the view's up, up and down about its right), the wheel zooms,
  // Home puts back the view the scene was loaded with. The view is the
  // scene's "view", saved with it; a click that did not drag still picks.

  const numberOf = (v) => Number(isRaw(v) ? v.rawJSON : v);
  const cross3 =
      (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const dot3 = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const unit3 = (a) => {
    const l = Math.hypot(a[0], a[1], a[2]);
    return a.map((e) => e / l);
  };
  // v turned by angle about the unit axis k (Rodrigues).
  function turn3(v, k, angle) {
    const c = Math.cos(angle), s = Math.sin(angle), kv = cross3(k, v), d = dot3(k, v);
    return v.map((e, i) => e * c + kv[i] * s + k[i] * d * (1 - c));
  }
  function currentView() {
    const v = scene.view || {};
    const vec = (a, d) =>
        Array.isArray(a) && a.length === 3 && a.every((e) => Number.isFinite(numberOf(e))) ?
        a.map(numberOf) :
        d;
    const width = numberOf(v.width);
    return {
      toward: unit3(vec(v.toward_viewer, [0, 0, 1])),
      up: unit3(vec(v.up, [0, 1, 0])),
      width: Number.isFinite(width) && width > 0 ? width : 6
    };
  }
  // A turn or a zoom is a step of the history, as every change of the scene
  // is: one step a gesture, a drag until the button is let go, a spin of the
  // wheel until it has been still a moment.
  const wheelPauseMs = 500;
  let wheelTimer = 0;
  function setView(part, label) {
    scene.view = Object.assign({}, scene.view || {}, part);
    changed(false, {where: 'view', label});
  }
  function endViewStep() {
    clearTimeout(wheelTimer);
    if (steps[historyAt] && steps[historyAt].where === 'view') closeEntry();
  }
  let orbit = null;     // the pointer's last place while the button is down
  let orbited = false;  // the press became a drag: its click picks nothing
  const orbitCanvas = $('picture');
  orbitCanvas.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0 || !scene) return;
    endViewStep();  // a drag straight after the wheel is a step of its own
    orbit = {x: ev.clientX, y: ev.clientY};
    orbited = false;
    orbitCanvas.setPointerCapture(ev.pointerId);
  });
  orbitCanvas.addEventListener('pointermove', (ev) => {
    if (!orbit) return;
    const dx = ev.clientX - orbit.x, dy = ev.clientY - orbit.y;
    if (!orbited && Math.hypot(dx, dy) < 4) return;
    orbited = true;
    orbit = {x: ev.clientX, y: ev.clientY};
    const v = currentView();
    const right = unit3(cross3(v.up, v.toward));
    let toward = turn3(v.toward, v.up, -dx * 0.01);
    toward = turn3(toward, right, -dy * 0.01);
    const up = unit3(turn3(v.up, right, -dy * 0.01));
    setView({toward_viewer: unit3(toward), up}, 'view turned');
  });
  const endOrbit = () => {
    orbit = null;
    closeEntry();
  };
  orbitCanvas.addEventListener('pointerup', endOrbit);
  orbitCanvas.addEventListener('pointercancel', endOrbit);
  orbitCanvas.addEventListener('click', (ev) => {
    if (!orbited) return;
    orbited = false;
    ev.stopImmediatePropagation();
  }, true);
  orbitCanvas.addEventListener('wheel', (ev) => {
    if (!scene || ev.deltaY === 0) return;
    ev.preventDefault();
    setView({width: currentView().width * Math.pow(1.1, Math.sign(ev.deltaY))}, 'view zoomed');
    clearTimeout(wheelTimer);
    // Not while a drag goes on: the wheel turned during it is the drag's.
    wheelTimer = setTimeout(() => orbit || endViewStep(), wheelPauseMs);
  }, {passive: false});
  document.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Home' || !scene || ev.target instanceof HTMLInputElement ||
        ev.target instanceof HTMLSelectElement || ev.target instanceof HTMLTextAreaElement)
      return;
    ev.preventDefault();
    if (loadedView === undefined)
      delete scene.view;
    else
      scene.view = parseScene(toText(loadedView, ''));
    changed(false, {label: 'view put back'});
  });

  function toggle() {
    const next = abMode() === 'b' ? 'a' : 'b';
    document.querySelector('input[name="ab-mode"][value="' + next + '"]').checked = true;
    draw();
  }
  $('toggle-ab').addEventListener('click', toggle);
  document.addEventListener('keydown', (ev) => {
    if (ev.key === 't' && b &&
        !(ev.target instanceof HTMLInputElement || ev.target instanceof HTMLSelectElement))
      toggle();
  });

  // ---- Size, samples ----------------------------------------------------

  for (const id of ['size', 'samples', 'encoding']) {
    $(id).addEventListener('change', () => {
      settle();
      if (b) render('B', 'full', b.text);
      // Every picture on the page in the one view.
      if (id === 'encoding' && $('sweep-strip').childElementCount > 0) $('sweep-run').click();
    });
  }

  // ---- Sweep ------------------------------------------------------------

  function buildSweepChoices() {
    const select = $('sweep-field');
    const kept = select.value;
    select.replaceChildren();
    // Each by its material's place, which a material added or deleted before it does not change.
    for (const entry of materialEntries()) {
      for (const r of table[entry.m.material] || []) {
        if (r.kind !== 'texture')
          select.append(
              el('option',
                 {value: entry.where + '\n' + r.name, textContent: entry.label + ': ' + r.name}));
      }
    }
    if ([...select.options].some((o) => o.value === kept)) select.value = kept;
  }

  // One request with --sweep's text, "MATERIAL.FIELD=V1,V2,...": the server
  // reads the values as the command line does (colours as r:g:b or
  // [r,g,b]), with its limits, and answers with the command line's picture
  // of every panel, labelled.
  $('sweep-run').addEventListener('click', async () => {
    const errorBox = document.querySelector('[data-where="sweep"] .field-error');
    errorBox.textContent = '';
    const [place, field] = $('sweep-field').value.split('\n');
    const values = $('sweep-values').value.trim();
    const entry = materialEntries().find((e) => e.where === place);
    if (!entry || !field || values === '') {
      errorBox.textContent = 'choose a field and give values, separated by commas';
      return;
    }
    // A named material by its name, an object's own by its place, as the scene names them.
    const material = entry.where.startsWith('materials.') ? entry.label : entry.where;
    const sweep = material + '.' + field + '=' + values;
    const base = parseScene(sceneText());
    const w0 =
        base.image && base.image.width !== undefined ? approx(numberText(base.image.width)) : 640;
    const h0 =
        base.image && base.image.height !== undefined ? approx(numberText(base.image.height)) : 360;
    const [w, h] = ($('size').value.trim() || w0 + 'x' + h0).split('x').map(Number);
    const pw = Math.max(1, Math.min(w || sweepWidth, sweepWidth));
    const ph = Math.max(1, Math.round((h || 1) * pw / (w || 1)));
    const strip = $('sweep-strip');
    editor.sweepEncoding = null;
    const body = {
      scene: sceneText(),
      size: pw + 'x' + ph,
      sweep: [sweep],
      tab,
      lane: 'sweep',
      encoding: $('encoding').value
    };
    if ($('samples').value.trim()) body.samples = $('samples').value.trim();
    const {res, answer, error} = await request('/api/render', posting(body), 'arrayBuffer');
    if (error) {
      // 409: a newer sweep took its place, and shows instead.
      if (!res || res.status !== 409) {
        strip.replaceChildren();
        errorBox.textContent = error;
      }
      return;
    }
    // What the sweep itself warns of (a field no panel shows, labels it could not draw).
    let notes = [];
    try {
      notes = JSON.parse(res.headers.get('X-Zoz7-Warnings') || '[]');
    } catch { /* none shown */
    }
    errorBox.textContent = notes.filter((n) => n.material === undefined && n.where === undefined)
                               .map((n) => n.message)
                               .join('\n');
    // Drawn as the main picture is, from the PNG's bytes as they are:
    // an <img> would have the browser convert them by the PNG's colour chunks.
    const bytes = new Uint8Array(answer);
    const bitmap = await createImageBitmap(
        new Blob([bytes], {type: 'image/png'}),
        {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    const picture = el('canvas', {width: bitmap.width, height: bitmap.height});
    picture.setAttribute('role', 'img');
    picture.setAttribute('aria-label', '--sweep ' + sweep);
    picture.getContext('2d').drawImage(bitmap, 0, 0);
    bitmap.close();
    picture.png = bytes;
    picture.sweep = sweep;
    picture.size = body.size;  // a panel's
    strip.replaceChildren(el('figure', {}, picture, el('figcaption', {textContent: sweep})));
    editor.sweepEncoding = body.encoding;  // the picture drawn, in this view
  });

  // ---- Save, download ---------------------------------------------------

  // A file changed on disk since the page read it is not replaced unless
  // asked: the server says so (409, "conflict"), and the page offers both ways on.
  async function save(force) {
    const text = sceneText();
    const body = {scene: text};
    if (savedVersion !== null) body.version = savedVersion;
    if (force) body.force = true;
    const {res, answer, error} = await request('/api/save', posting(body));
    // Not saved: the scene is still marked unsaved, as it is.
    if (error) {
      let parsed = null;
      try {
        parsed = res && res.status === 409 ? JSON.parse(answer) : null;
      } catch { /* not JSON: no conflict */
      }
      if (parsed && parsed.conflict) {
        $('conflict-message').textContent = parsed.error;
        $('conflict').hidden = false;
        document.dispatchEvent(new CustomEvent('zoz7-conflict'));
        return;
      }
      showError(error, null, 'save');
      return;
    }
    cleared('save');
    savedVersion = JSON.parse(answer).version;
    $('conflict').hidden = true;
    savedText = text;
    // An edit made while the save was under way is still to be saved.
    $('dirty').hidden = sceneText() === savedText;
    $('status').textContent = 'saved to ' + sceneInfo.name;
    document.dispatchEvent(new CustomEvent('zoz7-saved'));
  }

  $('save').addEventListener('click', () => save(false));
  $('overwrite').addEventListener('click', () => save(true));
  $('reload').addEventListener('click', async () => {
    $('conflict').hidden = true;
    try {
      await loadScene();
      render('A', 'full');
    } catch (e) {
      showError(String(e.message || e));
    }
  });

  function offer(text, type, name) {
    const url = URL.createObjectURL(new Blob([text], {type}));
    const a = el('a', {href: url, download: name});
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  const sceneFileName = () => sceneInfo.file ? sceneInfo.name.split('/').pop() : 'scene.json';

  $('download').addEventListener('click', () => {
    const name = sceneFileName();
    offer(sceneText(), 'application/json', name.endsWith('.json') ? name : name + '.json');
  });

  // The server writes the MTL, as --export-mtl does.
  $('download-mtl').addEventListener('click', async () => {
    const {answer, error} = await request('/api/mtl', posting({scene: sceneText()}));
    if (error) {
      showError(error, null, 'mtl');
      return;
    }
    cleared('mtl');
    offer(answer, 'text/plain', sceneFileName().replace(/\.json$/i, '') + '.mtl');
  });

  window.addEventListener('beforeunload', (ev) => {
    if (scene && sceneText() !== savedText && sceneInfo.file) {
      ev.preventDefault();
      ev.returnValue = '';
    }
  });

  // ---- Start ------------------------------------------------------------

  // The scene as the file holds it now.
  async function loadScene() {
    const {answer: current, error} = await request('/api/scene', {}, 'json');
    if (error) throw new Error(error);
    sceneInfo = current;
    savedVersion = current.file ? current.version : null;
    scene = parseScene(current.text);
    loadedView = scene.view === undefined ? undefined : parseScene(toText(scene.view, ''));
    // Unsaved changes are those since the file was read, in the form
    // the page writes it.
    savedText = sceneText();
    $('scene-name').textContent = current.name;
    $('save').disabled = !current.file;
    if (!current.file) $('save').title = 'Started without SCENE.json: download the scene instead';
    $('scene-text').textContent = sceneText();
    $('dirty').hidden = true;
    clearErrors(true);
    build();
    resetHistory();
  }

  (async () => {
    try {
      const {answer: fields, error} = await request('/api/fields', {}, 'json');
      if (error) throw new Error(error);
      table = {};
      for (const m of fields.materials) table[m.name] = m.rows;
      limits = fields;
      $('encoding').value = fields.encoding;
      $('new-kind')
          .replaceChildren(
              ...Object.keys(table).map((name) => el('option', {value: name, textContent: name})));
      await loadPresets();
      await loadScene();
      editor.ready = true;
      render('A', 'full');
    } catch (e) {
      showError(String(e.message || e));
    }
  })();
})();
