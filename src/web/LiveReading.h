#pragma once
// One enabled source's current reading as the web page shows it: read from
// its current-data file now, with whether that file is stale. Plain data,
// safe to copy between threads.

#include "core/Reading.h"

#include <QString>
#include <QtGlobal>

namespace nephelon {

struct LiveReading {
  qint32 sourceID = 0;
  QString name;
  qint16 type = 0;  // the source's data type code, as `nephelon source list` gives it
  // Whether the file could be read; when not, reading is empty and error says why.
  bool read = false;
  QString error;
  bool stale = false;
  Reading reading;
};

}  // namespace nephelon
