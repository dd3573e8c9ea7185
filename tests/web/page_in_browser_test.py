#!/usr/bin/env python3
"""The web page in headless Chromium, served by the real `nephelon web` on
loopback over a demo database (scripts/demo-setup): the current values as
the station file says them in the settings' units, the favourite's lines
drawn, a rewrite of the file shown without a reload, a source's name shown
as text, a phone's width without sideways scrolling, and a console without
errors.

    page_in_browser_test.py SOURCE_DIR BUILD_DIR

Exits 77 (skipped) when Chromium is missing.
"""
import atexit
import datetime as dt
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SOURCE_DIR, BUILD_DIR = (os.path.abspath(p) for p in sys.argv[1:3])
# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
import devtools  # noqa: E402

SKIPPED = 77
EVIL_NAME = "<img src=x onerror=alert(1)>"


def station_file(temperature_out):
    """A whole sectioned current-data file of now, with this outdoor
    temperature: the station's layout, whose values the reader takes by
    column from the last line of each section."""
    now = dt.datetime.now()
    month = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()[now.month - 1]
    sections = [
        ("[time]", [f'date = "{now:%d.%m.%Y}"', f'clock = "{now:%H:%M}"', f"unix = {int(now.timestamp())}",
                    f'last_actualisation_readable         = {month} {now:%d %H:%M:%S %Y}"']),
        ("[weather_picture]", ['name = "cloudy"', "number = 1"]),
        ("[weather_tendency]", ['name = "falling"', 'arrow = "down"', "number = 2"]),
        ("[indoor_temperature]", ['deg_C =  21.4"']),
        ("[outdoor_temperature]", [f'deg_C =  {temperature_out:.1f}"']),
        ("[indoor_humidity]", ['percent =  45"']),
        ("[outdoor_humidity]", ['percent =  80"']),
        ("[dewpoint]", ['deg_C =  6.7"']),
        ("[windchill]", ['deg_C =  10.0"']),
        ("[wind_speed]", ["m/s = 2.1", "km/h = 7.4", "mph = 4.6", 'knots =4.0"']),
        ("[wind_direction]", ["deg = 180", 'name =  S"']),
        ("[rain_total]", ['mm =  100"']),
        ("[rain_24h]", ['mm =  0.0"']),
        ("[rain_1h]", ['mm =  0.0"']),
        ("[pressure_relative]", ['hpa =  1010.0"']),
        ("[storm_alarm]", ['name = "none"', "number = 0"]),
    ]
    return "".join(header + "\r\n" + "".join(line + "\r\n" for line in lines) for header, lines in sections)


def write_whole(path, text):
    """Replaces path at once, as the station's software does."""
    part = path + ".part"
    with open(part, "w", newline="") as out:
        out.write(text)
    os.replace(part, path)


# The text of a source's value cells, by data type name.
VALUES_OF = """((name) => {
  const article = [...document.querySelectorAll('article.source')]
      .find((a) => a.querySelector('.source-name').textContent === name);
  if (!article) return null;
  return Object.fromEntries([...article.querySelectorAll('dd[data-key]')]
      .map((dd) => [dd.dataset.key, dd.textContent]));
})"""

# Per favourite figure: how many pixels of each trace's colour its canvases
# hold (dygraphs draws on canvas alone).
TRACE_PIXELS = """(async () => {
  const favourites = await (await fetch('/api/favourites')).json();
  const near = (data, i, [r, g, b]) =>
      data[i + 3] > 200 && Math.abs(data[i] - r) < 40 && Math.abs(data[i + 1] - g) < 40 && Math.abs(data[i + 2] - b) < 40;
  return favourites.map((f) => {
    const figure = document.querySelector(`figure.favourite[data-favourite="${f.id}"]`);
    const canvases = figure ? [...figure.querySelectorAll('canvas')] : [];
    const counts = f.traces.map((t) => {
      const rgb = [1, 3, 5].map((k) => parseInt(t.colour.slice(k, k + 2), 16));
      let n = 0;
      for (const canvas of canvases) {
        if (canvas.width === 0 || canvas.height === 0) continue;
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 0; i < data.length; i += 4) if (near(data, i, rgb)) ++n;
      }
      return n;
    });
    return { name: f.name, canvases: canvases.length, counts };
  });
})()"""


# The first favourite's legend, with the pointer on its chart, beside what
# the API gives in the settings' units for the time it names.
LEGEND_AND_SERIES = """(async () => {
  const figure = document.querySelector('figure.favourite');
  const time = figure.querySelector('.legend .legend-time');
  if (!time) return null;
  const items = [...figure.querySelectorAll('.legend .legend-item')].map((e) => e.textContent);
  const favourites = await (await fetch('/api/favourites')).json();
  const favourite = favourites.find((f) => String(f.id) === figure.dataset.favourite);
  const range = { from: document.getElementById('range-from').value, to: document.getElementById('range-to').value };
  const pad = (n) => String(n).padStart(2, '0');
  const months = 'Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec'.split(' ');
  const shown = (d) => `${pad(d.getDate())}-${months[d.getMonth()]} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
  const expected = [];
  for (const t of favourite.traces) {
    const params = new URLSearchParams({ source: t.source, type: t.type, ...range, units: 'settings' });
    const series = await (await fetch(`/api/series?${params}`)).json();
    const point = series.points.find(([when]) => shown(new Date(when)) === time.textContent);
    if (point && point[1] !== null) {
      expected.push(`${t.source_name}: ${t.type} (${series.unit}): ${Math.round(point[1] * 1000) / 1000}`);
    }
  }
  return { time: time.textContent, items, expected };
})()"""

# Where the middle of the first favourite's chart is in the viewport.
CHART_MIDDLE = """(() => {
  const chart = document.querySelector('figure.favourite .chart');
  chart.scrollIntoView({ block: 'center' });
  const r = chart.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
})()"""


class PageInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="nephelon-web-browser-")
        cls.addClassCleanup(shutil.rmtree, cls.work, True)
        atexit.register(shutil.rmtree, cls.work, True)
        env = dict(os.environ, HOME=cls.work, TZ="UTC", LC_ALL="C.UTF-8", NEPHELON_BUILD_DIR=BUILD_DIR)
        for name in ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            env[name] = os.path.join(cls.work, name.lower())
            os.makedirs(env[name], mode=0o700)
        cls.env = env
        nephelon = os.path.join(BUILD_DIR, "src", "nephelon")
        demo = os.path.join(cls.work, "demo")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "demo-setup"), demo], env=env, check=True,
                       stdout=subprocess.DEVNULL, timeout=240)
        cls.config = os.path.join(demo, "Nephelon.conf")
        with open(cls.config, "a") as out:
            out.write("\n[Units]\nTemperature=F\nWind=km/h\n")
        cls.current = os.path.join(demo, "currdat.lst")
        write_whole(cls.current, station_file(10.0))
        evil = os.path.join(demo, "evil.lst")
        write_whole(evil, station_file(10.0))
        subprocess.run([nephelon, "source", "add", "--config", cls.config, "--name", EVIL_NAME, "--file", evil,
                        "--type", "0", "--database", os.path.join(demo, "weather.db")],
                       env=env, check=True, stdout=subprocess.DEVNULL, timeout=60)

        cls.server_errors = os.path.join(cls.work, "web.err")
        with open(cls.server_errors, "w") as errors:
            cls.server = subprocess.Popen([nephelon, "web", "--config", cls.config, "--port", "0"], env=env,
                                          stdout=subprocess.PIPE, stderr=errors, text=True, start_new_session=True)
        cls.addClassCleanup(cls.stop_server)
        atexit.register(cls.stop_server)
        cls.url = cls.read_address()
        cls.browser = devtools.Browser(env=env)
        cls.addClassCleanup(cls.browser.close)
        atexit.register(cls.browser.close)
        cls.pages = []

    @classmethod
    def read_address(cls):
        """The address `nephelon web` prints once it serves."""
        found = []
        def read():
            for line in cls.server.stdout:
                if "the web page is at " in line and not found:
                    found.append(line.split("the web page is at ", 1)[1].split(",", 1)[0].strip())
        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        deadline = time.monotonic() + 30
        while not found and time.monotonic() < deadline and cls.server.poll() is None:
            time.sleep(0.05)
        if not found:
            with open(cls.server_errors) as errors:
                raise RuntimeError("nephelon web printed no address: " + errors.read())
        return found[0]

    @classmethod
    def stop_server(cls):
        if cls.server.poll() is None:
            os.killpg(cls.server.pid, signal.SIGTERM)
            try:
                cls.server.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(cls.server.pid, signal.SIGKILL)
                cls.server.wait()

    def open_page(self, **size):
        page = self.browser.new_page(**size)
        self.pages.append(page)
        # Each tab keeps an event stream open, and Chromium opens six
        # connections to one server at most.
        self.addCleanup(page.close)
        page.navigate(self.url)
        return page

    def wait_for_lines(self, page):
        """The favourites' trace pixel counts once every trace has drawn."""
        return page.wait_for(f"{TRACE_PIXELS}.then((f) => f.length > 0 && "
                             "f.every((x) => x.counts.every((n) => n > 20)) ? f : null)", timeout=30)

    def test_1_current_values_in_the_settings_units(self):
        page = self.open_page()
        values = page.evaluate(f"{VALUES_OF}('Demo Hill')")
        self.assertIsNotNone(values, "no article for Demo Hill")
        for key, shown in [("Temperature Out", "50 °F"), ("Temperature In", "70.5 °F"), ("Dewpoint", "44.1 °F"),
                           ("Humidity Out", "80 %"), ("Windspeed", "7.4 km/h"), ("Barometer", "1010 hPa"),
                           ("Rain Total", "100 mm"), ("Wind Direction", "S")]:
            with self.subTest(key=key):
                self.assertEqual(values.get(key), shown)
        # Once the script has run over it, the same values stand, and the
        # day's wind summary is in the same units.
        page.wait_for("document.querySelectorAll('figure.favourite canvas').length > 0")
        self.assertEqual(page.evaluate(f"{VALUES_OF}('Demo Hill')"), values)
        shown = page.wait_for("document.getElementById('wind-text').textContent")
        wind = page.evaluate("fetch(`/api/summary/wind?source=${document.getElementById('summary-source').value}"
                             "&date=${document.getElementById('wind-date').value}&units=settings`)"
                             ".then((r) => r.json())")
        self.assertEqual(wind["unit"], "km/h")
        if wind["max"] is None:  # just after midnight
            self.assertEqual(shown, "No wind readings on this day.")
        else:
            self.assertEqual(shown,
                             f"Max {round(wind['max'], 3):g} km/h at {wind['max_time']} from {wind['direction']}")

    def test_2_each_favourite_draws_its_lines_in_the_settings_units(self):
        page = self.open_page()
        favourites = self.wait_for_lines(page)
        self.assertEqual([f["name"] for f in favourites], ["Demo Hill temperatures"])
        self.assertEqual(len(favourites[0]["counts"]), 2)
        middle = page.evaluate(CHART_MIDDLE)
        page.hover(middle["x"], middle["y"])
        legend = page.wait_for(LEGEND_AND_SERIES)
        self.assertEqual(len(legend["expected"]), 2, legend)
        self.assertTrue(all("(°F)" in e for e in legend["expected"]), legend)
        self.assertEqual(legend["items"], legend["expected"])

    def test_3_a_rewritten_file_shows_without_a_reload(self):
        page = self.open_page()
        page.wait_for("document.querySelectorAll('figure.favourite canvas').length > 0")
        page.evaluate("window.notReloaded = true")
        # The watch notes a file's time in milliseconds and its size.
        time.sleep(0.05)
        try:
            write_whole(self.current, station_file(12.5))
            written = time.monotonic()
            page.wait_for(f"{VALUES_OF}('Demo Hill')['Temperature Out'] === '54.5 °F'", timeout=2.0, interval=0.05)
            self.assertLess(time.monotonic() - written, 2.0)
            self.assertTrue(page.evaluate("window.notReloaded === true"))
        finally:
            write_whole(self.current, station_file(10.0))

    def test_4_a_source_name_shows_as_text(self):
        page = self.open_page()
        page.wait_for("document.querySelectorAll('figure.favourite canvas').length > 0")
        names = page.evaluate("[...document.querySelectorAll('.source-name')].map((e) => e.textContent)")
        self.assertIn(EVIL_NAME, names)
        options = page.evaluate("[...document.querySelectorAll('#summary-source option')].map((e) => e.textContent)")
        self.assertIn(EVIL_NAME, options)
        self.assertEqual(page.evaluate("[...document.images].filter((i) => i.getAttribute('src') === 'x').length"), 0)
        self.assertEqual(page.dialogs, [])

    def test_5_a_phone_scrolls_only_down(self):
        page = self.open_page(width=390, height=844, mobile=True)
        self.wait_for_lines(page)
        page.wait_for("document.querySelector('#wind-rose svg') !== null")
        widths = page.evaluate("({inner: innerWidth, client: document.documentElement.clientWidth,"
                               " scroll: document.documentElement.scrollWidth})")
        self.assertEqual(widths["inner"], 390, widths)
        self.assertLessEqual(widths["scroll"], widths["inner"], widths)

    def test_6_the_console_has_no_errors(self):
        page = self.open_page()
        self.wait_for_lines(page)
        # The rainfall has bars, or says that the month has no rain days yet.
        page.wait_for("document.querySelector('#wind-rose svg') !== null && "
                      "(document.querySelector('#rain-chart canvas') !== null || "
                      "!document.getElementById('rain-status').hidden)")
        self.browser.pump(0.5)
        errors = [text for p in self.pages for text in p.console]
        self.assertEqual(errors, [])


if __name__ == "__main__":
    # A time-out's SIGTERM stops the run (unittest would go on after a
    # SystemExit); the atexit handlers end the server and the browser.
    def stop(*_):
        raise KeyboardInterrupt("SIGTERM")
    signal.signal(signal.SIGTERM, stop)
    if devtools.find_chromium() is None:
        print("skipped: chromium is not installed (scripts/setup installs it)")
        sys.exit(SKIPPED)
    sys.exit(0 if unittest.main(argv=sys.argv[:1] + sys.argv[3:], exit=False).result.wasSuccessful() else 1)
