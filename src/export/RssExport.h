#pragma once
// Publishes a source's latest reading for a web site: the user's template is
// copied line by line into the source's export file with the eleven
// placeholders replaced, in this order, on each line:
//
//   ~SourceName~  ~NOW~ ("ddd, dd mmm yyyy HH:nn:ss", read per line)
//   ~ReadTime~ ("h:nnam/pm")  ~TempOut~  ~WindChill~  ~Dewpoint~
//   ~HumidityOut~  ~Windspeed~ (km/h, "#0.0")  ~WindDirection~  ~Rain24hr~
//   ~Barometer~
//
// Later replacements see the text of earlier ones. Every other byte of the
// template reaches the export unchanged; each line is ended with CR LF.
//
// The export file is replaced only by a whole new one (core/PublishedFile.h):
// written beside it and renamed over it, or, where the folder refuses the
// new file but the export file itself may be written (a web folder where
// only that file is the user's), rewritten in place. A failed export (a
// template that cannot be read, a full disk) leaves the previous one byte
// for byte, so a web server never serves half a file.

#include "core/Env.h"
#include "core/Reading.h"
#include "sources/Source.h"

#include <QString>

namespace nephelon {

// Publishes latest, the reading of source. False without a word when the
// source has no export file; false after
// reporting "RSS Data Export Error: " when the template cannot be read or
// the export cannot be written; true when the whole template was written.
[[nodiscard]] bool exportRSS(const Env& env, const QString& templatePath, const Source& source, const Reading& latest);

}  // namespace nephelon
