#pragma once
// Replaces a published file (the RSS file, a graph picture: something a web
// server may read at any moment) with new bytes, whole or not at all.
//
// The bytes go into a new file beside it, which is renamed over it, so a
// reader sees either the old file or the new one. Where the folder refuses a
// new file but the file itself may be written (a web folder where only that
// file is the user's), the file is rewritten in place: the room for the new
// bytes is reserved before a byte changes, and a write that fails even so
// puts the old bytes back. Every write, the flush and the sync are checked;
// on a full disk, or any other failure, the old file stays byte for byte.
//
// The error's text ends with the file's path ("No space left on device:
// /srv/web/wgraph0.gif"). Its kind is NotFound when the file can neither be
// made nor opened there (a missing folder, a folder that refuses new files
// and holds no file to rewrite, a folder of the file's name), Io when
// writing failed.

#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace nephelon {

[[nodiscard]] Status replacePublishedFile(const QString& path, const QByteArray& bytes);

}  // namespace nephelon
