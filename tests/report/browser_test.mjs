// Loads the generated report pages in the system's headless Chromium and
// checks what a reader sees: every chart drawn with the right series and
// number of points, the decimation keeping the extremes, the monthly bars and
// the summary table agreeing with the data and the summary file, the
// warnings, zoom and hover, and no console error or network request.
//
// Environment (set by CTest):
//   POND_REPORT_PAGES   folder written by make_report_pages; screenshots go there
//   POND_NODE_MODULES   node_modules holding playwright-core
//   CHROMIUM            optional: the browser executable (else `chromium` on PATH)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const pagesDir = process.env.POND_REPORT_PAGES;
const modulesDir = process.env.POND_NODE_MODULES;
assert.ok(pagesDir && modulesDir, "POND_REPORT_PAGES and POND_NODE_MODULES must be set");
const { chromium } = createRequire(join(modulesDir, "/"))("playwright-core");

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch { /* try the next name */ }
  }
  throw new Error("no Chromium found: install it with scripts/setup or set CHROMIUM");
}

const MONTH_END_H = [744, 1416, 2160, 2880, 3624, 4344, 5088, 5832, 6552, 7296, 8016, 8760];
function monthOf(h) {
  const year = Math.floor(h / 8760);
  const r = h - year * 8760;
  return year * 12 + MONTH_END_H.findIndex((end) => r < end);
}

// Monthly sums straight from the raw steps, as a reader would do them by hand.
function monthlyFromRaw(raw) {
  const sums = new Map();
  raw.time_h.forEach((t, i) => {
    const dt = i === 0 ? raw.first_step_h : t - raw.time_h[i - 1];
    const m = monthOf(t - dt / 2);
    const s = sums.get(m) || { rejected: 0, extracted: 0, water: 0, makeup: 0 };
    const q = raw.series.fluid_heat_w?.[i] ?? 0;
    if (q > 0) s.rejected += q * dt / 1000; else s.extracted -= q * dt / 1000;
    s.water += raw.series.water_evaporated_m3?.[i] ?? 0;
    s.makeup += raw.series.makeup_water_m3?.[i] ?? 0;
    sums.set(m, s);
  });
  return [...sums.keys()].sort((a, b) => a - b).map((k) => sums.get(k));
}

// Every numeric figure of the summary file, with its JSON pointer.
function figures(obj, pointer = "", out = []) {
  for (const [k, v] of Object.entries(obj)) {
    if (k === "units") continue;
    const here = `${pointer}/${k.replaceAll("~", "~0").replaceAll("/", "~1")}`;
    if (typeof v === "number") out.push([here, v]);
    else if (v && typeof v === "object" && !Array.isArray(v)) {
      if (typeof v.value === "number") out.push([`${here}/value`, v.value]);
      else figures(v, here, out);
    }
  }
  return out;
}

// Every text figure of the summary file (the liquid, the ice dates).
function texts(obj, out = []) {
  for (const [k, v] of Object.entries(obj)) {
    if (k === "units") continue;
    if (typeof v === "string") out.push(k);
    else if (v && typeof v === "object" && !Array.isArray(v) && typeof v.value !== "number") texts(v, out);
  }
  return out;
}

const parseShown = (text) => Number(text.replaceAll("\u202f", "").replace("−", "-"));
const relClose = (a, b, rel) => Math.abs(a - b) <= rel * Math.max(Math.abs(a), Math.abs(b), 1e-12);

let browser;
before(async () => {
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run"],
  });
});
after(async () => { await browser?.close(); });

// Opens a page; collects console errors, page errors and any request that
// is not the page file itself.
async function open(name) {
  const page = await browser.newPage({ viewport: { width: 1360, height: 900 } });
  const problems = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  const url = pathToFileURL(join(pagesDir, `${name}.html`)).href;
  page.on("request", (r) => { if (r.url() !== url) problems.push(`request: ${r.url()}`); });
  await page.goto(url);
  await page.waitForSelector("body[data-ready=true]", { timeout: 20000 });
  return { page, problems };
}

const raw = {};
const summaryFile = {};
const PAGES = ["hourly", "sixmin", "short", "ice", "layered", "ponds"];
for (const name of PAGES) {
  raw[name] = JSON.parse(readFileSync(join(pagesDir, `${name}.data.json`), "utf8"));
  summaryFile[name] = JSON.parse(readFileSync(join(pagesDir, `${name}.summary.json`), "utf8"));
}

const SERIES_CHARTS = {
  temperatures: ["air_temperature_c", "sky_temperature_c", "surface_temperature_c", "pond_temperature_c"],
  coil: ["inlet_temperature_c", "outlet_temperature_c"],
  loop: ["loop_load_w", "fluid_heat_w"],
  flows: ["evaporation_heat_w", "ground_heat_w", "latent_heat_w"],
  ice: ["ice_thickness_m", "snow_depth_m"],
};
const PROFILE_KEYS = [0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100].map((d) => `profile_${d}`);

// A chart shows exactly the series the run recorded; one with none is left out.
// A loop of several ponds adds each pond's temperature and ice, after the rest.
function expectedCharts(r) {
  const ids = {};
  const charts = structuredClone(SERIES_CHARTS);
  for (const name of r.ponds || []) {
    charts.temperatures.push(`pond_temperature_c.${name}`);
    charts.ice.push(`ice_thickness_m.${name}`);
  }
  for (const [id, keys] of Object.entries(charts)) {
    const present = keys.filter((k) => k in r.series);
    if (present.length) ids[id] = present;
  }
  // Mode 3: the heat map of the water temperature through the depth.
  if (r.profile) ids.profile = PROFILE_KEYS;
  if ("fluid_heat_w" in r.series) ids["monthly-heat"] = ["heat_rejected_kwh", "heat_extracted_kwh"];
  const water = ["water_evaporated_m3", "makeup_water_m3"].filter((k) => k in r.series);
  if (water.length) ids["monthly-water"] = water;
  return ids;
}

for (const name of PAGES) {
  test(`${name}: every chart draws all its series with the expected points`, async () => {
    const { page, problems } = await open(name);
    const r = raw[name];
    const n = r.time_h.length;
    const decimated = n > r.max_points;
    const points = decimated ? r.max_points : n;  // two per interval of max_points / 2
    const charts = await page.evaluate(() => window.pondReport.charts.map((c) => ({
      id: c.id, kind: c.kind, keys: c.keys, drawn: c.drawn,
      series: c.plot.series.map((s) => ({ label: s.label, show: s.show })),
      lengths: c.plot.data.map((d) => d.length),
      finite: c.plot.data.map((d) => d.filter((v) => v != null && Number.isFinite(v)).length),
      extremes: c.plot.data.slice(1).map((d) => {
        const f = d.filter((v) => v != null);
        return [Math.min(...f), Math.max(...f)];
      }),
      x: [c.plot.data[0][0], c.plot.data[0][c.plot.data[0].length - 1]],
      xScale: [c.plot.scales.x.min, c.plot.scales.x.max],
      canvas: [c.plot.over.clientWidth, c.plot.over.clientHeight],
    })));
    const expected = expectedCharts(r);
    assert.deepEqual(charts.map((c) => c.id), Object.keys(expected));

    for (const c of charts) {
      assert.ok(c.canvas[0] > 300 && c.canvas[1] > 150, `${c.id}: plot area ${c.canvas}`);
      for (let si = 1; si < c.series.length; si++) {
        assert.ok(c.drawn[si] >= 1, `${c.id}: series ${c.series[si].label} was never drawn`);
        assert.equal(c.series[si].show, true);
      }
      assert.deepEqual(c.keys, expected[c.id]);
      if (c.kind === "bars") {
        // One slot per month, however few months there are.
        assert.deepEqual(c.xScale, [-0.5, c.lengths[0] - 0.5], `${c.id}: month slots`);
        continue;
      }
      assert.deepEqual(c.lengths, Array(c.keys.length + 1).fill(points), `${c.id}: points per series`);
      assert.equal(c.x[0], r.time_h[0]);
      assert.equal(c.x[1], r.time_h[n - 1]);
      c.keys.forEach((key, k) => {
        const values = c.kind === "heatmap" ? r.profile[k] : r.series[key];
        const gaps = values.filter((v) => v == null).length;
        if (!decimated) assert.equal(c.finite[k + 1], n - gaps, `${c.id}/${key}: drawn values`);
        // Decimation keeps every interval's extremes, so the whole run's survive
        // (to the 6 significant digits the page keeps).
        const f = values.filter((v) => v != null);
        const lo = f.reduce((a, b) => Math.min(a, b)), hi = f.reduce((a, b) => Math.max(a, b));
        assert.ok(relClose(c.extremes[k][0], lo, 1e-5), `${c.id}/${key}: min ${c.extremes[k][0]} vs ${lo}`);
        assert.ok(relClose(c.extremes[k][1], hi, 1e-5), `${c.id}/${key}: max ${c.extremes[k][1]} vs ${hi}`);
      });
    }

    const width = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
    assert.ok(width[0] <= width[1], `the page fits the window's width: ${width}`);

    const note = await page.textContent("#decimation-note");
    const badges = await page.locator(".badge").count();
    if (decimated) {
      assert.match(note, /minimum and the maximum of every/);
      assert.equal(badges, charts.filter((c) => c.kind === "series" || c.kind === "heatmap").length,
                   "each time-series chart says it is decimated");
    } else {
      assert.match(note, /Every step is drawn/);
      assert.equal(badges, 0);
    }
    await page.screenshot({ path: join(pagesDir, `${name}.png`), fullPage: true });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test(`${name}: monthly bars and summary table agree with the steps and the summary file`, async () => {
    const { page, problems } = await open(name);
    const expected = monthlyFromRaw(raw[name]);
    const bars = await page.evaluate(() => Object.fromEntries(window.pondReport.charts
      .filter((c) => c.kind === "bars").map((c) => [c.id, c.plot.data])));
    const [bx, rejected, extracted] = bars["monthly-heat"];
    const water = bars["monthly-water"]?.[1];
    const makeup = bars["monthly-water"]?.[2];
    const yearRun = name !== "short";
    assert.equal(bx.length, expected.length);
    expected.forEach((m, i) => {
      assert.ok(relClose(rejected[i], m.rejected, 1e-5), `rejected, month ${i}: ${rejected[i]} vs ${m.rejected}`);
      assert.ok(relClose(extracted[i], m.extracted, 1e-5), `extracted, month ${i}: ${extracted[i]} vs ${m.extracted}`);
      if (water) assert.ok(relClose(water[i], m.water, 1e-5), `water, month ${i}: ${water[i]} vs ${m.water}`);
      if (makeup) assert.ok(relClose(makeup[i], m.makeup, 1e-5), `make-up, month ${i}: ${makeup[i]} vs ${m.makeup}`);
    });
    const sum = (a) => a.reduce((x, y) => x + y, 0);
    const s = summaryFile[name];
    if (yearRun) {
      assert.ok(relClose(sum(rejected), s.heat_rejected_kwh, 1e-5), "bars of heat rejected add up to the summary");
      assert.ok(relClose(sum(extracted), s.heat_extracted_kwh, 1e-5), "bars of heat extracted add up to the summary");
      assert.ok(relClose(sum(water), s.water_evaporated_m3, 1e-5), "bars of water add up to the summary");
      assert.ok(relClose(sum(makeup), s.makeup_water_m3, 1e-5), "bars of make-up water add up to the summary");
    }
    // The month axis (drawn on the canvas) is labelled from the bars' own months.
    const labels = await page.evaluate(() => {
      const c = window.pondReport.charts.find((e) => e.id === "monthly-heat").plot;
      return c.axes[0].values(c, c.data[0]);
    });
    assert.deepEqual(labels, yearRun ? ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
                                     : ["Jul"]);

    // Every figure of the summary file is in the table, to 6 significant digits.
    const rows = await page.$$eval("#summary tr[data-key]", (trs) => trs.map((tr) => ({
      key: tr.dataset.key, text: tr.children[1].textContent, unit: tr.children[2].textContent })));
    const byKey = Object.fromEntries(rows.map((r) => [r.key, r]));
    const expectedFigures = figures(s);
    assert.equal(rows.length, expectedFigures.length + texts(s).length, "one row per figure, and per text");
    for (const [key, value] of expectedFigures) {
      assert.ok(byKey[key], `summary row ${key} is shown`);
      assert.ok(relClose(parseShown(byKey[key].text), value, 5e-6), `${key}: shown ${byKey[key].text}, file ${value}`);
    }
    if (!yearRun) {
      assert.equal(byKey["/pond_temperature_c/min"].unit, "°C");
      assert.deepEqual(problems, []);
      await page.close();
      return;
    }
    const units = { "/heat_rejected_kwh": "kWh", "/water_evaporated_m3": "m³", "/pond_temperature_c/mean": "°C",
                    "/hours_pond_below_freezing": "h", "/run_time/value": "s", "/steps_not_converged": "" };
    for (const [key, unit] of Object.entries(units)) assert.equal(byKey[key].unit, unit, `unit of ${key}`);
    assert.equal(byKey["/fluid"].text, "water");

    const params = await page.$$eval("#parameters tbody tr", (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));
    assert.deepEqual(params[0], ["Parameter 4: POND_LENGTH", "30", "m"]);
    assert.deepEqual(params.find((p) => p[0].includes("EXTRA_PIPE_RESISTANCE")), ["Parameter 17: EXTRA_PIPE_RESISTANCE", "0", "m²·K/W"]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test(`${name}: heading, description and warnings are shown as text`, async () => {
    const { page, problems } = await open(name);
    const r = raw[name];
    assert.equal(await page.title(), r.title);
    assert.equal(await page.textContent("#title"), r.title);
    assert.ok((await page.textContent("#meta")).includes(r.description), "the description file is named");
    const items = await page.$$eval("#warning-list li", (lis) => lis.map((li) => li.textContent));
    assert.deepEqual(items, r.warnings);
    if (!r.warnings.length) assert.match(await page.textContent("#warning-list"), /no warnings/);
    assert.deepEqual(problems, []);
    await page.close();
  });
}

test("ice: the ice chart, the surface line and the ice figures; an open-water page has none of them", async () => {
  const { page, problems } = await open("ice");
  const r = raw.ice;
  const charts = await page.evaluate(() => window.pondReport.charts.map((c) => ({
    id: c.id, keys: c.keys, title: document.querySelector(`#chart-${c.id} h3`).textContent,
    max: c.kind === "series" ? Math.max(...c.plot.data[1].filter((v) => v != null)) : null })));
  const ice = charts.find((c) => c.id === "ice");
  assert.ok(ice, "the ice thickness is drawn");
  assert.equal(ice.title, "Ice thickness (m)");
  assert.ok(relClose(ice.max, summaryFile.ice.ice.max_thickness_m, 1e-5), `thickest ice ${ice.max}`);
  assert.ok(r.series.ice_thickness_m.some((v) => v === 0), "the pond is open part of the year");
  const temperatures = charts.find((c) => c.id === "temperatures");
  assert.equal(temperatures.title, "Pond, air and sky temperature (°C)");
  assert.ok(temperatures.keys.includes("surface_temperature_c"));
  const flows = charts.find((c) => c.id === "flows");
  assert.ok(flows.keys.includes("latent_heat_w"));
  assert.equal(flows.title, "Evaporation, ground and latent heat flows (W)");
  const rows = await page.$$eval("#summary tr", (trs) => trs.map((tr) => tr.textContent));
  assert.ok(rows.some((t) => t === "Ice"), "the ice figures are grouped under Ice");
  const on = await page.textContent('#summary tr[data-key="/ice/ice_on_date"]');
  assert.match(on, /Ice on date\s*3 Dec/);
  const days = await page.textContent('#summary tr[data-key="/ice/cover_days"] td.unit');
  assert.equal(days, "d");
  assert.deepEqual(problems, []);
  await page.close();

  const open_water = await open("hourly");
  const ids = await open_water.page.evaluate(() => window.pondReport.charts.map((c) => c.id));
  assert.ok(!ids.includes("ice"), "no ice chart for a pond without ice");
  assert.equal(await open_water.page.textContent("#chart-temperatures h3"), "Pond, air and sky temperature (°C)");
  assert.equal(await open_water.page.textContent("#chart-flows h3"), "Evaporation and ground heat flows (W)");
  assert.deepEqual(open_water.problems, []);
  await open_water.page.close();
});

test("layered: the heat map in metres paints the water of every depth and step in its temperature's colour, the ice and snow above it, on a scale parted at 4 °C", async () => {
  const { page, problems } = await open("layered");
  const r = raw.layered;
  const n = r.time_h.length;
  const finite = r.profile.flat().filter((v) => v != null);
  // The scale spans the water's temperatures and a degree either side of 4 degC.
  const lo = Math.min(3, Math.floor(Math.min(...finite))), hi = Math.max(5, Math.ceil(Math.max(...finite)));
  const heat = await page.evaluate(() => {
    const c = window.pondReport.charts.find((e) => e.id === "profile");
    const chart = document.querySelector("#chart-profile");
    const legend = chart.querySelector(".u-legend");
    return { kind: c.kind, cells: c.cells, covers: c.covers, paints: c.paints, range: c.range, ticks: c.ticks,
             title: chart.querySelector("h3").textContent,
             tickTexts: [...document.querySelectorAll("#profile-legend .tick")].map((t) => t.textContent),
             legendShown: !!legend && legend.offsetParent !== null,
             axis: c.plot.axes[1].label, depthScale: [c.plot.scales.depth.min, c.plot.scales.depth.max] };
  });
  assert.equal(heat.kind, "heatmap");
  assert.equal(heat.title, "Water temperature through the depth (°C)");
  assert.equal(heat.cells, n * 11, "one cell per step and depth, all in view");
  assert.equal(heat.covers, r.series.ice_thickness_m.filter((v) => v > 0).length, "the ice drawn at every step it lies");
  assert.ok(heat.paints >= 1);
  assert.deepEqual(heat.range, [lo, hi]);
  // Ticks every few kelvin, 4 degC among them, each labelled.
  assert.ok(heat.ticks.length >= 4 && heat.ticks.includes(4), JSON.stringify(heat.ticks));
  const gaps = heat.ticks.slice(1).map((v, k) => v - heat.ticks[k]);
  assert.ok(Math.max(...gaps) <= 5, `ticks ${heat.ticks}`);
  assert.deepEqual(heat.tickTexts, heat.ticks.map(String));
  assert.equal(heat.legendShown, false, "no legend entry per depth");
  assert.equal(heat.axis, "Depth below the water line, m");
  // From the top of the thickest snow on the ice above the water line to the bottom, 2.5 m below it.
  assert.equal(heat.depthScale[1], 2.5);
  assert.ok(heat.depthScale[0] < 0, `the scale's top ${heat.depthScale[0]} lies above the water line`);

  // Zoomed to a day under the thickest ice (the water 0 degC at the top,
  // 4 degC at the bottom) and to one in open summer water: the pixel at the
  // middle of each depth's cell has that depth's temperature's colour, the
  // ice and the snow theirs, and the top is drawn at the top of the plot.
  const thickest = Math.max(...r.series.ice_thickness_m);
  const winter = r.series.ice_thickness_m.indexOf(thickest);
  assert.ok(thickest > 0.1 && winter > 12 && r.series.snow_depth_m[winter] > 0.01);
  const summer = r.time_h.findIndex((t) => t >= 5000);
  for (const i of [winter, summer]) {
    // uPlot applies a new scale on its next redraw, after this call returns.
    await page.evaluate((t) => { window.pondReport.charts.find((e) => e.id === "profile").plot
      .setScale("x", { min: t - 12, max: t + 12 }); }, r.time_h[i]);
    await page.waitForFunction((t) => window.pondReport.charts.find((e) => e.id === "profile").plot
      .scales.x.min === t - 12, r.time_h[i]);
    const cells = await page.evaluate(([t, i]) => {
      const c = window.pondReport.charts.find((e) => e.id === "profile");
      const u = c.plot;
      const xMid = Math.round(u.valToPos(t - 0.5, "x", true));
      // One read of the pixel column, from a copy of the canvas.
      const canvas = u.ctx.canvas;
      const copy = document.createElement("canvas");
      copy.width = 1;
      copy.height = canvas.height;
      const cc = copy.getContext("2d", { willReadFrequently: true });
      cc.drawImage(canvas, xMid, 0, 1, canvas.height, 0, 0, 1, canvas.height);
      const pixels = cc.getImageData(0, 0, 1, canvas.height).data;
      const px = (z) => { const y = Math.round(u.valToPos(z, "depth", true)); return { y, px: [...pixels.slice(4 * y, 4 * y + 3)] }; };
      const rgbOf = (css) => (css.startsWith("#") ? [1, 3, 5].map((k) => parseInt(css.slice(k, k + 2), 16)) : css.match(/\d+/g).map(Number));
      const col = c.column(i);
      const water = [0, 5, 10].map((k) => {
        const f = Math.min(0.97, Math.max(0.03, k / 10));
        return { d: k * 10, ...px(col.iceBottom + f * col.liquid), want: rgbOf(c.colour(u.data[k + 1][i])), value: u.data[k + 1][i] };
      });
      const covers = [];
      if (col.iceBottom > col.iceTop) covers.push({ what: "ice", ...px((col.iceTop + col.iceBottom) / 2), want: rgbOf(c.colours.ice) });
      if (col.iceTop > col.snowTop) covers.push({ what: "snow", ...px((col.snowTop + col.iceTop) / 2), want: rgbOf(c.colours.snow) });
      return { water, covers, col };
    }, [r.time_h[i], i]);
    for (const cell of [...cells.water, ...cells.covers])
      assert.deepEqual(cell.px, cell.want, `hour ${r.time_h[i]}: ${JSON.stringify(cell)}`);
    assert.ok(cells.water[0].y < cells.water[2].y, "the top of the water is drawn above its bottom");
    if (i === winter) {
      assert.deepEqual(cells.covers.map((c) => c.what), ["ice", "snow"], "ice and snow drawn in winter");
      assert.ok(cells.covers[1].y < cells.covers[0].y && cells.covers[0].y < cells.water[0].y, "snow over ice over water");
      assert.ok(cells.col.iceTop < 0 && cells.col.iceBottom > 0, "the ice floats across the water line");
      assert.equal(cells.water[0].value, 0);
      assert.equal(cells.water[2].value, 4);
      // The inverse layering spans the blue half of the scale: 0 degC a deep
      // blue, 4 degC the light middle, far apart.
      const [top, bottom] = [cells.water[0].px, cells.water[2].px];
      assert.ok(top[2] > top[0] + 60, `0 °C is blue: ${top}`);
      assert.ok(bottom.every((v) => v > 200), `4 °C is the light middle of the scale: ${bottom}`);
      assert.ok(top.reduce((a, v, k) => a + Math.abs(v - bottom[k]), 0) > 250, "the layers under the ice far apart in colour");
    } else {
      assert.deepEqual(cells.covers, [], "no ice in summer");
    }
  }
  // The read-out under the chart names what lies under the cursor (back on
  // the winter's day).
  await page.evaluate((t) => { window.pondReport.charts.find((e) => e.id === "profile").plot
    .setScale("x", { min: t - 12, max: t + 12 }); }, r.time_h[winter]);
  await page.waitForFunction((t) => window.pondReport.charts.find((e) => e.id === "profile").plot
    .scales.x.min === t - 12, r.time_h[winter]);
  const readout = await page.evaluate((i) => {
    const c = window.pondReport.charts.find((e) => e.id === "profile");
    const u = c.plot, col = c.column(i);
    const read = (z) => {
      u.setCursor({ left: u.valToPos(r_time(i), "x"), top: u.valToPos(z, "depth") });
      return document.querySelector("#profile-readout").textContent;
    };
    function r_time(k) { return u.data[0][k]; }
    return { water: read(col.iceBottom + 0.5 * col.liquid), ice: read((col.iceTop + col.iceBottom) / 2),
             snow: read((col.snowTop + col.iceTop) / 2) };
  }, winter);
  assert.match(readout.water, /m below the water line: water 2\.83 °C \(50 % of the liquid's depth\)$/);
  assert.match(readout.ice, /: ice$/);
  assert.match(readout.snow, /m above the water line: snow$/);
  const zoomed = await page.evaluate(() => window.pondReport.charts.filter((c) => c.kind !== "bars")
    .map((c) => [c.plot.scales.x.min, c.plot.scales.x.max]));
  for (const z of zoomed) assert.deepEqual(z, zoomed[0], "zooming the heat map zooms the other time charts");
  await page.screenshot({ path: join(pagesDir, "layered-zoomed.png"), fullPage: true });

  const ice = await page.evaluate(() => {
    const c = window.pondReport.charts.find((e) => e.id === "ice");
    return { keys: c.keys, title: document.querySelector("#chart-ice h3").textContent,
             snowMax: Math.max(...c.plot.data[2].filter((v) => v != null)) };
  });
  assert.deepEqual(ice.keys, ["ice_thickness_m", "snow_depth_m"]);
  assert.equal(ice.title, "Ice thickness and snow depth (m)");
  assert.ok(relClose(ice.snowMax, Math.max(...r.series.snow_depth_m), 1e-5));
  // Stratification split: warm over cool in summer, the inverse under the ice.
  const layers = summaryFile.layered.water_layers;
  assert.ok(layers.summer_stratified_days > 0 && layers.inverse_stratified_days > 0);
  for (const [key, label] of [["summer_stratified_days", "Summer stratified days"], ["inverse_stratified_days", "Inverse stratified days"]]) {
    const row = await page.locator(`#summary tr[data-key="/water_layers/${key}"]`).innerText();
    const m = row.match(new RegExp(`${label}\\s+([\\d.]+)\\s+d`));
    assert.ok(m && relClose(Number(m[1]), layers[key], 1e-5), `${row} against ${layers[key]}`);
  }
  assert.equal(await page.locator('#summary tr[data-key="/water_layers/stratified_days"]').count(), 0);
  assert.match(await page.locator('#summary tr[data-key="/ice/ice_off_on_counts"]').innerText(),
               /ice that lasts 24 h or more for ice-off/);
  assert.match(await page.locator('#summary tr[data-key="/ice/snow_cover_days"]').innerText(), /Snow cover days\s+[\d.]+\s+d/);
  assert.deepEqual(problems, []);
  await page.close();

  // Mode 2: no heat map, no snow.
  const mode2 = await open("ice");
  const ids = await mode2.page.evaluate(() => window.pondReport.charts.map((c) => c.id));
  assert.ok(!ids.includes("profile"), "no heat map in mode 2");
  assert.equal(await mode2.page.locator("#profile-legend").count(), 0);
  assert.equal(await mode2.page.textContent("#chart-ice h3"), "Ice thickness (m)");
  assert.deepEqual(mode2.problems, []);
  await mode2.page.close();
});

test("hourly: dragging zooms every time chart to the same period; hovering reads out values with units", async () => {
  const { page, problems } = await open("hourly");
  const over = page.locator("#chart-temperatures .u-over");
  await over.scrollIntoViewIfNeeded();
  const box = await over.boundingBox();
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  const scales = await page.evaluate(() => window.pondReport.charts.filter((c) => c.kind === "series")
    .map((c) => [c.plot.scales.x.min, c.plot.scales.x.max]));
  const [min, max] = scales[0];
  assert.ok(max - min > 400 && max - min < 1500, `zoomed to about a tenth of the year: ${min}..${max}`);
  for (const s of scales) assert.deepEqual(s, scales[0], "all time charts follow the zoom");

  await page.mouse.move(box.x + box.width * 0.45, box.y + box.height / 2);
  const legend = await page.locator("#chart-temperatures .u-legend").innerText();
  assert.match(legend, /\d+ h \(\d+ \w{3} \d\d:\d\d\)/, `time read-out: ${legend}`);
  assert.match(legend, /Pond\s*−?\d+\.\d\d °C/, `pond read-out: ${legend}`);
  const coilLegend = await page.locator("#chart-coil .u-legend").innerText();
  assert.match(coilLegend, /Inlet\s*−?\d+\.\d\d °C/, "the cursor is shared by the other charts");

  await page.screenshot({ path: join(pagesDir, "hourly-zoomed.png"), fullPage: false });
  await over.dblclick();
  const reset = await page.evaluate(() => window.pondReport.charts.filter((c) => c.kind === "series")
    .map((c) => [c.plot.scales.x.min, c.plot.scales.x.max]));
  for (const s of reset) assert.ok(s[0] <= 1 && s[1] >= 8760, `double-click zooms out: ${s}`);
  assert.deepEqual(problems, []);
  await page.close();
});

test("sized: the sizing section shows the verdict, the answer and each design's EFT against the coil length", async () => {
  const { page, problems } = await open("sized");
  assert.match(await page.textContent("#sizing-verdict"), /smallest design that meets the limits/);
  const answer = await page.locator("#sizing-answer").innerText();
  assert.match(answer, /Coil length\s*353\s*m/);
  assert.match(answer, /99\.2 \(published 16–31 \[1\]\)/);
  assert.match(answer, /Bracket\s*0\.91 % of the answer \(tolerance 1\.00 %\)/);
  assert.match(await page.textContent("#sizing-fragment"), /circuit_length = 88\.3\n[\s\S]*PARAMETERS 25/);
  // The two-variable frontier: a row per pond area, the coil against the area drawn for the served ones.
  assert.equal(await page.locator("#sizing-frontier tbody tr").count(), 3);
  assert.match(await page.locator("#sizing-frontier").innerText(), /300 m²\s*4 × 95\.0 m\s*380 m/);
  const frontier = await page.evaluate(() => {
    const c = window.pondReport.charts.find((e) => e.id === "frontier");
    return { x: c.plot.data[0], y: c.plot.data[1], drawn: c.drawn };
  });
  assert.deepEqual(frontier.x, [300, 600]);
  assert.deepEqual(frontier.y, [380, 353.2]);
  assert.ok(frontier.drawn[1] >= 1, "the frontier drawn");
  assert.equal(await page.locator("#sizing-candidates tbody tr").count(), 3);
  // The hydraulics of the design hour, and the arrangements the circuit search weighed.
  assert.match(answer, /Design hour\s*7 h: Re 4038 \(turbulent\), liquid at 4\.30 °C/);
  assert.match(answer, /At the year's mean liquid\s*Re 4811, 3\.1 kPa/);
  const alternatives = page.locator("#sizing-alternatives tbody tr");
  assert.equal(await alternatives.count(), 3);
  assert.match(await alternatives.nth(0).innerText(), /4 × 88\.3 m\s*32 mm\s*0\s*353\.2 m\s*4038\s*3\.7 kPa\s*4 W\s*5\.00 °C\s*the answer/);
  assert.match(await alternatives.nth(1).innerText(), /needs more pipe than 353\.2 m/);
  assert.match(await alternatives.nth(2).innerText(), /9 circuits\s*32 mm\s*0\s*not simulated\s*with 9 circuits the Reynolds/);
  const chart = await page.evaluate(() => {
    const c = window.pondReport.charts.find((e) => e.id === "sizing");
    return { x: c.plot.data[0], low: c.plot.data[1], drawn: c.drawn };
  });
  assert.deepEqual(chart.x, [120, 353.2, 1200], "the designs in increasing coil length");
  assert.deepEqual(chart.low, [2.73, 5.003, 5.79]);
  for (let si = 1; si <= 4; si++) assert.ok(chart.drawn[si] >= 1, `series ${si} drawn`);
  // Zoomed on the bracket (350 to 353.2 m, with 5 % of the answer either
  // side), the designs far off out of view; the button shows them all, and
  // zooms back.
  const view = () => page.evaluate(() => {
    const u = window.pondReport.charts.find((e) => e.id === "sizing").plot;
    return { x: [u.scales.x.min, u.scales.x.max], y: [u.scales.y.min, u.scales.y.max],
             button: document.querySelector("#sizing-range").textContent };
  });
  const zoomed = await view();
  assert.ok(Math.abs(zoomed.x[0] - (350 - 0.05 * 353.2)) < 1e-9 && Math.abs(zoomed.x[1] - 353.2 * 1.05) < 1e-9,
            `zoomed on the bracket: ${zoomed.x}`);
  assert.equal(zoomed.button, "Show all designs");
  assert.match(await page.textContent("#chart-sizing .chart-note"), /zoomed on the bracket, 350\.0 m \(fails\) to 353\.2 m/);
  await page.click("#sizing-range");
  const all = await view();
  assert.deepEqual(all.x, [120, 1200]);
  assert.equal(all.button, "Zoom on the bracket");
  assert.ok(all.y[0] < 2.73 && all.y[1] > 30, "the full view's EFT axis takes in every design and both limits");
  // In the bracket's view: the answer's EFTs (5.003 to 6.8 degC) and the lower limit (5 degC) near
  // them, not the upper one (30 degC) far off.
  assert.ok(zoomed.y[0] > 2.73 && zoomed.y[0] < 5.0 && zoomed.y[1] > 6.8 && zoomed.y[1] < 10,
            `the bracket's EFT axis spans the designs in view: ${zoomed.y}`);
  await page.click("#sizing-range");
  assert.deepEqual((await view()).x, zoomed.x);
  await page.screenshot({ path: join(pagesDir, "sized.png"), fullPage: true });
  assert.deepEqual(problems, []);
  await page.close();
});
