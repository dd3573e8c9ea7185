#pragma once
// The texts the importers show and report under.

#include <QString>

namespace nephelon {

inline QString importErrorTitle() { return QStringLiteral("Update Database Error: "); }
inline QString importMessageTitle() { return QStringLiteral("Data Import"); }
inline QString importedMessage(int count) { return QString::number(count) + QStringLiteral(" records imported"); }

}  // namespace nephelon
