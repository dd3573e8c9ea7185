// The live page: fills the graphs, summaries and diary of the server-rendered
// page from the JSON API and keeps the current readings up to date from the
// event stream. Every text from the API is set with textContent, never as
// markup, and styles are set only through the CSSOM (never a style
// attribute), so the page's Content-Security-Policy of 'self' holds.
'use strict';

(() => {
  const DAY_MS = 24 * 60 * 60 * 1000;
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const COMPASS = ['N', 'NNE', 'NE', 'ENE', 'E', 'ESE', 'SE', 'SSE', 'S', 'SSW', 'SW', 'WSW', 'W', 'WNW', 'NW', 'NNW'];
  const SVG = 'http://www.w3.org/2000/svg';
  // The graphs and summaries in the units the current readings are shown in.
  const UNITS = 'settings';

  // dygraphs' own legend sets inline style attributes, which the policy
  // refuses; each chart writes its legend below it instead.
  Dygraph.PLUGINS = Dygraph.PLUGINS.filter((plugin) => plugin !== Dygraph.Plugins.Legend);

  const byId = (id) => document.getElementById(id);
  const pad = (n) => String(n).padStart(2, '0');
  const isoDay = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  // A day's text as a local midnight (new Date('yyyy-mm-dd') would be UTC).
  const parseDay = (text) => {
    const [y, m, d] = text.split('-').map(Number);
    return new Date(y, m - 1, d || 1);
  };
  const addDays = (text, days) => {
    const d = parseDay(text);
    d.setDate(d.getDate() + days);
    return isoDay(d);
  };
  const shownTime = (d) =>
    `${pad(d.getHours())}:${pad(d.getMinutes())} ${pad(d.getDate())}-${MONTHS[d.getMonth()]}-${d.getFullYear()}`;
  const legendTime = (ms) => {
    const d = new Date(ms);
    return `${pad(d.getDate())}-${MONTHS[d.getMonth()]} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
  };
  // The API names the stored units as files and peers do ("C", "knots");
  // a person reads them as the window and the page's first drawing show them.
  const SHOWN_UNITS = { C: '\u00b0C', knots: 'kn' };
  const shownUnit = (unit) => (unit ? SHOWN_UNITS[unit] || unit : unit);
  const number = (v) => {
    if (v === null || v === undefined) return '-';
    return typeof v === 'number' ? String(Math.round(v * 1000) / 1000) : String(v);
  };

  function setStatus(element, text) {
    if (!element) return;
    element.textContent = text || '';
    element.hidden = !text;
  }

  async function api(path) {
    const response = await fetch(path, { headers: { Accept: 'application/json' } });
    let body = null;
    try {
      body = await response.json();
    } catch (e) {
      body = null;
    }
    if (!response.ok) {
      const reason = body && typeof body.error === 'string' ? body.error : `${response.status} ${response.statusText}`;
      throw new Error(reason);
    }
    return body;
  }

  const query = (params) =>
    Object.entries(params)
      .map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(v)}`)
      .join('&');

  // --- Colours: dygraphs draws its axes and grid on canvas, out of CSS's reach.
  const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');
  const chartColours = () =>
    darkScheme.matches
      ? { axisLineColor: '#9aa4b1', gridLineColor: '#3a4350', bar: '#6aa9ff', min: '#6aa9ff', max: '#ff7b72', rose: '#6aa9ff' }
      : { axisLineColor: '#555555', gridLineColor: '#d8dde3', bar: '#1f5fbf', min: '#1f5fbf', max: '#c00000', rose: '#1f5fbf' };
  const charts = new Set();
  const themed = () => {
    const c = chartColours();
    return { axisLineColor: c.axisLineColor, gridLineColor: c.gridLineColor };
  };
  darkScheme.addEventListener('change', () => {
    for (const chart of charts) chart.updateOptions(themed());
    drawRain();
    drawMaxMin();
    drawWind();
  });

  // --- A legend of nodes below a chart: series, time and value on hover.
  function legendCallbacks(legend, xText) {
    const hint = () => {
      legend.replaceChildren(document.createTextNode('Rest the pointer on the chart for its values.'));
    };
    hint();
    return {
      highlightCallback: (event, x, points) => {
        const nodes = [];
        const time = document.createElement('span');
        time.className = 'legend-time';
        time.textContent = xText(x);
        nodes.push(time);
        for (const p of points) {
          if (p.yval === null || Number.isNaN(p.yval)) continue;
          const item = document.createElement('span');
          item.className = 'legend-item';
          const swatch = document.createElement('span');
          swatch.className = 'legend-swatch';
          swatch.style.backgroundColor = p.color || '';
          item.append(swatch, document.createTextNode(`${p.name}: ${number(p.yval)}`));
          nodes.push(item);
        }
        legend.replaceChildren(...nodes);
      },
      unhighlightCallback: hint,
    };
  }

  // Dygraph's highlight points carry no colour: add it from the chart.
  function withColours(chart, callbacks) {
    return {
      highlightCallback: (event, x, points) => {
        const colours = chart.getColors();
        const labels = chart.getLabels().slice(1);
        callbacks.highlightCallback(
          event,
          x,
          points.map((p) => ({ name: p.name, yval: p.yval, color: colours[labels.indexOf(p.name)] })),
        );
      },
      unhighlightCallback: callbacks.unhighlightCallback,
    };
  }

  // Draws data into element, replacing what was there; empty data clears it.
  function drawChart(holder, data, options) {
    const element = holder.element;
    if (holder.chart) {
      charts.delete(holder.chart);
      holder.chart.destroy();
      holder.chart = null;
    }
    element.replaceChildren();
    if (data.length === 0) return null;
    const callbacks = legendCallbacks(holder.legend, options.xText);
    const settings = { ...options, ...themed() };
    delete settings.xText;
    // The benchmarks time a load to the first graph drawn (bench/web).
    settings.drawCallback = () => {
      if (performance.getEntriesByName('nephelon-first-graph').length === 0) performance.mark('nephelon-first-graph');
    };
    const chart = new Dygraph(element, data, settings);
    chart.updateOptions(withColours(chart, callbacks), true);
    charts.add(chart);
    holder.chart = chart;
    return chart;
  }

  const holderOf = (container) => ({
    element: container.querySelector('.chart'),
    legend: container.querySelector('.legend'),
    chart: null,
    // Each draw takes a ticket; an answer to an older one is dropped.
    ticket: 0,
  });
  for (const legend of document.querySelectorAll('.legend')) legend.classList.add('dygraph-legend');

  // --- Current readings --------------------------------------------------
  // The pictures as the server (app/PictureKeys) chooses them from the texts.
  const PICTURES = {
    tendency: (r) => ({ Rising: 'up', Falling: 'down' })[r.trend],
    weather: (r) => ({ Unstable: 'rain', Fluctuating: 'cloud', Stable: 'sun' })[r.stability],
    storm: (r) => (r.storm === 'Storm Warning' ? 'storm' : undefined),
  };
  const PICTURE_TEXT = { tendency: 'trend', weather: 'stability', storm: 'storm' };

  function showReading(reading) {
    const article = document.querySelector(`article.source[data-source="${Number(reading.source)}"]`);
    if (!article) return;
    const time = article.querySelector('time[data-key="time"]');
    if (time && reading.time) {
      time.dateTime = reading.time;
      time.textContent = shownTime(new Date(reading.time));
    }
    const stale = article.querySelector('[data-stale]');
    if (stale) stale.hidden = !reading.stale;
    setStatus(article.querySelector('[data-error]'), '');
    const values = reading.values || {};
    const units = reading.units || {};
    for (const cell of article.querySelectorAll('dd[data-key]')) {
      const key = cell.dataset.key;
      if (!(key in values)) continue;
      const unit = shownUnit(units[key]);
      cell.textContent = unit ? `${number(values[key])} ${unit}` : number(values[key]);
    }
    for (const key of ['trend', 'stability', 'storm']) {
      const span = article.querySelector(`.states [data-key="${key}"]`);
      if (span) span.textContent = reading[key] || '';
    }
    for (const img of article.querySelectorAll('img[data-picture]')) {
      const slot = img.dataset.picture;
      const name = PICTURES[slot] ? PICTURES[slot](reading) : undefined;
      if (name) {
        img.src = `/assets/images/${name}.svg`;
        img.alt = reading[PICTURE_TEXT[slot]] || '';
        img.hidden = false;
      } else {
        img.hidden = true;
        img.removeAttribute('src');
        img.alt = '';
      }
    }
  }

  async function refreshReading(sourceID) {
    const article = document.querySelector(`article.source[data-source="${Number(sourceID)}"]`);
    try {
      showReading(await api(`/api/current?${query({ source: sourceID, units: 'settings' })}`));
    } catch (e) {
      if (article) setStatus(article.querySelector('[data-error]'), e.message);
    }
  }

  // --- History graph -----------------------------------------------------
  const rangeFrom = byId('range-from');
  const rangeTo = byId('range-to');
  const graphsStatus = byId('graphs-status');
  const favourites = new Map(); // id -> { favourite, holder }

  function figureFor(favourite) {
    let figure = document.querySelector(`figure.favourite[data-favourite="${Number(favourite.id)}"]`);
    if (!figure) {
      figure = document.createElement('figure');
      figure.className = 'favourite';
      figure.dataset.favourite = String(favourite.id);
      const caption = document.createElement('figcaption');
      caption.textContent = favourite.name;
      const chart = document.createElement('div');
      chart.className = 'chart';
      const legend = document.createElement('div');
      legend.className = 'legend dygraph-legend';
      figure.append(caption, chart, legend);
      byId('charts').append(figure);
    }
    return figure;
  }

  function traceLabel(trace, unit, taken) {
    let label = `${trace.source_name}: ${trace.type}`;
    if (unit) label += ` (${shownUnit(unit)})`;
    if (trace.offset) label += ` (${trace.offset > 0 ? '+' : ''}${trace.offset} d)`;
    let unique = label;
    for (let n = 2; taken.has(unique); ++n) unique = `${label} #${n}`;
    taken.add(unique);
    return unique;
  }

  // The traces' points on one time axis: each row a time with a value for
  // the traces that have one there (null: none; NaN: a stored gap).
  function mergeSeries(seriesList) {
    const rows = new Map();
    seriesList.forEach((series, i) => {
      for (const [time, value] of series.points || []) {
        const ms = new Date(time).getTime();
        if (Number.isNaN(ms)) continue;
        let row = rows.get(ms);
        if (!row) {
          row = new Array(seriesList.length + 1).fill(null);
          row[0] = new Date(ms);
          rows.set(ms, row);
        }
        row[i + 1] = value === null ? NaN : value;
      }
    });
    return [...rows.values()].sort((a, b) => a[0] - b[0]);
  }

  async function drawFavourite(entry) {
    const { favourite, holder } = entry;
    const figure = holder.element.closest('figure');
    const from = rangeFrom.value;
    const to = rangeTo.value;
    const points = Math.max(50, Math.round(holder.element.clientWidth * 2));
    const traces = favourite.traces || [];
    const ticket = ++holder.ticket;
    const seriesList = await Promise.all(
      traces.map((t) => {
        const params = { source: t.source, type: t.type, from, to, points, offset: t.offset || 0, units: UNITS };
        return api(`/api/series?${query(params)}`);
      }),
    );
    if (ticket !== holder.ticket) return;
    const taken = new Set();
    const labels = ['Time', ...traces.map((t, i) => traceLabel(t, seriesList[i].unit, taken))];
    const data = mergeSeries(seriesList);
    const chart = drawChart(holder, data, {
      labels,
      colors: traces.map((t) => t.colour || '#1f5fbf'),
      connectSeparatedPoints: true,
      strokeWidth: 1.5,
      xText: legendTime,
      axes: { x: { valueFormatter: legendTime } },
    });
    if (!chart) {
      const empty = document.createElement('p');
      empty.className = 'empty';
      empty.textContent = 'No readings in this range.';
      holder.element.append(empty);
      holder.legend.replaceChildren();
    }
    figure.classList.toggle('no-data', !chart);
  }

  async function drawGraphs() {
    // A date being typed is empty until it is whole.
    if (!rangeFrom.value || !rangeTo.value) return;
    if (rangeTo.value < rangeFrom.value) rangeTo.value = rangeFrom.value;
    setStatus(graphsStatus, '');
    const results = await Promise.allSettled([...favourites.values()].map(drawFavourite));
    const failed = results.find((r) => r.status === 'rejected');
    if (failed) setStatus(graphsStatus, `The graph could not be drawn: ${failed.reason.message}`);
    drawDiary();
  }

  function stepRange(days) {
    if (!rangeFrom.value || !rangeTo.value) return;
    rangeFrom.value = addDays(rangeFrom.value, days);
    rangeTo.value = addDays(rangeTo.value, days);
    drawGraphs();
  }

  // --- Diary -------------------------------------------------------------
  async function drawDiary() {
    const list = byId('diary-list');
    const status = byId('diary-status');
    try {
      const entries = await api(`/api/diary?${query({ from: rangeFrom.value, to: rangeTo.value })}`);
      setStatus(status, entries.length === 0 ? 'No diary entries in the graph’s range.' : '');
      list.replaceChildren(
        ...entries.map((entry) => {
          const item = document.createElement('li');
          const date = document.createElement('time');
          date.dateTime = entry.date;
          date.textContent = entry.date;
          const flags = document.createElement('span');
          flags.className = 'diary-flags';
          flags.textContent = ['rain', 'storm', 'hail', 'frost']
            .filter((k) => entry[k])
            .map((k) => k[0].toUpperCase() + k.slice(1))
            .join(', ');
          const remark = document.createElement('span');
          remark.className = 'diary-remark';
          remark.textContent = entry.remark || '';
          item.append(date, flags, remark);
          return item;
        }),
      );
    } catch (e) {
      list.replaceChildren();
      setStatus(status, `The diary could not be read: ${e.message}`);
    }
  }

  // --- Summaries ---------------------------------------------------------
  const summarySource = byId('summary-source');

  let windTicket = 0;
  async function drawWind() {
    const rose = byId('wind-rose');
    const text = byId('wind-text');
    const status = byId('wind-status');
    if (!summarySource.value) return;
    const ticket = ++windTicket;
    let wind;
    try {
      wind = await api(
        `/api/summary/wind?${query({ source: summarySource.value, date: byId('wind-date').value, units: UNITS })}`,
      );
      if (ticket !== windTicket) return;
    } catch (e) {
      if (ticket !== windTicket) return;
      rose.replaceChildren();
      text.textContent = '';
      setStatus(status, `The wind summary could not be read: ${e.message}`);
      return;
    }
    setStatus(status, '');
    const totals = wind.totals || {};
    const largest = Math.max(0, ...COMPASS.map((p) => Number(totals[p]) || 0));
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '-120 -120 240 240');
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-label', 'Wind rose');
    const circle = document.createElementNS(SVG, 'circle');
    circle.setAttribute('r', '100');
    circle.setAttribute('class', 'rose-ring');
    svg.append(circle);
    COMPASS.forEach((point, i) => {
      const angle = (i * Math.PI) / 8;
      const length = largest > 0 ? (100 * (Number(totals[point]) || 0)) / largest : 0;
      const spoke = document.createElementNS(SVG, 'line');
      spoke.setAttribute('x1', '0');
      spoke.setAttribute('y1', '0');
      spoke.setAttribute('x2', (length * Math.sin(angle)).toFixed(2));
      spoke.setAttribute('y2', (-length * Math.cos(angle)).toFixed(2));
      spoke.setAttribute('class', 'rose-spoke');
      spoke.setAttribute('stroke', chartColours().rose);
      const title = document.createElementNS(SVG, 'title');
      title.textContent = `${point}: ${number(Number(totals[point]) || 0)}`;
      spoke.append(title);
      svg.append(spoke);
      if (i % 4 === 0) {
        const label = document.createElementNS(SVG, 'text');
        label.setAttribute('x', (112 * Math.sin(angle)).toFixed(2));
        label.setAttribute('y', (-112 * Math.cos(angle) + 4).toFixed(2));
        label.setAttribute('class', 'rose-label');
        label.setAttribute('text-anchor', 'middle');
        label.textContent = point;
        svg.append(label);
      }
    });
    rose.replaceChildren(svg);
    const speed = wind.unit ? `${number(wind.max)} ${shownUnit(wind.unit)}` : number(wind.max);
    text.textContent =
      wind.max === null || wind.max === undefined
        ? 'No wind readings on this day.'
        : `Max ${speed} at ${wind.max_time || '-'} from ${wind.direction || '-'}`;
  }

  const maxMinHolder = holderOf(byId('maxmin'));
  async function drawMaxMin() {
    const status = byId('maxmin-status');
    if (!summarySource.value) return;
    const ticket = ++maxMinHolder.ticket;
    try {
      const summary = await api(
        `/api/summary/maxmin?${query({
          source: summarySource.value,
          type: byId('maxmin-type').value,
          from: byId('maxmin-from').value,
          to: byId('maxmin-to').value,
          units: UNITS,
        })}`,
      );
      if (ticket !== maxMinHolder.ticket) return;
      const unit = summary.unit ? ` (${shownUnit(summary.unit)})` : '';
      const data = (summary.days || []).map(([day, min, max]) => [
        parseDay(day),
        min === null ? NaN : min,
        max === null ? NaN : max,
      ]);
      const c = chartColours();
      const chart = drawChart(maxMinHolder, data, {
        labels: ['Day', `Min${unit}`, `Max${unit}`],
        colors: [c.min, c.max],
        drawPoints: true,
        xText: (ms) => isoDay(new Date(ms)),
        axes: { x: { valueFormatter: (ms) => isoDay(new Date(ms)) } },
      });
      setStatus(status, chart ? '' : 'No days in this range.');
    } catch (e) {
      if (ticket !== maxMinHolder.ticket) return;
      drawChart(maxMinHolder, [], {});
      setStatus(status, `The max and min summary could not be read: ${e.message}`);
    }
  }

  // Bars from the zero line, two thirds of the gap between days wide.
  function barPlotter(e) {
    const ctx = e.drawingContext;
    const points = e.points;
    const zero = e.dygraph.toDomYCoord(0);
    let gap = Infinity;
    for (let i = 1; i < points.length; ++i) gap = Math.min(gap, points[i].canvasx - points[i - 1].canvasx);
    if (!Number.isFinite(gap)) gap = e.plotArea.w / 31;
    const width = Math.max(1, Math.floor((2 / 3) * gap));
    ctx.fillStyle = e.color;
    for (const p of points) {
      if (!Number.isFinite(p.canvasy)) continue;
      ctx.fillRect(p.canvasx - width / 2, p.canvasy, width, zero - p.canvasy);
    }
  }

  const rainHolder = holderOf(byId('rain'));
  async function drawRain() {
    const status = byId('rain-status');
    const title = byId('rain-title');
    if (!summarySource.value) return;
    const ticket = ++rainHolder.ticket;
    try {
      const rain = await api(
        `/api/summary/rain?${query({ source: summarySource.value, month: byId('rain-month').value, units: UNITS })}`,
      );
      if (ticket !== rainHolder.ticket) return;
      title.textContent = rain.title || '';
      const days = rain.days || [];
      const data = days.map(([day, mm]) => [day, mm === null ? NaN : mm]);
      const chart = drawChart(rainHolder, data, {
        labels: ['Day', rain.unit ? `Rain (${shownUnit(rain.unit)})` : 'Rain'],
        colors: [chartColours().bar],
        plotter: barPlotter,
        includeZero: true,
        dateWindow: [0.5, Math.max(28, days.length) + 0.5],
        xText: (day) => `Day ${day}`,
        axes: { x: { valueFormatter: (day) => `Day ${day}`, axisLabelFormatter: (day) => String(day) } },
      });
      setStatus(status, chart ? '' : 'No rain days in this month.');
    } catch (e) {
      if (ticket !== rainHolder.ticket) return;
      title.textContent = '';
      drawChart(rainHolder, [], {});
      setStatus(status, `The rainfall summary could not be read: ${e.message}`);
    }
  }

  const drawSummaries = () => {
    drawWind();
    drawMaxMin();
    drawRain();
  };

  // --- Alarms ------------------------------------------------------------
  const alarmBanner = byId('alarms');
  const alarmList = byId('alarm-list');
  // Worded as the server words the banner's items.
  const alarmText = (alarm) =>
    `${alarm.source}: ${alarm.text}` + (typeof alarm.value === 'number' ? `: ${String(alarm.value)}` : '');
  const isAlarm = (item, alarm) =>
    item.dataset.rule === String(alarm.rule) && item.dataset.source === alarm.source && item.dataset.text === alarm.text;

  // One raise or clear: the banner lists the alarms on, and hides without one.
  function showAlarm(alarm) {
    if (!alarmBanner || !alarmList || !alarm || typeof alarm.source !== 'string') return;
    for (const item of [...alarmList.children]) if (isAlarm(item, alarm)) item.remove();
    if (alarm.state === 'on') {
      const item = document.createElement('li');
      item.dataset.rule = String(alarm.rule);
      item.dataset.source = alarm.source;
      item.dataset.text = String(alarm.text);
      item.textContent = alarmText(alarm);
      alarmList.append(item);
    }
    alarmBanner.hidden = alarmList.children.length === 0;
  }

  // After a break in the stream, what is on now, since events were missed.
  async function reloadAlarms() {
    if (!alarmList) return;
    try {
      const alarms = await api('/api/alarms');
      alarmList.replaceChildren();
      for (const alarm of alarms) showAlarm(alarm);
      alarmBanner.hidden = alarmList.children.length === 0;
    } catch (e) {
      // The banner stays as it was; the next event corrects it.
    }
  }

  // --- Live updates ------------------------------------------------------
  function listen() {
    if (!window.EventSource) return;
    const events = new EventSource('/api/events');
    let opened = false;
    events.addEventListener('open', () => {
      if (opened) reloadAlarms();
      opened = true;
    });
    events.addEventListener('alarm', (event) => {
      try {
        showAlarm(JSON.parse(event.data));
      } catch (e) {
        // Not an alarm this page knows.
      }
    });
    events.addEventListener('reading', (event) => {
      let reading;
      try {
        reading = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      // The event carries the stored units; the page shows the settings'.
      refreshReading(reading.source);
    });
    events.addEventListener('logged', (event) => {
      let logged;
      try {
        logged = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      const day = String(logged.time || '').slice(0, 10);
      if (day && rangeFrom.value <= day && day <= rangeTo.value) drawGraphs();
    });
  }

  // --- Start -------------------------------------------------------------
  async function start() {
    byId('range-back').addEventListener('click', () => stepRange(-1));
    byId('range-forward').addEventListener('click', () => stepRange(1));
    rangeFrom.addEventListener('change', drawGraphs);
    rangeTo.addEventListener('change', drawGraphs);
    summarySource.addEventListener('change', drawSummaries);
    byId('wind-date').addEventListener('change', drawWind);
    for (const id of ['maxmin-type', 'maxmin-from', 'maxmin-to']) byId(id).addEventListener('change', drawMaxMin);
    byId('rain-month').addEventListener('change', drawRain);

    try {
      const [sources, favouriteList] = await Promise.all([api('/api/sources'), api('/api/favourites')]);
      const chosen = summarySource.value;
      summarySource.replaceChildren(
        ...sources.map((s) => {
          const option = document.createElement('option');
          option.value = String(s.id);
          option.textContent = s.name;
          return option;
        }),
      );
      if (sources.some((s) => String(s.id) === chosen)) summarySource.value = chosen;
      for (const figure of document.querySelectorAll('figure.favourite')) {
        if (!favouriteList.some((f) => String(f.id) === figure.dataset.favourite)) figure.remove();
      }
      for (const favourite of favouriteList) {
        favourites.set(favourite.id, { favourite, holder: holderOf(figureFor(favourite)) });
      }
      const empty = byId('charts').querySelector(':scope > p.empty');
      if (empty) empty.hidden = favouriteList.length > 0;
    } catch (e) {
      setStatus(graphsStatus, `The page could not be filled: ${e.message}`);
    }
    drawGraphs();
    drawSummaries();
    listen();
  }

  start();
})();
