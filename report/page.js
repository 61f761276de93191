// Builds the report page from the JSON data embedded in it: tables, notices
// and the uPlot charts. All charting is uPlot's; this only configures it.
"use strict";
window.addEventListener("error", (e) => {
  const box = document.getElementById("warnings");
  const note = document.createElement("div");
  note.className = "notice error";
  note.textContent = "This page could not be drawn completely: " + e.message;
  if (box) box.prepend(note);
});
(function () {
  const data = JSON.parse(document.getElementById("report-data").textContent);

  // ---------------------------------------------------------------- helpers
  const NNBSP = "\u202f";
  const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  // Hour of a 365-day year at which each month ends.
  const MONTH_END_H = [744, 1416, 2160, 2880, 3624, 4344, 5088, 5832, 6552, 7296, 8016, 8760];
  const HOURS_PER_YEAR = 8760;

  function el(tag, attrs, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (k === "class") e.className = v; else e.setAttribute(k, v);
    }
    for (const c of children) e.append(c);
    return e;
  }

  // Fixed decimals, digits grouped by a narrow space from 10 000 on, a true minus sign.
  function fmt(v, decimals) {
    if (v == null || !Number.isFinite(v)) return "–";
    let s = Math.abs(v).toFixed(decimals);
    if (Number(s) === 0) return (0).toFixed(decimals);
    const dot = s.indexOf(".");
    const int = dot < 0 ? s : s.slice(0, dot);
    if (int.length >= 5) s = int.replace(/\B(?=(\d{3})+(?!\d))/g, NNBSP) + (dot < 0 ? "" : s.slice(dot));
    return (v < 0 ? "−" : "") + s;
  }

  // Up to 6 significant digits, no trailing zeros: 0.1, 1.75, 8760.
  const trim = (v) => String(Number(v.toPrecision(6)));

  // Day, month and time of day of an hour of the run's calendar.
  function calendar(h) {
    const year = Math.floor(h / HOURS_PER_YEAR);
    const inYear = h - year * HOURS_PER_YEAR;
    let month = 0;
    while (month < 11 && inYear >= MONTH_END_H[month]) month++;
    const inMonth = inYear - (month ? MONTH_END_H[month - 1] : 0);
    let day = Math.floor(inMonth / 24);
    let minutes = Math.round((inMonth - day * 24) * 60);
    if (minutes >= 24 * 60) { minutes -= 24 * 60; day += 1; }
    return { year, month, day: day + 1, hh: Math.floor(minutes / 60), mm: minutes % 60 };
  }
  const yearTag = (y) => (y === 0 ? "" : " Y" + (y + 1));
  const pad = (n) => String(n).padStart(2, "0");
  function dateText(h) {
    const c = calendar(h);
    return `${c.day} ${MONTHS[c.month]}${yearTag(c.year)} ${pad(c.hh)}:${pad(c.mm)}`;
  }
  function hourText(h) {
    return fmt(h, Number.isInteger(Math.round(h * 1e6) / 1e6) ? 0 : 2) + " h";
  }

  // --------------------------------------------------------------- heading
  document.getElementById("title").textContent = data.title || "Pond simulation report";
  const run = data.run;
  const meta = document.getElementById("meta");
  const metaParts = [];
  if (data.description) metaParts.push("Description: " + data.description);
  metaParts.push(`Hours ${trim(run.start_h)} to ${trim(run.stop_h)} of the year, ` +
                 `${fmt(run.steps, 0)} steps of ${trim(run.first_step_h)} h`);
  if (data.generated_by) metaParts.push(data.generated_by);
  for (const p of metaParts) meta.append(el("span", {}, p));

  // -------------------------------------------------------------- warnings
  const warnings = document.getElementById("warnings");
  if (data.warnings.length) {
    const list = el("ul");
    for (const w of data.warnings) list.append(el("li", {}, w));
    warnings.append(el("div", { class: "notice warn", id: "warning-list" },
      el("h3", {}, data.warnings.length === 1 ? "1 warning" : `${data.warnings.length} warnings`), list));
  } else {
    warnings.append(el("div", { class: "notice ok", id: "warning-list" }, "The run gave no warnings."));
  }

  // ---------------------------------------------------------------- tables
  function tableHead(table, first) {
    table.append(el("thead", {}, el("tr", {}, el("th", {}, first), el("th", { style: "text-align:right" }, "Value"),
                                     el("th", {}, "Unit"))));
  }
  // A table in a card with, beside it, the box its chart goes into (returned).
  function tableBesideChart(box, table) {
    const grid = el("div", { class: "tables" });
    grid.append(el("div", {}, el("div", { class: "card" }, table)));
    const chartBox = el("div", {});
    grid.append(chartBox);
    box.append(grid);
    return chartBox;
  }
  const summary = document.getElementById("summary");
  tableHead(summary, "Figure");
  const sbody = el("tbody");
  let group = null;
  for (const r of data.summary) {
    if (r.group !== group) {
      group = r.group;
      if (group) sbody.append(el("tr", { class: "group" }, el("th", { colspan: "3" }, group)));
    }
    const tr = el("tr", { "data-key": r.key },
      el("td", { class: r.group ? "indent" : "" }, r.label),
      el("td", { class: r.value == null ? "value text" : "value" }, r.text),
      el("td", { class: "unit" }, r.unit));
    sbody.append(tr);
  }
  if (!data.summary.length) sbody.append(el("tr", {}, el("td", { colspan: "3" }, "No summary figures.")));
  summary.append(sbody);

  const parameters = document.getElementById("parameters");
  tableHead(parameters, "Parameter");
  const pbody = el("tbody");
  for (const r of data.parameters) {
    pbody.append(el("tr", {}, el("td", {}, r.label),
                    el("td", { class: r.value == null ? "value text" : "value" }, r.text),
                    el("td", { class: "unit" }, r.unit)));
  }
  if (!data.parameters.length) pbody.append(el("tr", {}, el("td", { colspan: "3" }, "No parameters given.")));
  parameters.append(pbody);

  // ---------------------------------------------------------------- charts
  // Every chart is registered here, so that a reader (or a test) can find
  // its uPlot instance and how often each of its series has been drawn.
  const registry = [];
  window.pondReport = { data, charts: registry };

  const chartsBox = document.getElementById("charts");
  const monthlyBox = document.getElementById("monthly");

  function card(box, id, title, badge, note) {
    const head = el("div", { class: "chart-head" }, el("h3", {}, title));
    if (badge) head.append(el("span", { class: "badge", title: badge.title }, badge.text));
    const plotBox = el("div", { class: "plot" });
    const c = el("div", { class: "card", id: "chart-" + id }, head, plotBox);
    if (note) c.append(el("p", { class: "chart-note" }, note));
    box.append(c);
    return plotBox;
  }

  function register(id, kind, plotBox, opts, plotData) {
    const entry = { id, kind, drawn: [], plot: null };
    opts.hooks = opts.hooks || {};
    opts.hooks.drawSeries = [(u, si) => { entry.drawn[si] = (entry.drawn[si] || 0) + 1; }];
    opts.width = Math.max(320, plotBox.clientWidth);
    entry.plot = new uPlot(opts, plotData, plotBox);
    entry.box = plotBox;
    registry.push(entry);
    return entry;
  }

  // Ticks of the time axis: month starts over long spans, whole hours, days
  // or weeks over shorter ones.
  const HOUR_STEPS = [0.1, 0.25, 0.5, 1, 2, 3, 6, 12, 24, 48, 72, 168, 336];
  function timeSplits(u, axisIdx, min, max) {
    const maxTicks = Math.max(2, Math.floor(u.bbox.width / devicePixelRatio / 70));
    const span = max - min;
    const splits = [];
    if (span / 730 <= maxTicks * 1.5 && span > 24 * 50) {
      const months = Math.ceil(span / 730);
      const every = Math.max(1, Math.ceil(months / maxTicks));
      for (let y = Math.floor(min / HOURS_PER_YEAR); y * HOURS_PER_YEAR <= max; y++) {
        for (let m = 0; m < 12; m += every) {
          const h = y * HOURS_PER_YEAR + (m ? MONTH_END_H[m - 1] : 0);
          if (h >= min && h < max) splits.push(h);
        }
      }
      return splits;
    }
    const step = HOUR_STEPS.find((s) => span / s <= maxTicks) || Math.ceil(span / maxTicks / 168) * 168;
    for (let h = Math.ceil(min / step) * step; h <= max; h += step) splits.push(Math.round(h * 1e6) / 1e6);
    return splits;
  }
  function timeValues(u, splits, axisIdx, space, incr) {
    const span = u.scales.x.max - u.scales.x.min;
    return splits.map((h) => {
      const c = calendar(h);
      if (span > 24 * 50) return MONTHS[c.month] + yearTag(c.year) + "\n" + fmt(h, 0) + " h";
      if (span > 24 * 4) return `${c.day} ${MONTHS[c.month]}` + "\n" + fmt(h, 0) + " h";
      return `${pad(c.hh)}:${pad(c.mm)}` + "\n" + `${c.day} ${MONTHS[c.month]}`;
    });
  }

  // Room for the longest value label of a y axis, plus its title.
  const yAxisSize = (u, values) => 30 + 7.5 * Math.max(3, ...(values || []).map((v) => String(v).length));
  const yValues = (u, splits) => {
    const d = splits.length > 1 ? Math.abs(splits[1] - splits[0]) : 1;
    return splits.map((v) => fmt(v, Math.max(0, -Math.floor(Math.log10(d || 1)))));
  };

  // Keeps the time axis of all time-series charts in step when one is zoomed.
  let syncing = false;
  function syncZoom(u, key) {
    if (key !== "x" || syncing) return;
    syncing = true;
    for (const c of registry) {
      if ((c.kind === "series" || c.kind === "heatmap") && c.plot !== u) c.plot.setScale("x", { min: u.scales.x.min, max: u.scales.x.max });
    }
    syncing = false;
  }

  const dec = data.decimation;
  let decimationBadge = null;
  if (dec) {
    const every = trim(Number(dec.interval_h.toPrecision(3)));
    document.getElementById("decimation-note").textContent =
      `Long run: each line shows the minimum and the maximum of every ${every} h interval ` +
      `(${fmt(dec.steps, 0)} steps drawn as ${fmt(dec.points, 0)} points), so no peak is lost; the ` +
      `read-out shows those extremes. The summary and the monthly totals use every step.`;
    decimationBadge = { text: `min/max per ${every} h`,
                        title: `${fmt(dec.steps, 0)} steps drawn as ${fmt(dec.points, 0)} points` };
  } else {
    document.getElementById("decimation-note").textContent = "Every step is drawn.";
  }

  // A series only some runs have (mode 2's ice): a chart without it keeps its title.
  const OPTIONAL = true;
  const SERIES_CHARTS = [
    { id: "temperatures", title: "Pond, air and sky temperature", axis: "Temperature", unit: "°C", decimals: 2,
      // The pond last, so that its line is drawn over the wider swings of the air and the sky.
      // The surface (top of the ice, mode 2 only) just under the pond.
      series: [["air_temperature_c", "Air", "#e59866", 1], ["sky_temperature_c", "Sky", "#aab7c4", 1],
               ["surface_temperature_c", "Surface (ice top or water)", "#48c9b0", 1.2, OPTIONAL],
               ["pond_temperature_c", "Pond", "#1a5276", 2.2]] },
    { id: "coil", title: "Coil inlet and outlet temperature", axis: "Temperature", unit: "°C", decimals: 2,
      series: [["inlet_temperature_c", "Inlet", "#c0392b", 1.4], ["outlet_temperature_c", "Outlet", "#2471a3", 1.4]] },
    { id: "loop", title: "Loop load and heat given up by the liquid", axis: "Heat flow", unit: "W", decimals: 0,
      note: "Loop load > 0 while the heat pump rejects heat into the loop; heat given up by the liquid > 0 while it warms the pond.",
      // The two agree once the loop has converged: a wide pale line under a thin dark one shows both.
      series: [["loop_load_w", "Loop load", "rgba(142, 68, 173, 0.45)", 3.5], ["fluid_heat_w", "Heat given up by the liquid", "#0e6655", 1]] },
    { id: "flows", title: "Evaporation and ground heat flows", axis: "Heat flow into the pond", unit: "W", decimals: 0,
      titleWithOptional: "Evaporation, ground and latent heat flows",
      note: "Heat gained by the pond: evaporation is < 0 while water evaporates, ground conduction > 0 while the ground warms the pond.",
      series: [["evaporation_heat_w", "Evaporation and condensation", "#2e86c1", 1.2],
               ["ground_heat_w", "Ground conduction", "#935116", 1.2],
               ["latent_heat_w", "Freezing (> 0) and melting", "#7d3c98", 1.2, OPTIONAL]] },
    { id: "ice", title: "Ice thickness", axis: "Ice thickness", unit: "m", decimals: 3,
      titleWithOptional: "Ice thickness and snow depth",
      note: "Thickness of the ice cover at the end of each step; 0 while the pond is open.",
      noteWithOptional: "Thickness of the ice cover and depth of the snow on it at the end of each step; 0 while the pond is open.",
      series: [["ice_thickness_m", "Ice", "#5dade2", 1.6], ["snow_depth_m", "Snow", "#7f8c8d", 1.4, OPTIONAL]] },
  ];

  // A loop of several ponds: each pond's temperature and ice, a line each.
  const POND_COLORS = ["#1a5276", "#117a65", "#9a7d0a", "#6c3483", "#a04000", "#283747"];
  (data.ponds || []).forEach((name, i) => {
    const color = POND_COLORS[i % POND_COLORS.length];
    SERIES_CHARTS.find((c) => c.id === "temperatures").series.push([`pond_temperature_c.${name}`, `Pond ${name}`, color, 1.8, OPTIONAL]);
    SERIES_CHARTS.find((c) => c.id === "ice").series.push([`ice_thickness_m.${name}`, `Ice ${name}`, color, 1.4, OPTIONAL]);
  });

  const x = data.series.time_h;
  for (const chart of SERIES_CHARTS) {
    const present = chart.series.filter(([key]) => Array.isArray(data.series[key]));
    if (!present.length) continue;
    const required = chart.series.filter(([, , , , optional]) => !optional);
    const withOptional = chart.titleWithOptional &&
      chart.series.some(([key, , , , optional]) => optional && Array.isArray(data.series[key]));
    const title = required.every(([key]) => Array.isArray(data.series[key]))
      ? (withOptional ? chart.titleWithOptional : chart.title)
      : `${chart.axis}: ${present.map(([, label]) => label.toLowerCase()).join(", ")}`;
    const note = withOptional && chart.noteWithOptional ? chart.noteWithOptional : chart.note;
    const box = card(chartsBox, chart.id, `${title} (${chart.unit})`, decimationBadge, note);
    const opts = {
      height: 280,
      cursor: { sync: { key: "pond-run", setSeries: false }, drag: { x: true, y: false } },
      scales: { x: { time: false } },
      legend: { live: true },
      axes: [
        { splits: timeSplits, values: timeValues, size: 52, grid: { stroke: "#eef1f4" } },
        { label: `${chart.axis}, ${chart.unit}`, size: yAxisSize, grid: { stroke: "#eef1f4" }, values: yValues },
      ],
      series: [
        { label: "Time", value: (u, v) => (v == null ? "–" : `${hourText(v)} (${dateText(v)})`) },
        ...present.map(([key, label, color, width]) => ({
          label, stroke: color, width, points: { show: false },
          value: (u, v) => (v == null ? "–" : `${fmt(v, chart.decimals)} ${chart.unit}`),
        })),
      ],
      hooks: { setScale: [syncZoom] },
    };
    const entry = register(chart.id, "series", box, opts, [x, ...present.map(([key]) => data.series[key])]);
    entry.keys = present.map(([key]) => key);
  }

  // Mode 3: the water temperature through the depth against time, as a heat
  // map, in metres below the water line, with the ice (its part above the
  // water line too) and the snow on it drawn above the water. uPlot gives the
  // axes and the zoom; the cells are painted on its canvas after each redraw,
  // and one read-out line under the chart names what lies under the cursor
  // (no legend entry per depth). A cell spans the step (or the decimated
  // interval) that ends at its time, and the depth halfway to the next
  // profile point either side. The colours diverge at 4 degC, the water's
  // densest: colder water in blues, warmer in reds, so that the inverse
  // layering under the ice (0 degC at the top, near 4 at the bottom) spans
  // the whole blue half of the scale.
  const profile = data.profile;
  if (profile) {
    const DENSEST_C = 4;
    const RAMP = ["#313695", "#4575b4", "#74add1", "#abd9e9", "#f7f7f7", "#fee090", "#fdae61", "#f46d43", "#a50026"];
    const ICE = "#5d6d7e", SNOW = "#d5dbdb";
    const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    const LEVELS = 256;
    const palette = Array.from({ length: LEVELS }, (_, n) => {
      const f = (n / (LEVELS - 1)) * (RAMP.length - 1);
      const i = Math.min(RAMP.length - 2, Math.floor(f));
      const a = rgb(RAMP[i]), b = rgb(RAMP[i + 1]), w = f - i;
      return "rgb(" + a.map((c, k) => Math.round(c + (b[k] - c) * w)).join(",") + ")";
    });
    // The colour scale spans the run's water temperatures, to whole degrees,
    // and at least a degree either side of 4 degC.
    let lo = Infinity, hi = -Infinity;
    for (const row of profile.temperature_c)
      for (const v of row) if (v != null) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
    lo = Math.min(Number.isFinite(lo) ? Math.floor(lo) : DENSEST_C - 1, DENSEST_C - 1);
    hi = Math.max(Number.isFinite(hi) ? Math.ceil(hi) : DENSEST_C + 1, DENSEST_C + 1);
    // The place of a temperature on the ramp, 0 to 1: lo to 4 degC the lower
    // half, 4 degC to hi the upper.
    const share = (v) => (v <= DENSEST_C ? 0.5 * (v - lo) / (DENSEST_C - lo) : 0.5 + 0.5 * (v - DENSEST_C) / (hi - DENSEST_C));
    const colour = (v) => palette[Math.max(0, Math.min(LEVELS - 1, Math.round(share(v) * (LEVELS - 1))))];
    const depths = profile.depth_pct;
    const half = depths.length > 1 ? (depths[1] - depths[0]) / 200 : 0.5;  // of the liquid's depth
    const ice = data.series.ice_thickness_m || [];
    const snow = data.series.snow_depth_m || [];
    const metres = profile.water_depth_m > 0;
    const waterDepth = metres ? profile.water_depth_m : 100;
    const draftShare = metres ? profile.ice_draft_share : 0;
    // The layers of step i, from the top down, in the axis's unit (m below
    // the water line; % of the liquid when the depth is not known).
    const column = (i) => {
      if (!metres) return { snowTop: 0, iceTop: 0, iceBottom: 0, liquid: 100 };
      const h = ice[i] > 0 ? ice[i] : 0;
      const draft = h * draftShare;
      const snowM = snow[i] > 0 ? snow[i] : 0;
      return { snowTop: -(h - draft) - snowM, iceTop: -(h - draft), iceBottom: draft, liquid: waterDepth - draft };
    };
    let top = 0;
    for (let i = 0; i < x.length; i++) top = Math.min(top, column(i).snowTop);
    top = metres ? -Math.max(0.05, Math.ceil(-top * 20) / 20) : 0;
    const unit = metres ? "m" : "%";
    const box = card(chartsBox, "profile", "Water temperature through the depth (°C)", decimationBadge,
      (metres
        ? "Temperature of the water against time, in metres below the water line, with the ice (grey) and the snow on " +
          "it (light grey) above the water: the ice floats, a tenth of it above the water line. "
        : "Temperature of the water against time, from its top (0 %) to the bottom (100 %) of the liquid. ") +
      "The colours part at 4 °C, where water is densest: under the ice the water is colder at the top than at the " +
      "bottom (inverse layering), in summer warmer. Each row is one of outputs 26 to 36 at the end of each step.");
    // The colour scale with a tick every few kelvin, on multiples of the step
    // so that 4 degC is among them (added where the step is 8 K).
    const span = hi - lo;
    const every = span <= 8 ? 1 : span <= 16 ? 2 : span <= 40 ? 4 : 8;
    const ticks = [];
    for (let v = Math.ceil(lo / every) * every; v <= hi + 1e-9; v += every) ticks.push(v);
    if (!ticks.includes(DENSEST_C)) ticks.push(DENSEST_C);
    ticks.sort((a, b) => a - b);
    // The bar is linear in temperature: each ramp colour at its temperature.
    const stops = RAMP.map((c, j) => {
      const t = j / (RAMP.length - 1);
      const v = t <= 0.5 ? lo + (DENSEST_C - lo) * t / 0.5 : DENSEST_C + (hi - DENSEST_C) * (t - 0.5) / 0.5;
      return `${c} ${((v - lo) / span * 100).toFixed(2)}%`;
    });
    const bar = el("span", { class: "ramp", style: `background: linear-gradient(to right, ${stops.join(", ")})` });
    const scale = el("span", { class: "scale" }, bar);
    for (const v of ticks)
      scale.append(el("span", { class: "tick", style: `left: ${((v - lo) / span * 100).toFixed(2)}%` }, fmt(v, 0)));
    const keyIce = el("span", { class: "swatch", style: `background: ${ICE}` });
    const keySnow = el("span", { class: "swatch", style: `background: ${SNOW}` });
    const legend = el("div", { class: "heat-legend", id: "profile-legend" }, el("span", {}, "°C"), scale,
      ...(metres ? [keyIce, el("span", {}, "ice"), keySnow, el("span", {}, "snow")] : []));
    const readout = el("div", { class: "heat-readout", id: "profile-readout" }, "Hover for the temperature at a depth.");
    box.parentElement.insertBefore(readout, box.nextSibling);
    box.parentElement.insertBefore(legend, box.nextSibling);
    let entry = null;
    // What lies at depth z (axis unit) at step i, and the water's
    // temperature there (the nearest profile point), for the read-out.
    const at = (i, z) => {
      const c = column(i);
      if (z < c.snowTop) return { what: "air" };
      if (z < c.iceTop) return { what: "snow" };
      if (z < c.iceBottom) return { what: "ice" };
      if (z > waterDepth) return { what: "ground" };
      const k = Math.max(0, Math.min(depths.length - 1, Math.round((z - c.iceBottom) / c.liquid * (depths.length - 1))));
      return { what: "water", k, value: entry ? entry.plot.data[k + 1][i] : null };
    };
    const paint = (u) => {
      const ctx = u.ctx;
      const { left, top: plotTop, width, height } = u.bbox;
      ctx.save();
      ctx.beginPath();
      ctx.rect(left, plotTop, width, height);
      ctx.clip();
      let cells = 0, covers = 0;
      const xs = u.data[0];
      const y = (z) => Math.round(u.valToPos(z, "depth", true));
      const fill = (style, x0, x1, z0, z1) => {
        const y0 = y(z0), y1 = y(z1);
        ctx.fillStyle = style;
        ctx.fillRect(x0, Math.min(y0, y1), x1 - x0, Math.abs(y1 - y0));
      };
      for (let i = 0; i < xs.length; i++) {
        const t1 = xs[i];
        const t0 = i === 0 ? t1 - run.first_step_h : xs[i - 1];
        if (t1 < u.scales.x.min || t0 > u.scales.x.max) continue;
        const x0 = Math.floor(u.valToPos(t0, "x", true));
        const x1 = Math.max(x0 + 1, Math.ceil(u.valToPos(t1, "x", true)));
        const c = column(i);
        for (let k = 0; k < depths.length; k++) {
          const v = u.data[k + 1][i];
          if (v == null) continue;
          const f = depths[k] / 100;
          fill(colour(v), x0, x1, c.iceBottom + Math.max(0, f - half) * c.liquid, c.iceBottom + Math.min(1, f + half) * c.liquid);
          cells++;
        }
        if (c.iceBottom > c.iceTop) { fill(ICE, x0, x1, c.iceTop, c.iceBottom); covers++; }
        if (c.iceTop > c.snowTop) fill(SNOW, x0, x1, c.snowTop, c.iceTop);
      }
      // The water line.
      if (metres) {
        ctx.strokeStyle = "#17202a";
        ctx.lineWidth = 1;
        ctx.beginPath();
        ctx.moveTo(left, y(0) + 0.5);
        ctx.lineTo(left + width, y(0) + 0.5);
        ctx.stroke();
      }
      ctx.restore();
      if (entry) { entry.cells = cells; entry.covers = covers; entry.paints = (entry.paints || 0) + 1; }
    };
    const showReadout = (u) => {
      const i = u.cursor.idx;
      if (i == null || u.cursor.top == null || u.cursor.top < 0) return;
      const z = u.posToVal(u.cursor.top, "depth");
      const found = at(i, z);
      const where = metres ? `${fmt(Math.abs(z), 2)} m ${z < 0 ? "above" : "below"} the water line` : `${fmt(z, 0)} % of the depth`;
      const what = found.what === "water"
        ? `water ${fmt(found.value, 2)} °C (${depths[found.k]} % of the liquid's depth)`
        : found.what;
      readout.textContent = `${dateText(u.data[0][i])} (${hourText(u.data[0][i])}), ${where}: ${what}`;
    };
    const metreSplits = (u, axisIdx, min, max) => {
      const range = max - min;
      const step = [0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10, 20, 50].find((s) => range / s <= 8) || 100;
      const splits = [];
      for (let v = Math.ceil(min / step) * step; v <= max + 1e-9; v += step) splits.push(Math.round(v * 1e6) / 1e6);
      return splits;
    };
    const opts = {
      height: 300,
      cursor: { sync: { key: "pond-run", setSeries: false }, drag: { x: true, y: false }, points: { show: false } },
      scales: { x: { time: false }, depth: { auto: false, range: [top, waterDepth], dir: -1 }, temp: { auto: true } },
      legend: { show: false },
      axes: [
        { splits: timeSplits, values: timeValues, size: 52, grid: { show: false } },
        { scale: "depth", label: metres ? "Depth below the water line, m" : "Depth of the water, % from its top",
          size: yAxisSize, grid: { show: false },
          splits: metres ? metreSplits : () => [0, 20, 40, 60, 80, 100],
          values: metres ? yValues : (u, splits) => splits.map((v) => `${v} %`) },
      ],
      series: [
        { label: "Time" },
        ...depths.map((d) => ({ label: `${d} %`, scale: "temp", paths: () => null, points: { show: false } })),
      ],
      hooks: { setScale: [syncZoom], draw: [paint], setCursor: [showReadout] },
    };
    entry = register("profile", "heatmap", box, opts, [x, ...profile.temperature_c]);
    entry.keys = depths.map((d) => `profile_${d}`);
    entry.range = [lo, hi];
    entry.ticks = ticks;
    entry.colour = colour;
    entry.column = column;
    entry.unit = unit;
    entry.colours = { ice: ICE, snow: SNOW };
    entry.plot.redraw(false, false);
  }
  if (!registry.length) chartsBox.append(el("p", { class: "hint" }, "The run recorded no time series."));

  // Monthly bars, side by side for each month.
  const monthly = data.monthly;
  const idx = monthly.labels.map((_, i) => i);
  function barChart(id, title, unit, series, note) {
    const present = series.filter(([key]) => monthly[key].length);
    if (!present.length || !idx.length) return;
    const box = card(monthlyBox, id, `${title} (${unit})`, null, note);
    const n = present.length;
    const opts = {
      height: 260,
      cursor: { drag: { x: false, y: false }, points: { show: false } },
      scales: {
        // Fixed by the number of months: uPlot would widen the range of a single bar.
        x: { time: false, range: () => [-0.5, idx.length - 0.5] },
        y: { range: (u, min, max) => [Math.min(0, min), max > 0 ? max * 1.08 : 1] },
      },
      legend: { live: true },
      axes: [
        { splits: () => idx, values: (u, splits) => splits.map((i) => monthly.labels[i] || ""), grid: { show: false } },
        { label: unit, size: yAxisSize, grid: { stroke: "#eef1f4" }, values: yValues },
      ],
      series: [
        { label: "Month", value: (u, v) => (v == null ? "–" : monthly.labels[v]) },
        ...present.map(([key, label, color], k) => ({
          label, stroke: color, fill: color + "cc", width: 1, points: { show: false },
          paths: uPlot.paths.bars({ size: [n > 1 ? 0.4 : 0.6, 48], align: n > 1 ? (k === 0 ? -1 : 1) : 0 }),
          value: (u, v) => (v == null ? "–" : `${fmt(v, unit === "m³" ? 2 : 0)} ${unit}`),
        })),
      ],
    };
    const entry = register(id, "bars", box, opts, [idx, ...present.map(([key]) => monthly[key])]);
    entry.keys = present.map(([key]) => key);
  }
  const skipped = monthly.skipped_values
    ? `${fmt(monthly.skipped_values, 0)} values that are not numbers are left out of these sums.` : null;
  barChart("monthly-heat", "Heat rejected into and extracted from the pond", "kWh",
           [["heat_rejected_kwh", "Rejected into the pond", "#d35400"], ["heat_extracted_kwh", "Extracted from the pond", "#2874a6"]],
           skipped || "From the heat given up by the liquid in the coil, summed over each calendar month.");
  barChart("monthly-water", "Water evaporated and make-up water", "m³",
           [["water_evaporated_m3", "Water evaporated", "#17a589"], ["makeup_water_m3", "Make-up water (fixed depth)", "#5d6d7e"]],
           skipped || "Net volume evaporated from the pond surface in each calendar month (condensation counts negative), " +
           "and the water a pond held at its depth needs added: each step's evaporation, where it exceeds the condensation.");
  if (!monthlyBox.children.length) monthlyBox.append(el("p", { class: "hint" }, "No monthly totals for this run."));

  // ---------------------------------------------------------------- sizing
  // pondsim size: the answer, the rules of thumb, each simulated design's EFT
  // range against the varied quantity, with the limits.
  const sizing = data.sizing;
  if (sizing) {
    const box = document.getElementById("sizing");
    box.hidden = false;
    const coil = sizing.variable === "coil_length";
    const xLabel = coil ? "Coil length" : "Pond area";
    const xUnit = coil ? "m" : "m²";
    const lim = sizing.limits || {};
    box.append(el("h2", {}, "Sizing"));
    box.append(el("div", { class: "notice " + (sizing.feasible ? "ok" : "warn"), id: "sizing-verdict" },
                  sizing.verdict));
    const a = sizing.answer;
    const rows = [
      ["Circuits", fmt(a.circuit_count, 0), ""],
      ["Circuit length", fmt(a.circuit_length_m, 1), "m"],
      ["Coil length", fmt(a.coil_length_m, 0), "m"],
      ["Pond area", fmt(a.pond_area_m2, 0), "m²"],
      ["Lowest EFT", `${fmt(a.eft_min_c, 2)} at ${hourText(a.eft_min_time_h)} (${dateText(a.eft_min_time_h)})`, "°C"],
      ["Highest EFT", `${fmt(a.eft_max_c, 2)} at ${hourText(a.eft_max_time_h)} (${dateText(a.eft_max_time_h)})`, "°C"],
      ["EFT limits", `${fmt(lim.eft_min_c, 1)} to ${fmt(lim.eft_max_c, 1)}`, "°C"],
      ["Margin at the binding hour", `${fmt(a.margin_k, 3)} at ${hourText(a.binding_time_h)}`, "K"],
      ["Pressure drop of one circuit", fmt(a.circuit_pressure_drop_kpa, 1), "kPa"],
      ["Reynolds number in a circuit", fmt(a.circuit_reynolds_number, 0), ""],
      ["Pump power", fmt(a.pump_power_w, 0), "W"],
    ];
    // The hydraulics above are those of the design hour; beside them the
    // coldest liquid's and the year's mean.
    if (a.design_hour) {
      rows.splice(rows.length - 3, 0, ["Design hour", `${hourText(a.design_hour.time_h)}: Re ${fmt(a.design_hour.circuit_reynolds_number, 0)} (${a.design_hour.flow_regime}), liquid at ${fmt(a.design_hour.liquid_c, 2)} °C`, ""]);
      rows.push(["At the coldest liquid", `${hourText(a.coldest_liquid.time_h)}: Re ${fmt(a.coldest_liquid.circuit_reynolds_number, 0)} (${a.coldest_liquid.flow_regime}), ${fmt(a.coldest_liquid.circuit_pressure_drop_kpa, 1)} kPa`, ""]);
      rows.push(["At the year's mean liquid", `Re ${fmt(a.mean_liquid.circuit_reynolds_number, 0)}, ${fmt(a.mean_liquid.circuit_pressure_drop_kpa, 1)} kPa`, ""]);
      if (a.laminar_share_of_extraction > 0)
        rows.push(["Laminar while extracting heat", fmt(100 * a.laminar_share_of_extraction, 0), "% of the hours"]);
    }
    const rules = Object.fromEntries((sizing.rules_of_thumb || []).map((r) => [r.figure, r]));
    const ruleText = (r) => (r ? (r.low === r.high ? `${fmt(r.low, 0)}` : `${fmt(r.low, 0)}–${fmt(r.high, 0)}`) : "–");
    if (sizing.pipe_m_per_kw != null) {
      rows.push(["Pipe per kW of peak demand", `${fmt(sizing.pipe_m_per_kw, 1)} (published ${ruleText(rules.pipe_m_per_kw)} [1])`, "m/kW"]);
      rows.push(["Pond per kW of peak demand", `${fmt(sizing.pond_m2_per_kw, 1)} (published ${ruleText(rules.pond_m2_per_kw)} [2])`, "m²/kW"]);
    }
    rows.push(["Designs simulated", `${fmt(sizing.candidates.length, 0)} in ${fmt(sizing.seconds, 1)} s on ${fmt(sizing.jobs, 0)} threads`, ""]);
    if (sizing.bracket && sizing.bracket.width != null)
      rows.push(["Bracket", `${fmt(100 * sizing.bracket.width, 2)} % of the answer (tolerance ${fmt(100 * sizing.bracket.tolerance, 2)} %)` +
                 (sizing.bracket.closed ? "" : ": not closed, the budget ran out"), ""]);
    const table = el("table", { id: "sizing-answer" });
    tableHead(table, sizing.feasible ? "Answer" : "Largest design");
    const body = el("tbody");
    for (const [label, text, unit] of rows)
      body.append(el("tr", {}, el("td", {}, label), el("td", { class: "value" }, text), el("td", { class: "unit" }, unit)));
    table.append(body);
    const chartBox = tableBesideChart(box, table);
    if (rules.pipe_m_per_kw || rules.pond_m2_per_kw)
      box.append(el("p", { class: "hint" }, "Published figures: " +
        (sizing.rules_of_thumb || []).map((r, i) => `[${i + 1}] ${r.source}`).join("; ") + "."));
    if (sizing.pond_fragment)
      box.append(el("h3", {}, "The answer to paste"),
                 el("p", { class: "hint" }, "As [pond] keys of a description, and as the unit's parameters in a TRNSYS deck:"),
                 el("pre", { id: "sizing-fragment" }, sizing.pond_fragment + "\n" + (sizing.deck_parameters || []).join("\n")));

    const sorted = sizing.candidates.slice().sort((p, q) => p.x - q.x);
    const xs = sorted.map((c) => c.x);
    const plot = card(chartBox, "sizing", `EFT of each simulated design against ${xLabel.toLowerCase()} (°C)`, null,
                      "Each point is one simulated design: its lowest and highest EFT over the whole run. " +
                      "The dashed lines are the limits; the answer is the smallest design whose points stay between them.");
    const points = (color) => ({ show: true, size: 7, stroke: color, fill: color });
    const opts = {
      height: 280,
      cursor: { drag: { x: false, y: false } },
      scales: { x: { time: false } },
      legend: { live: true },
      axes: [
        { label: `${xLabel}, ${xUnit}`, grid: { stroke: "#eef1f4" } },
        { label: "EFT, °C", size: yAxisSize, grid: { stroke: "#eef1f4" }, values: yValues },
      ],
      series: [
        { label: xLabel, value: (u, v) => (v == null ? "–" : `${fmt(v, coil ? 0 : 0)} ${xUnit}`) },
        { label: "Lowest EFT", stroke: "#2471a3", width: 1, points: points("#2471a3"),
          value: (u, v) => (v == null ? "–" : `${fmt(v, 2)} °C`) },
        { label: "Highest EFT", stroke: "#c0392b", width: 1, points: points("#c0392b"),
          value: (u, v) => (v == null ? "–" : `${fmt(v, 2)} °C`) },
        { label: "Lower limit", stroke: "#2471a3", width: 1, dash: [6, 4], points: { show: false },
          value: (u, v) => (v == null ? "–" : `${fmt(v, 2)} °C`) },
        { label: "Upper limit", stroke: "#c0392b", width: 1, dash: [6, 4], points: { show: false },
          value: (u, v) => (v == null ? "–" : `${fmt(v, 2)} °C`) },
      ],
    };
    // Zoomed on the bracket, where the last rounds' designs crowd, with the
    // full range of the designs a click away: the bracket's ends and 5 % of
    // the answer (or twice the bracket's width) either side.
    const br = sizing.bracket || {};
    const zoom = br.failing_x > 0 && br.answer_x > br.failing_x
      ? (() => {
          const pad = Math.max(0.05 * br.answer_x, 2 * (br.answer_x - br.failing_x));
          return { min: br.failing_x - pad, max: br.answer_x + pad };
        })()
      : null;
    const full = { min: xs[0], max: xs[xs.length - 1] };
    // The EFT axis of a view: the designs in it, and (zoomed) a limit that
    // lies near them (within their own spread and 2 K), so that the
    // bracket's points are not pressed into a band by the other limit far
    // off; in the full view both limits.
    const eftRange = (view, bothLimits) => {
      const inView = sorted.filter((c) => c.x >= view.min && c.x <= view.max);
      const ys = inView.flatMap((c) => [c.eft_min_c, c.eft_max_c]).filter(Number.isFinite);
      let lo = Math.min(...ys), hi = Math.max(...ys);
      for (const l of [lim.eft_min_c, lim.eft_max_c].filter(Number.isFinite))
        if (bothLimits || (l >= lo - (hi - lo) - 2 && l <= hi + (hi - lo) + 2)) { lo = Math.min(lo, l); hi = Math.max(hi, l); }
      const m = Math.max(0.25, 0.08 * (hi - lo));
      return { min: lo - m, max: hi + m };
    };
    if (zoom) opts.scales.y = { auto: false };
    const sizingEntry = register("sizing", "sizing", plot, opts, [xs, sorted.map((c) => c.eft_min_c), sorted.map((c) => c.eft_max_c),
                                                                  xs.map(() => lim.eft_min_c), xs.map(() => lim.eft_max_c)]);
    if (zoom) {
      let zoomed = true;
      const button = el("button", { type: "button", id: "sizing-range", class: "toggle" }, "Show all designs");
      const show = () => {
        sizingEntry.plot.setScale("x", zoomed ? zoom : full);
        sizingEntry.plot.setScale("y", zoomed ? eftRange(zoom, false) : eftRange({ min: -Infinity, max: Infinity }, true));
        button.textContent = zoomed ? "Show all designs" : "Zoom on the bracket";
        sizingEntry.zoomed = zoomed;
      };
      button.addEventListener("click", () => { zoomed = !zoomed; show(); });
      plot.parentElement.querySelector(".chart-head").append(button);
      plot.parentElement.querySelector(".chart-note").append(
        ` Shown zoomed on the bracket, ${fmt(br.failing_x, 1)} ${xUnit} (fails) to ${fmt(br.answer_x, 1)} ${xUnit} ` +
        "(meets the limits); the button shows every design.");
      show();
    }

    const list = el("table", { id: "sizing-candidates" });
    list.append(el("thead", {}, el("tr", {}, ...["Round", xLabel, "Circuits", "Lowest EFT", "Highest EFT", "Margin", "Binding hour", ""]
      .map((h) => el("th", {}, h)))));
    const lbody = el("tbody");
    for (const c of sizing.candidates) {
      lbody.append(el("tr", {}, el("td", {}, String(c.round)), el("td", { class: "value" }, `${fmt(c.x, 1)} ${xUnit}`),
        el("td", { class: "value" }, fmt(c.circuit_count, 0)), el("td", { class: "value" }, `${fmt(c.eft_min_c, 2)} °C`),
        el("td", { class: "value" }, `${fmt(c.eft_max_c, 2)} °C`), el("td", { class: "value" }, `${fmt(c.margin_k, 3)} K`),
        el("td", { class: "value" }, hourText(c.binding_time_h)), el("td", {}, c.feasible ? "meets the limits" : "fails")));
    }
    list.append(lbody);
    box.append(el("h3", {}, "Designs simulated"), el("div", { class: "card" }, list));

    // The circuit search: every arrangement weighed, in the order weighed.
    if (sizing.alternatives && sizing.alternatives.length) {
      box.append(el("h3", {}, "Arrangements weighed"));
      const at = el("table", { id: "sizing-alternatives" });
      at.append(el("thead", {}, el("tr", {}, ...["Coil", "Pipe", "Concentration", "Total pipe", "Re at the design hour",
                                                 "Pressure drop", "Pump", "Lowest EFT", ""].map((h) => el("th", {}, h)))));
      const abody = el("tbody");
      for (const alt of sizing.alternatives) {
        const e = alt.answer;
        const cells = [el("td", { class: "value" }, e ? `${fmt(alt.circuit_count, 0)} × ${fmt(e.circuit_length_m, 1)} m` : `${fmt(alt.circuit_count, 0)} circuits`),
                       el("td", { class: "value" }, `${fmt(1000 * alt.pipe_outer_diameter_m, 0)} mm`),
                       el("td", { class: "value" }, fmt(alt.concentration, 0))];
        if (e)
          cells.push(el("td", { class: "value" }, `${fmt(e.coil_length_m, 1)} m`), el("td", { class: "value" }, fmt(e.circuit_reynolds_number, 0)),
                     el("td", { class: "value" }, `${fmt(e.circuit_pressure_drop_kpa, 1)} kPa`), el("td", { class: "value" }, `${fmt(e.pump_power_w, 0)} W`),
                     el("td", { class: "value" }, `${fmt(e.eft_min_c, 2)} °C`));
        else
          cells.push(el("td", { colspan: "5" }, "not simulated"));
        cells.push(el("td", {}, alt.feasible && !alt.why_not ? "the answer" : alt.why_not));
        abody.append(el("tr", alt.feasible && !alt.why_not ? { class: "answer" } : {}, ...cells));
      }
      at.append(abody);
      box.append(el("div", { class: "card" }, at));
      // A laminar answer: what each change toward turbulent flow gave in the table above.
      if (sizing.laminar_remedies && sizing.laminar_remedies.length)
        box.append(el("p", {}, "The answer runs laminar for much of the time it takes heat. To make it turbulent, as weighed above:"),
                   el("ul", { id: "sizing-laminar-remedies" }, ...sizing.laminar_remedies.map((r) => el("li", {}, r))));
    }

    // Two variables: the coil sized for each pond area, the feasible frontier.
    if (sizing.frontier && sizing.frontier.length) {
      box.append(el("h3", {}, "The feasible frontier"));
      const ft = el("table", { id: "sizing-frontier" });
      ft.append(el("thead", {}, el("tr", {}, ...["Pond area", "Coil", "Pipe", "Lowest EFT", "Highest EFT", "Bracket", ""]
        .map((h) => el("th", {}, h)))));
      const fbody = el("tbody");
      for (const p of sizing.frontier) {
        fbody.append(p.feasible
          ? el("tr", {}, el("td", { class: "value" }, `${fmt(p.pond_area_m2, 0)} m²`),
               el("td", { class: "value" }, `${fmt(p.circuit_count, 0)} × ${fmt(p.circuit_length_m, 1)} m`),
               el("td", { class: "value" }, `${fmt(p.coil_length_m, 0)} m`), el("td", { class: "value" }, `${fmt(p.eft_min_c, 2)} °C`),
               el("td", { class: "value" }, `${fmt(p.eft_max_c, 2)} °C`), el("td", { class: "value" }, `${fmt(100 * p.bracket_width, 2)} %`),
               el("td", {}, p.confirmed ? "confirmed by its own run" : "NOT confirmed"))
          : el("tr", {}, el("td", { class: "value" }, `${fmt(p.pond_area_m2, 0)} m²`), el("td", { colspan: "6" }, p.verdict)));
      }
      ft.append(fbody);
      const fchartBox = tableBesideChart(box, ft);
      const served = sizing.frontier.filter((p) => p.feasible);
      const fplot = card(fchartBox, "frontier", "The shortest coil that meets the limits against the pond area (m)", null,
                         "Each point is one pond area with the coil sized for it, confirmed by a run of its own; " +
                         "designs above and to the right of the line meet the limits.");
      register("frontier", "frontier", fplot, {
        height: 260,
        cursor: { drag: { x: false, y: false } },
        scales: { x: { time: false } },
        legend: { live: true },
        axes: [{ label: "Pond area, m²", grid: { stroke: "#eef1f4" } },
               { label: "Coil length, m", size: yAxisSize, grid: { stroke: "#eef1f4" } }],
        series: [{ label: "Pond area", value: (u, v) => (v == null ? "–" : `${fmt(v, 0)} m²`) },
                 { label: "Coil length", stroke: "#1e8449", width: 2, points: { show: true, size: 7, stroke: "#1e8449", fill: "#1e8449" },
                   value: (u, v) => (v == null ? "–" : `${fmt(v, 0)} m`) }],
      }, [served.map((p) => p.pond_area_m2), served.map((p) => p.coil_length_m)]);
    }
  }

  window.addEventListener("resize", () => {
    for (const c of registry) c.plot.setSize({ width: Math.max(320, c.box.clientWidth), height: c.plot.height });
  });

  document.getElementById("footer").textContent =
    `Charts drawn with ${data.chart_library} (MIT licence), embedded in this page: it opens without a network ` +
    `or a server. Times are hours of the year at the end of each step, on a 365-day calendar.`;
  document.body.setAttribute("data-ready", "true");
})();
