// The live floor view: the room from above to scale, fed by the relay's server-sent events.
// Everything kept here is bounded (trails of two seconds, a log of LOG_ENTRIES lines), so a page left
// open keeps a steady memory. window.corvaneView exposes the state and the mapping to the page.
"use strict";
(function () {
  const TRAIL_MS = 2000;           // how long a person's trail is
  const LOG_ENTRIES = 200;         // lines kept in the log
  const QUIET_MS = 1000;           // a sensor with nothing for this long is shown as quiet
  const VIEW_RANGE_MM = 6000;      // how far a sensor's field of view is drawn on the floor
  const MARGIN_MM = 500;
  // The tracker's own slot colours, so a slot looks the same in its preview and here.
  const COLOURS = ["rgb(255,0,0)", "rgb(0,200,0)", "rgb(0,0,255)", "rgb(200,175,0)", "rgb(0,200,255)", "rgb(255,0,255)"];

  const canvas = document.getElementById("floor");
  const ctx = canvas.getContext("2d");
  const state = { room: null, people: [], trails: new Map(), sensors: [], log: [], connected: false, snapshots: 0 };
  let bounds = { xMin: -4000, xMax: 4000, zMin: -500, zMax: 7000 };
  let scale = 0.1;
  let offset = { x: 0, y: 0 };  // canvas pixels around the room, to centre it

  // The canvas takes the window's room beside the side panel.
  function sizeCanvas() {
    canvas.width = Math.max(400, window.innerWidth - 380);
    canvas.height = Math.max(300, window.innerHeight - 40);
    if (state.room) fitRoom();
    draw();
  }

  function colourOf(slot) { return COLOURS[(slot - 1) % COLOURS.length]; }
  function rad(deg) { return deg * Math.PI / 180; }
  // A point ahead of a sensor at bearing b (radians from +z towards +x) and distance d.
  function ahead(s, bearing, d) { return { x: s.xMm + d * Math.sin(bearing), z: s.zMm + d * Math.cos(bearing) }; }

  function fitRoom() {
    const pts = [];
    for (const s of state.room.sensors) {
      const half = rad(state.room.fovDeg / 2), h = rad(s.headingDeg);
      pts.push({ x: s.xMm, z: s.zMm }, ahead(s, h - half, VIEW_RANGE_MM), ahead(s, h + half, VIEW_RANGE_MM), ahead(s, h, VIEW_RANGE_MM));
    }
    bounds = {
      xMin: Math.min(...pts.map(p => p.x)) - MARGIN_MM, xMax: Math.max(...pts.map(p => p.x)) + MARGIN_MM,
      zMin: Math.min(...pts.map(p => p.z)) - MARGIN_MM, zMax: Math.max(...pts.map(p => p.z)) + MARGIN_MM,
    };
    scale = Math.min(canvas.width / (bounds.xMax - bounds.xMin), canvas.height / (bounds.zMax - bounds.zMin));
    offset = { x: (canvas.width - (bounds.xMax - bounds.xMin) * scale) / 2, y: (canvas.height - (bounds.zMax - bounds.zMin) * scale) / 2 };
  }

  // Room millimetres to canvas pixels: x to the right, z up, seen from above.
  function toCanvas(x, z) { return { x: offset.x + (x - bounds.xMin) * scale, y: canvas.height - offset.y - (z - bounds.zMin) * scale }; }
  // The same point in the page's CSS pixels (for a screenshot).
  function toPage(x, z) {
    const r = canvas.getBoundingClientRect(), c = toCanvas(x, z);
    return { x: r.left + c.x * r.width / canvas.width, y: r.top + c.y * r.height / canvas.height };
  }

  function draw() {
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    // The grid, one line a metre, labelled.
    ctx.strokeStyle = "#e2e2e2";
    ctx.fillStyle = "#999";
    ctx.font = "11px sans-serif";
    ctx.lineWidth = 1;
    for (let x = Math.ceil(bounds.xMin / 1000) * 1000; x <= bounds.xMax; x += 1000) {
      const a = toCanvas(x, bounds.zMin), b = toCanvas(x, bounds.zMax);
      ctx.beginPath(); ctx.moveTo(a.x, a.y); ctx.lineTo(b.x, b.y); ctx.stroke();
      ctx.fillText((x / 1000) + " m", a.x + 2, a.y - 4);
    }
    for (let z = Math.ceil(bounds.zMin / 1000) * 1000; z <= bounds.zMax; z += 1000) {
      const a = toCanvas(bounds.xMin, z), b = toCanvas(bounds.xMax, z);
      ctx.beginPath(); ctx.moveTo(a.x, a.y); ctx.lineTo(b.x, b.y); ctx.stroke();
      ctx.fillText((z / 1000) + " m", a.x + 2, a.y - 2);
    }
    if (state.room) {
      state.room.sensors.forEach((s, i) => {
        const half = rad(state.room.fovDeg / 2), h = rad(s.headingDeg);
        const o = toCanvas(s.xMm, s.zMm), l = ahead(s, h - half, VIEW_RANGE_MM), r = ahead(s, h + half, VIEW_RANGE_MM);
        const lc = toCanvas(l.x, l.z), rc = toCanvas(r.x, r.z);
        const quiet = isQuiet(i);
        ctx.fillStyle = quiet ? "rgba(180,0,0,0.06)" : "rgba(0,0,0,0.05)";
        ctx.strokeStyle = quiet ? "rgba(180,0,0,0.5)" : "rgba(0,0,0,0.25)";
        ctx.beginPath(); ctx.moveTo(o.x, o.y); ctx.lineTo(lc.x, lc.y); ctx.lineTo(rc.x, rc.y); ctx.closePath(); ctx.fill(); ctx.stroke();
        ctx.fillStyle = quiet ? "#b00" : "#333";
        ctx.fillRect(o.x - 5, o.y - 5, 10, 10);
        ctx.fillText(s.name, o.x + 8, o.y - 6);
      });
    }
    for (const [slot, trail] of state.trails) {
      if (trail.length < 2) continue;
      ctx.strokeStyle = colourOf(slot);
      ctx.lineWidth = 2;
      ctx.beginPath();
      trail.forEach((p, k) => { const c = toCanvas(p.x, p.z); if (k) ctx.lineTo(c.x, c.y); else ctx.moveTo(c.x, c.y); });
      ctx.stroke();
    }
    ctx.font = "bold 13px sans-serif";
    for (const p of state.people) {
      const c = toCanvas(p.xMm, p.zMm);
      ctx.fillStyle = colourOf(p.slot);
      ctx.beginPath(); ctx.arc(c.x, c.y, 9, 0, 2 * Math.PI); ctx.fill();
      ctx.fillStyle = "#000";
      ctx.fillText(String(p.slot), c.x + 12, c.y - 10);
    }
  }

  function isQuiet(i) {
    const s = state.sensors[i];
    return !s || s.sinceLastMs === null || s.sinceLastMs > QUIET_MS;
  }

  function showSensors() {
    const body = document.querySelector("#sensors tbody");
    const names = state.room ? state.room.sensors.map(s => s.name) : [];
    while (body.rows.length < names.length) body.insertRow().innerHTML = "<td></td><td></td><td></td>";
    names.forEach((name, i) => {
      const row = body.rows[i], s = state.sensors[i] || { ratePerS: 0, sinceLastMs: null };
      row.className = isQuiet(i) ? "quiet" : "";
      row.cells[0].textContent = name;
      row.cells[1].textContent = String(s.ratePerS);
      row.cells[2].textContent = s.sinceLastMs === null ? "never" :
        isQuiet(i) ? "quiet for " + (s.sinceLastMs / 1000).toFixed(1) + " s" : (s.sinceLastMs / 1000).toFixed(1) + " s ago";
    });
  }

  function addLog(entries) {
    const list = document.getElementById("log");
    for (const e of entries) {
      state.log.push(e);
      const item = document.createElement("li");
      const t = new Date(e.wallMs);
      item.textContent = t.toLocaleTimeString([], { hour12: false }) + "." + String(t.getMilliseconds()).padStart(3, "0") + "  " + e.text;
      list.insertBefore(item, list.firstChild);
    }
    while (state.log.length > LOG_ENTRIES) state.log.shift();
    while (list.children.length > LOG_ENTRIES) list.removeChild(list.lastChild);
  }

  function onSnapshot(snap) {
    const now = performance.now();
    state.people = snap.people;
    state.sensors = snap.sensors;
    state.snapshots++;
    for (const p of snap.people) {
      if (!state.trails.has(p.slot)) state.trails.set(p.slot, []);
      state.trails.get(p.slot).push({ t: now, x: p.xMm, z: p.zMm });
    }
    // A trail fades out over its two seconds after its person has gone, then goes.
    for (const [slot, trail] of state.trails) {
      while (trail.length && now - trail[0].t > TRAIL_MS) trail.shift();
      if (!trail.length) state.trails.delete(slot);
    }
    addLog(snap.log);
    showSensors();
    draw();
  }

  const feed = new EventSource("feed");
  const connection = document.getElementById("connection");
  feed.addEventListener("room", e => { state.room = JSON.parse(e.data); fitRoom(); draw(); });
  feed.onmessage = e => onSnapshot(JSON.parse(e.data));
  feed.onopen = () => { state.connected = true; connection.textContent = "live"; connection.className = ""; };
  feed.onerror = () => { state.connected = false; connection.textContent = "connection to the relay lost, retrying…"; connection.className = "lost"; };

  window.corvaneView = { state, toCanvas, toPage, isQuiet, colourOf };
  window.addEventListener("resize", sizeCanvas);
  sizeCanvas();
})();
