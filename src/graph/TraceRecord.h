#pragma once
// One trace of the history graph: one data type of one source, shifted by a
// whole number of days. The list of traces is numbered from 1; series i-1
// of the chart shows trace i.

#include <QString>
#include <QtGlobal>

namespace nephelon {

struct TraceRecord {
  qint32 TraceColor = 0;
  qint16 SourceID = 0;
  QString SourceName;
  QString sourceDatabase;  // empty: drawn without points
  qint32 dataID = 0;
  qint16 DataType = 0;
  QString DataTypeName;
  bool ShowNotes = false;
  qint16 Offset = 0;
};

}  // namespace nephelon
