#include "core/TextFileReader.h"

#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nephelon {
namespace {

using testing::TestEnv;

struct Lines {
  QList<QByteArray> lines;
  bool lastEnded = false;
  QString error;  // the first error, when reading stopped at one
};

Lines readAll(const QString& path, LineEnds ends) {
  Lines out;
  auto opened = TextFileReader::open(path, ends);
  if (!opened) {
    out.error = opened.error();
    return out;
  }
  TextFileReader& reader = *opened.value();
  while (!reader.atEnd()) {
    auto line = reader.readLineBytes();
    if (!line) {
      out.error = line.error();
      return out;
    }
    out.lines.append(line.value());
    out.lastEnded = reader.lineEnded();
  }
  return out;
}

// The reader reads in chunks of 64 KiB; this puts a line end on the seam.
const qsizetype kChunk = 64 * 1024;

TEST(TextFileReader, LineEnds) {
  const QByteArray beforeSeam(kChunk - 1, 'x');
  struct Case {
    const char* name;
    QByteArray content;
    LineEnds ends;
    QList<QByteArray> lines;
    bool lastEnded;
  };
  const Case cases[] = {
      {"LF alone", "a\nb\n", LineEnds::Any, {"a", "b"}, true},
      {"CR alone", "a\rb\r", LineEnds::Any, {"a", "b"}, true},
      {"CR LF is one end", "a\r\n\r\nb\r\n", LineEnds::Any, {"a", "", "b"}, true},
      {"LF CR is two ends", "a\n\rb", LineEnds::Any, {"a", "", "b"}, false},
      {"mixed, last without end", "a\rb\r\nc\nd", LineEnds::Any, {"a", "b", "c", "d"}, false},
      {"CR LF across the seam", beforeSeam + "\r\nnext\n", LineEnds::Any, {beforeSeam, "next"}, true},
      {"LF on the seam", beforeSeam + "y\nnext", LineEnds::Any, {beforeSeam + "y", "next"}, false},
      {"file ends in CR on the seam", beforeSeam + "\r", LineEnds::Any, {beforeSeam}, true},
      {"LF kept inside a line", "a\nb\rc\r\nd\n", LineEnds::CarriageReturn, {"a\nb", "c", "d\n"}, false},
      {"CR LF across the seam, LF kept",
       beforeSeam + "\r\nn\ne",
       LineEnds::CarriageReturn,
       {beforeSeam, "n\ne"},
       false},
  };
  TestEnv t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lines got = readAll(t.writeFile(QStringLiteral("lines.txt"), c.content), c.ends);
    EXPECT_TRUE(got.error.isEmpty()) << got.error.toStdString();
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_EQ(got.lastEnded, c.lastEnded);
  }
}

TEST(TextFileReader, BytesReadFollowsTheLinesAcrossChunks) {
  // Lines of 1000 bytes with CR LF: the reading is always at a line's end,
  // also where a chunk boundary cuts a line or its CR LF.
  QByteArray content;
  for (int i = 0; i < 200; ++i) content += QByteArray(998, 'a' + i % 26) + "\r\n";
  TestEnv t;
  auto opened = TextFileReader::open(t.writeFile(QStringLiteral("progress.txt"), content));
  ASSERT_TRUE(opened);
  TextFileReader& reader = *opened.value();
  EXPECT_EQ(reader.size(), content.size());
  EXPECT_EQ(reader.bytesRead(), 0);
  qint64 lines = 0;
  while (!reader.atEnd()) {
    ASSERT_TRUE(reader.readLineBytes());
    ++lines;
    // A CR whose LF lies in the next chunk counts that LF with the next line.
    const qint64 bytes = reader.bytesRead();
    EXPECT_TRUE(bytes == lines * 1000 || bytes == lines * 1000 - 1) << lines << " " << bytes;
  }
  EXPECT_EQ(lines, 200);
  EXPECT_EQ(reader.bytesRead(), content.size());
}

TEST(TextFileReader, ALineLongerThanTheLimitIsAnErrorNamingTheFile) {
  TestEnv t;
  const qsizetype max = TextFileReader::kMaxLineBytes;
  const QString path = t.writeFile(QStringLiteral("long.txt"),
                                   "first\r\n" + QByteArray(max, 'a') + "\r\n" + QByteArray(max + 1, 'b') + "\nlast\n");
  for (const LineEnds ends : {LineEnds::Any, LineEnds::CarriageReturn}) {
    auto reader = TextFileReader::open(path, ends).value();
    ASSERT_TRUE(reader->readLineBytes());
    const auto atLimit = reader->readLineBytes();
    ASSERT_TRUE(atLimit) << atLimit.error().toStdString();
    EXPECT_EQ(atLimit.value().size(), max);
    const auto over = reader->readLineBytes();
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), QStringLiteral("Line 3 is longer than 1048576 bytes: ") + path);
    // The reader stays failed rather than reading on inside the long line.
    EXPECT_FALSE(reader->atEnd());
    EXPECT_FALSE(reader->readLineBytes());
  }
}

TEST(TextFileReader, AHugeFileOfOneLineStopsAtTheLimit) {
  // Sparse: 256 MiB of zero bytes that take no disk. Read whole, it would
  // take as much memory.
  TestEnv t;
  const QString path = t.path(QStringLiteral("huge.bin"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(qint64{256} * 1024 * 1024));
  file.close();
  const Lines got = readAll(path, LineEnds::Any);
  EXPECT_TRUE(got.lines.isEmpty());
  EXPECT_EQ(got.error, QStringLiteral("Line 1 is longer than 1048576 bytes: ") + path);
}

TEST(TextFileReader, OnlyRegularFilesAreOpened) {
  TestEnv t;
  const QString fifo = t.path(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // A FIFO without a writer would block the open; /dev/zero never ends.
  for (const QString& path : {fifo, QStringLiteral("/dev/zero"), t.dir.path()}) {
    SCOPED_TRACE(path.toStdString());
    const auto opened = TextFileReader::open(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), QStringLiteral("Not a regular file: ") + path);
  }
  const QString absent = t.path(QStringLiteral("absent"));
  EXPECT_EQ(TextFileReader::open(absent).error(), QStringLiteral("No such file or directory: ") + absent);
}

}  // namespace
}  // namespace nephelon
