// The station's page: one WebSocket carries JSON-RPC 2.0 to the program, the same requests
// as the control socket; the program pushes its events and its status, the page never polls.
'use strict';

const kMaxEvents = 200;
const kFields = ['cycleText', 'valve1Text', 'valve2Text', 'speedText', 'pumpText', 'description'];
const kSvg = 'http://www.w3.org/2000/svg';

let socket = null;
let nextId = 1;
const waiting = new Map();
let method = null;   // the working method's fields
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
  const unit = { output_voltage: 'V', pump_speed: 'rpm', volume_per_minute: 'ml/min' }[s.output_mode] || '';
  $('st-speed').textContent = 'entry ' + s.speed_index + ', ' + s.value + ' ' + unit + ', DAC count ' + s.dac_count +
    ', ' + fixed(s.volts, 3) + ' V';
  $('st-direction').textContent = s.direction;
  $('st-mode').textContent = s.output_mode.replace(/_/g, ' ');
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
  drawCursor();
}

function numbers(text) {
  return (text || '').split(',').map((t) => parseFloat(t.trim())).filter((v) => Number.isFinite(v));
}

function svg(name, attributes, parent) {
  const element = document.createElementNS(kSvg, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  parent.appendChild(element);
  return element;
}

// Speeds over the cycle as steps, each valve's steps as marks, and the cursor.
const chart = { left: 40, right: 590, top: 10, bottom: 160 };

function drawChart() {
  const root = $('chart');
  root.replaceChildren();
  if (!method) return;
  const cycle = numbers(method.cycleText)[0] || 0;
  const speeds = numbers(method.speedText);
  const pumps = numbers(method.pumpText);
  const top = Math.max(1, ...speeds.map(Math.abs));
  const x = (t) => chart.left + (cycle > 0 ? (t / cycle) * (chart.right - chart.left) : 0);
  const y = (v) => chart.bottom - (v / top) * (chart.bottom - chart.top);
  svg('line', { class: 'axis', x1: chart.left, y1: chart.bottom, x2: chart.right, y2: chart.bottom }, root);
  svg('line', { class: 'axis', x1: chart.left, y1: chart.top, x2: chart.left, y2: chart.bottom }, root);
  svg('text', { x: 2, y: chart.top + 10 }, root).textContent = String(top);
  svg('text', { x: chart.right - 30, y: chart.bottom + 14 }, root).textContent = cycle + ' min';
  let points = [];
  let at = 0;
  speeds.forEach((v, i) => {
    const until = i < pumps.length ? Math.min(pumps[i], cycle) : cycle;
    points.push(x(at) + ',' + y(v), x(until) + ',' + y(v));
    at = until;
  });
  svg('polyline', { class: 'speed', points: points.join(' ') }, root);
  [[method.valve1Text, 'valve1', 180], [method.valve2Text, 'valve2', 200]].forEach(([text, kind, row]) => {
    for (const t of numbers(text))
      if (t <= cycle) svg('line', { class: kind, x1: x(t), y1: row - 8, x2: x(t), y2: row + 8 }, root);
    svg('text', { x: 2, y: row + 4 }, root).textContent = kind === 'valve1' ? 'V1' : 'V2';
  });
  chart.cycle = cycle;
  chart.cursor = svg('line', { class: 'cursor', id: 'cursor', x1: chart.left, y1: chart.top, x2: chart.left, y2: 210 }, root);
  drawCursor();
}

function drawCursor() {
  if (!chart.cursor || !status) return;
  const running = status.state === 'running' && chart.cycle > 0;
  const t = running ? Math.min(status.cycle_minutes, chart.cycle) : 0;
  const x = chart.left + (running ? (t / chart.cycle) * (chart.right - chart.left) : 0);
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
  method = fields;
  for (const key of kFields) {
    const input = $('f-' + key);
    if (document.activeElement !== input || !input.dataset.edited) input.value = fields[key];
  }
  drawChart();
}

function refreshMethods() {
  return Promise.all([call('methods').then(showMethods), call('method.get').then(showFields)]).catch(showNotice);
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
  if (/^(method|edit|start|save|output_mode|direction)/.test(name)) refreshMethods();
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
  $('delete-method').addEventListener('click', () =>
    act('method.delete', { number: Number($('delete-number').value) }).then(refreshMethods, () => {}));
  $('set-position').addEventListener('click', () =>
    act('station.position.set', { valve: Number($('pos-valve').value), position: Number($('pos-value').value) })
      .then(showStatus, () => {}));
  $('reset-total').addEventListener('click', () => {
    if (window.confirm('Reset the total volume to 0?')) act('station.volume.reset').then(showStatus, () => {});
  });
  $('records-refresh').addEventListener('click', showRecords);
}

bindControls();
connect();
