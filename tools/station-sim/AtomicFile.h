#pragma once
// Replaces a file's whole content so that a reader sees either the old file
// or the new one, never a part: the bytes go to a temporary file in the same
// folder, are flushed, and the temporary file is renamed over the target.

#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace nephelon::sim {

class AtomicFile {
 public:
  [[nodiscard]] static Status write(const QString& path, const QByteArray& bytes);
};

}  // namespace nephelon::sim
