// The station's page: one WebSocket carries JSON-RPC 2.0 to the program, the same requests
// as the control socket; the program pushes its events and its status, the page never polls.
'use strict';

const kMaxEvents = 200;
const kFields = ['cycle', 'valve1', 'valve2', 'speed', 'pump', 'description'];
const kSvg = 'http://www.w3.org/2000/svg';

let socket = null;
let nextId = 1;
const waiting = new Map();
let status = null;

const $ = (id) => document.getElementById(id);

function call(name, params) {
  return new Promise((resolve, reject) => {
    if (!socket || socket.readyState !== WebSocket.OPEN) {
      reject(new Error('not connected'));
      return;
    }
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    const request = { jsonrpc: '2.0', id, method: name };
    if (params !== undefined) request.params = params;
    socket.send(JSON.stringify(request));
  });
}

// A refused request shows the program's reason, as the window's box would.
function showNotice(error) {
  $('notice').textContent = error ? error.message : '';
}

function act(name, params) {
  return call(name, params).then((result) => { showNotice(null); return result; }, (e) => { showNotice(e); throw e; });
}

function fixed(value, decimals) {
  return typeof value === 'number' ? value.toFixed(decimals) : '-';
}

function showStatus(s) {
  status = s;
  $('st-state').textContent = s.state;
  $('st-method').textContent = s.name + ' (slot ' + s.slot + ')';
  $('st-elapsed').textContent = fixed(s.cycle_minutes, 2) + ' min';
  $('st-run').textContent = fixed(s.run_minutes, 2) + ' min';
  const unit = { voltage: 'V', speed: 'rpm', volume: 'ml/min' }[s.output_mode] || '';
  $('st-speed').textContent = 'entry ' + s.speed_index + ', ' + s.value + ' ' + unit + ', DAC count ' + s.dac_count +
    ', ' + fixed(s.volts, 3) + ' V';
  $('st-direction').textContent = s.direction;
  $('st-mode').textContent = { voltage: 'output voltage', speed: 'pump speed', volume: 'volume per minute' }[s.output_mode] || s.output_mode;
  const st = s.station;
  const counts = st ? st.position_counts : null;
  $('st-valves').textContent = Array.isArray(s.valve_positions)
    ? s.valve_positions.map((p, i) => 'valve ' + (i + 1) + ': ' + p + (counts ? ' of ' + counts[i] : '')).join(', ') : '-';
  $('st-cycle').textContent = st && st.cycle ? String(st.cycle) : '-';
  $('st-rotation').textContent = st ? (st.rotating ? 'rotating' : 'not rotating') : '-';
  $('st-volume').textContent = st ? 'run ' + fixed(st.run_volume_ml, 3) + ' ml, total ' + fixed(st.total_volume_ml, 3) + ' ml' : '-';
  const notices = $('notices');
  notices.replaceChildren();
  for (const line of st ? st.notices : []) {
    const item = document.createElement('li');
    item.textContent = line;
    notices.appendChild(item);
  }
  const card = s.card || {};
  $('st-card').textContent = card.kind + ' at ' + card.address_hex + ', ' + (card.probe_ok ? 'answers' : 'not ready');
  for (const r of document.querySelectorAll('input[name=direction]')) r.checked = r.value === s.direction;
  for (const r of document.querySelectorAll('input[name=mode]')) r.checked = r.value === s.output_mode;
  showQueue(s.queue);
  drawCursor();
  showAlarms(s.alarms);
}

// alarms: each active one with its text, and a button to acknowledge it while it is not
// (rebuilt only when the list changes: the status comes at every tick while a cycle runs).
let alarmsShown = null;

function showAlarms(alarms) {
  const active = Array.isArray(alarms) ? alarms : [];
  const shown = JSON.stringify(active);
  if (shown === alarmsShown) return;
  alarmsShown = shown;
  const list = $('alarms');
  list.replaceChildren();
  $('alarms-none').hidden = active.length > 0;
  for (const a of active) {
    const item = document.createElement('li');
    item.dataset.alarm = a.name;
    const name = document.createElement('strong');
    name.textContent = a.name;
    item.append(name, ': ' + a.text + (a.acknowledged ? ' (acknowledged' + (a.cause_gone ? '' : ', its cause still there') + ')' : ''));
    if (!a.acknowledged) {
      const ack = document.createElement('button');
      ack.type = 'button';
      ack.textContent = 'Acknowledge';
      ack.addEventListener('click', () => act('alarm.ack', { name: a.name }).then(() => call('status')).then(showStatus, () => {}));
      item.append(' ', ack);
    }
    list.appendChild(item);
  }
}

function svg(name, attributes, parent) {
  const element = document.createElementNS(kSvg, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  parent.appendChild(element);
  return element;
}

// The chart as the window draws it: the program computes its lines for this size; the page
// draws them, and the cursor at the window's column, left + round(t / cycle * width).
const kChartWidth = 600;
const kChartHeight = 220;
let chart = null;

function drawChart(c) {
  const root = $('chart');
  root.replaceChildren();
  chart = c;
  const [left, top, right, bottom] = c.rect;
  svg('rect', { class: 'frame', x: left, y: top, width: right - left, height: bottom - top }, root);
  svg('line', { class: 'axis', x1: left, y1: c.band_top, x2: right, y2: c.band_top }, root);
  for (const [y, name] of [[c.y1, 'V1'], [c.y2, 'V2']]) {
    svg('line', { class: 'baseline', x1: left, y1: y, x2: right, y2: y }, root);
    svg('text', { x: left - 22, y: y - 2 }, root).textContent = name;
  }
  svg('text', { x: left - 17, y: bottom - 6 }, root).textContent = 'P';
  svg('text', { x: right - 40, y: bottom - 4 }, root).textContent = c.cycle_minutes + ' min';
  const plot = svg('g', { class: 'plot' }, root);
  for (const [x0, y0, x1, y1] of c.lines) svg('line', { x1: x0, y1: y0, x2: x1, y2: y1 }, plot);
  chart.cursor = svg('line', { class: 'cursor', id: 'cursor', x1: left, y1: top + 1, x2: left, y2: bottom - 1 }, root);
  drawCursor();
}

function drawCursor() {
  if (!chart || !chart.cursor || !status) return;
  const [left, , right] = chart.rect;
  const running = status.state === 'running' && chart.cycle_minutes > 0;
  const t = running ? status.cycle_minutes : 0;
  const x = left + (running ? Math.round((t / chart.cycle_minutes) * (right - left)) : 0);
  chart.cursor.setAttribute('x1', x);
  chart.cursor.setAttribute('x2', x);
  chart.cursor.style.display = running ? '' : 'none';
  $('chart-time').textContent = running ? 'Current time ' + t.toFixed(2) + ' min' : '';
}

function showMethods(list) {
  const select = $('method-list');
  select.replaceChildren();
  for (const m of list.methods) {
    const option = document.createElement('option');
    option.value = m.slot;
    option.textContent = m.number + ' - ' + m.name + (m.current ? ' (working)' : '');
    option.selected = m.current;
    select.appendChild(option);
  }
}

function showFields(fields) {
  for (const key of kFields) {
    const input = $('f-' + key);
    if (document.activeElement !== input || !input.dataset.edited) input.value = fields[key];
  }
}

// The Setup dialogs' requests, where the program takes them: shown once their values came.
function showSetup() {
  call('calibration.get').then((c) => {
    $('speed-factor').value = c.speed_factor;
    $('volume-factor').value = c.volume_factor;
    $('calibration').hidden = false;
    $('setup-section').hidden = false;
  }, () => {});
  call('interface.get').then((i) => {
    $('interface-address').value = i.address;
    $('interface').hidden = false;
    $('setup-section').hidden = false;
  }, () => {});
}

function refreshMethods() {
  return Promise.all([call('methods').then(showMethods), call('method.get').then(showFields),
    call('chart', { width: kChartWidth, height: kChartHeight }).then(drawChart)]).catch(showNotice);
}

function addEvent(event) {
  const list = $('events');
  const item = document.createElement('li');
  const { t, event: name, ...rest } = event;
  item.textContent = (t || '') + ' ' + name + ' ' +
    Object.entries(rest).filter(([k]) => k !== 'ms').map(([k, v]) => k + '=' + (typeof v === 'string' ? v : JSON.stringify(v))).join(' ');
  item.dataset.event = name;
  list.insertBefore(item, list.firstChild);
  while (list.children.length > kMaxEvents) list.removeChild(list.lastChild);
  if (/^(method|edit|start|save|output_mode|direction|calibration)/.test(name)) refreshMethods();
}

function showRecords() {
  fetch('/records', { credentials: 'same-origin' }).then((r) => r.json()).then((files) => {
    const body = document.querySelector('#records tbody');
    body.replaceChildren();
    for (const f of files) {
      const row = body.insertRow();
      row.insertCell().textContent = f.name;
      row.insertCell().textContent = f.start;
      row.insertCell().textContent = f.size + ' bytes';
      const links = row.insertCell();
      const href = '/records/' + encodeURIComponent(f.name);
      for (const [text, url] of [['JSON Lines', href], ['CSV', href + '?format=csv']]) {
        const a = document.createElement('a');
        a.href = url;
        a.textContent = text;
        a.setAttribute('download', '');
        a.setAttribute('aria-label', text + ' of ' + f.name);
        links.appendChild(a);
        links.appendChild(document.createTextNode(' '));
      }
    }
  }).catch(showNotice);
}

// Every station under the same broker prefix, one row each, read only.
function showLab(rows) {
  $('lab-section').hidden = false;
  const body = document.querySelector('#lab tbody');
  body.replaceChildren();
  for (const r of rows) {
    const row = body.insertRow();
    row.dataset.station = r.station;
    if (!r.online) row.className = 'offline';
    const name = row.insertCell();
    if (r.http_url && /^https?:\/\//.test(r.http_url)) {
      const a = document.createElement('a');
      a.href = r.http_url;
      a.textContent = r.station;
      name.appendChild(a);
    } else {
      name.textContent = r.station;
    }
    row.insertCell().textContent = r.online ? r.state : 'offline';
    row.insertCell().textContent = r.method;
    row.insertCell().textContent = fixed(r.cycle_minutes, 2) + ' min';
    row.insertCell().textContent = r.last_seen;
  }
}

function received(message) {
  let data;
  try { data = JSON.parse(message.data); } catch (e) { return; }
  if (data.id !== undefined && waiting.has(data.id)) {
    const { resolve, reject } = waiting.get(data.id);
    waiting.delete(data.id);
    if (data.error) reject(new Error(data.error.message + (typeof data.error.data === 'string' ? ': ' + data.error.data : '')));
    else resolve(data.result);
    return;
  }
  if (data.method === 'status') showStatus(data.params);
  else if (data.method === 'event') addEvent(data.params);
  else if (data.method === 'lab') showLab(data.params);
}

function connect() {
  socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
  socket.onopen = () => {
    $('connection').textContent = 'connected';
    call('subscribe').then(() => call('status')).then(showStatus).then(refreshMethods).catch(showNotice);
    showSetup();
    showRecords();
  };
  socket.onmessage = received;
  socket.onclose = (e) => {
    $('connection').textContent = 'disconnected' + (e.reason ? ': ' + e.reason : '');
    for (const { reject } of waiting.values()) reject(new Error('disconnected'));
    waiting.clear();
  };
}

function bindControls() {
  for (const button of document.querySelectorAll('button[data-call]')) {
    button.addEventListener('click', () => {
      const valve = button.dataset.valve;
      act(button.dataset.call, valve ? { valve: Number(valve) } : undefined).then(showStatus, () => {});
    });
  }
  for (const r of document.querySelectorAll('input[name=direction]'))
    r.addEventListener('change', () => act('direction.set', { direction: r.value }).then(showStatus, () => {}));
  for (const r of document.querySelectorAll('input[name=mode]'))
    r.addEventListener('change', () => act('output_mode.set', { mode: r.value }).then(showStatus, () => {}));
  $('method-list').addEventListener('change', (e) =>
    act('method.select', { slot: Number(e.target.value) }).then(refreshMethods, refreshMethods));
  // A field's text goes to the program as the window's field gives it: when it is left or
  // Enter is pressed. A refused text shows the program's reason and the field its text.
  for (const key of kFields) {
    const input = $('f-' + key);
    input.addEventListener('input', () => { input.dataset.edited = '1'; });
    const send = () => {
      if (!input.dataset.edited) return;
      delete input.dataset.edited;
      call('method.set', { [key]: input.value }).then(() => {
        $('field-error').textContent = '';
        return refreshMethods();
      }, (e) => {
        $('field-error').textContent = e.message;
        refreshMethods();
      });
    };
    input.addEventListener('change', send);
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); send(); } });
  }
  $('fields').addEventListener('submit', (e) => e.preventDefault());
  $('insert-method').addEventListener('click', () =>
    act('method.insert', { name: $('insert-name').value }).then(refreshMethods, () => {}));
  // The number as the Delete dialog takes it: its text.
  $('delete-method').addEventListener('click', () =>
    act('method.delete', { number: $('delete-number').value }).then(refreshMethods, () => {}));
  $('set-calibration').addEventListener('click', () =>
    act('calibration.set', { speed_factor: $('speed-factor').value, volume_factor: $('volume-factor').value })
      .then((r) => {
        $('setup-result').textContent = r && Array.isArray(r.kept) && r.kept.length ? 'not taken: ' + r.kept.join(', ') : '';
        showSetup();
      }, () => {}));
  $('set-interface').addEventListener('click', () =>
    act('interface.set', { address: $('interface-address').value }).then(() => showSetup(), () => {}));
  $('set-position').addEventListener('click', () =>
    act('station.position.set', { valve: Number($('pos-valve').value), position: Number($('pos-value').value) })
      .then(showStatus, () => {}));
  $('reset-total').addEventListener('click', () => {
    if (window.confirm('Reset the total volume to 0?')) act('station.volume.reset').then(showStatus, () => {});
  });
  $('records-refresh').addEventListener('click', showRecords);
}

// The run queue's panel: its state and entries from every status, its buttons through the
// queue's requests (each answers with the queue).
function queueEnd(e) {
  if (e.cycles !== undefined) return e.cycles + (e.cycles === 1 ? ' cycle' : ' cycles');
  if (e.minutes !== undefined) return e.minutes + ' min';
  return 'until stopped';
}

function showQueue(q) {
  $('queue-section').hidden = !q;
  if (!q) return;
  const state = q.state + (q.state !== 'idle' && q.entries.length ? ' at entry ' + (q.current + 1) : '');
  if ($('queue-state').textContent !== state) $('queue-state').textContent = state;
  const lines = q.entries.map((e, i) => (q.state !== 'idle' && i === q.current ? '> ' : '') + e.method + ', ' + queueEnd(e) +
    (e.start_at ? ', at ' + e.start_at : '') + (e.then === 'stop' ? ', then stop' : ''));
  const list = $('queue-entries');
  if (list.dataset.shown === JSON.stringify(lines)) return;
  list.dataset.shown = JSON.stringify(lines);
  list.replaceChildren();
  for (const line of lines) {
    const item = document.createElement('li');
    item.textContent = line;
    list.appendChild(item);
  }
}

function bindQueue() {
  for (const button of document.querySelectorAll('button[data-queue]'))
    button.addEventListener('click', () => act(button.dataset.queue).then(showQueue, () => {}));
}

bindControls();
bindQueue();
connect();
