#include "export/RssExport.h"

#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "core/PublishedFile.h"
#include "core/TextFileReader.h"

#include <array>
#include <functional>

namespace nephelon {

namespace {

const QString kTitle = QStringLiteral("RSS Data Export Error: ");
constexpr double kKnotsPerKmh = 0.5399568;

struct Placeholder {
  const char* word;
  std::function<QString(const Env&, const Source&, const Reading&)> value;
};

const std::array<Placeholder, 11>& placeholders() {
  static const std::array<Placeholder, 11> table{{
      {"~SourceName~", [](const Env&, const Source& s, const Reading&) { return s.sourceName; }},
      {"~NOW~", [](const Env& e, const Source&,
                   const Reading&) { return formatDateTime(e.clock().now(), u"ddd, dd mmm yyyy HH:nn:ss"); }},
      {"~ReadTime~",
       [](const Env&, const Source&, const Reading& r) { return formatDateTime(r.readDate, u"h:nnam/pm"); }},
      {"~TempOut~", [](const Env&, const Source&, const Reading& r) { return generalNumber(r.temperatureOut); }},
      {"~WindChill~", [](const Env&, const Source&, const Reading& r) { return generalNumber(r.windChill); }},
      {"~Dewpoint~", [](const Env&, const Source&, const Reading& r) { return generalNumber(r.dewpoint); }},
      {"~HumidityOut~", [](const Env&, const Source&, const Reading& r) { return generalNumber(r.humidityOut); }},
      {"~Windspeed~",
       [](const Env&, const Source&, const Reading& r) { return formatFixed(r.windSpeed / kKnotsPerKmh, 1); }},
      {"~WindDirection~", [](const Env&, const Source&, const Reading& r) { return r.windDirection; }},
      {"~Rain24hr~", [](const Env&, const Source&, const Reading& r) { return generalNumber(r.rain24hr); }},
      {"~Barometer~", [](const Env&, const Source&, const Reading& r) { return generalNumber(r.barometer); }},
  }};
  return table;
}

}  // namespace

bool exportRSS(const Env& env, const QString& templatePath, const Source& source, const Reading& latest) {
  if (source.exportFileName.isEmpty()) return false;
  BusyPointer busy(env.ui());

  // The template first: a missing template must leave the last export alone.
  // Its line feeds are copied as they stand: only CR and CR LF end its lines.
  const auto opened = TextFileReader::open(templatePath, LineEnds::CarriageReturn);
  if (!opened) {
    env.reportError(kTitle, opened.error());
    return false;
  }
  TextFileReader& in = *opened.value();
  // Made whole in memory first: the old file is replaced only by a new one
  // that was written to the end.
  QByteArray out;
  while (!in.atEnd()) {
    auto line = in.readLineBytes();
    if (!line) {
      env.reportError(kTitle, line.error());
      return false;
    }
    // Bytes, not text: whatever the template's encoding, it passes through.
    QByteArray bytes = line.value();
    for (const Placeholder& p : placeholders()) {
      const QByteArray word(p.word);
      if (bytes.contains(word)) bytes.replace(word, p.value(env, source, latest).toUtf8());
    }
    out += bytes;
    out += "\r\n";
  }
  if (const Status written = replacePublishedFile(source.exportFileName, out); !written) {
    env.reportError(kTitle, written.error());
    return false;
  }
  return true;
}

}  // namespace nephelon
