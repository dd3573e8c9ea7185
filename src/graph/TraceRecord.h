#pragma once
// One trace of the history graph: one data type of one source, shifted by a
// whole number of days. The list of traces is numbered from 1; series i-1
// of the chart shows trace i.

#include <QString>
#include <QtGlobal>

namespace nephelon {

struct TraceRecord {
  qint32 colour = 0;
  qint16 sourceID = 0;
  QString sourceName;
  QString sourceDatabase;  // empty: drawn without points
  qint32 dataID = 0;
  qint16 dataType = 0;
  QString dataTypeName;
  bool showNotes = false;
  qint16 offset = 0;
};

}  // namespace nephelon
