/*
 * Creates new weather databases and keeps the column spellings and the date-time text form that go
 * with their tables. For a file, the tables are built in a temporary file beside the target, which
 * is synced and then moved into place without replacing anything, so a failure before the move
 * leaves the target name unused. For a PostgreSQL name, the tables are made in one transaction
 * inside a database that already exists. The order of columns in History, the date checks and the
 * name lists further down depend on each other and have to change together.
 */
#include "db/Schema.h"

#include "db/Database.h"
#include "db/HistoryDays.h"

#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace nephelon {

namespace {

// ISO text in a date-time column, seconds included.
constexpr auto kIsoCheck = "GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'";

// The date check fixes the width and the zero padding, so comparing the texts also compares the
// times: '2024-02-09 23:00:00' sorts before '2024-02-10 01:00:00', and an index on the column
// serves ranges of dates. The unique index treats NULLs as distinct, so rows without a SourceID or
// DateRead are not held to one per minute. The column order of History is repeated in
// historyColumnName, and each column name in spelledColumnName.
QStringList tableStatements() {
  const QString iso = QString::fromLatin1(kIsoCheck);
  return {
      QStringLiteral("CREATE TABLE History ("
                     " Pressure REAL, InTemperature REAL, InHumidity REAL, OutTemperature REAL,"
                     " OutHumidity REAL, Dewpoint REAL, Windchill REAL, WindSpeed REAL,"
                     " WindDir TEXT COLLATE NOCASE, RainTotal REAL, TimeText TEXT, DateText TEXT,"
                     " DateRead TEXT CHECK (DateRead IS NULL OR DateRead %1),"
                     " Rain1Hr REAL, Rain24Hr REAL, BarTrend INTEGER, Stability INTEGER, Storm INTEGER,"
                     " SourceID INTEGER)")
          .arg(iso),
      // Unique: no writer, of this program or another, can store a minute twice.
      QStringLiteral("CREATE UNIQUE INDEX HistoryBySourceAndDate ON History (SourceID, DateRead)"),
      QStringLiteral("CREATE INDEX HistoryBySourceAndTexts ON History (SourceID, DateText, TimeText)"),
      QStringLiteral("CREATE TABLE Sources ("
                     " SourceID INTEGER NOT NULL PRIMARY KEY, SourceName TEXT COLLATE NOCASE,"
                     " SourceType INTEGER, SourceFileName TEXT COLLATE NOCASE,"
                     " SourceDatabase TEXT COLLATE NOCASE, DataID INTEGER,"
                     " ImportFilename TEXT COLLATE NOCASE, ExportFilename TEXT COLLATE NOCASE,"
                     " LogMultiple INTEGER, Enabled INTEGER NOT NULL DEFAULT 1)"),
      QStringLiteral("CREATE TABLE Favorites ("
                     " FavID INTEGER PRIMARY KEY AUTOINCREMENT, FavName TEXT COLLATE NOCASE,"
                     " DayOnly INTEGER NOT NULL DEFAULT 0, DateRange INTEGER,"
                     " Export INTEGER NOT NULL DEFAULT 0)"),
      QStringLiteral("CREATE TABLE Traces ("
                     " TraceID INTEGER, FavID INTEGER, SourceID INTEGER, TraceColor INTEGER,"
                     " DataType INTEGER, Offset INTEGER, ShowNotes INTEGER NOT NULL DEFAULT 0)"),
      QStringLiteral("CREATE INDEX TracesByFavourite ON Traces (FavID, TraceID)"),
      QStringLiteral("CREATE TABLE DayDiary ("
                     " DiaryDate TEXT CHECK (DiaryDate IS NULL OR DiaryDate %1),"
                     " Details TEXT COLLATE NOCASE, Rain INTEGER, Storm INTEGER, Hail INTEGER,"
                     " Frost INTEGER)")
          .arg(iso),
      QStringLiteral("CREATE INDEX DayDiaryByDate ON DayDiary (DiaryDate)"),
  };
}

// The same tables on PostgreSQL. Numbers are double precision, integers
// and yes/no integer as on SQLite, so every statement reads and writes them
// alike; texts compared without regard to case take an ICU collation that
// ignores case (as NOCASE does on SQLite), the others and the date-time
// texts compare byte by byte ("C"), as on SQLite.
QStringList postgresTableStatements() {
  // The same shape as the GLOB pattern, but anchored at both ends because a regular expression
  // otherwise matches anywhere in the text. The checks need no IS NULL branch: a NULL DateRead
  // makes the condition NULL, and a CHECK fails only on false.
  const QString iso = QStringLiteral("~ '^[0-9]{4}-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$'");
  // The collation comes first because the tables name it. The offset column is quoted since OFFSET
  // is a reserved word here, and written in lower case to match what PostgreSQL makes of unquoted
  // names. The identity column is BY DEFAULT, so a row may still bring its own FavID.
  return {
      QStringLiteral("CREATE COLLATION IF NOT EXISTS nocase (provider = icu, locale = 'und-u-ks-level2',"
                     " deterministic = false)"),
      QStringLiteral("CREATE TABLE History ("
                     " Pressure double precision, InTemperature double precision, InHumidity double precision,"
                     " OutTemperature double precision, OutHumidity double precision, Dewpoint double precision,"
                     " Windchill double precision, WindSpeed double precision, WindDir text COLLATE nocase,"
                     " RainTotal double precision, TimeText text COLLATE \"C\", DateText text COLLATE \"C\","
                     " DateRead text COLLATE \"C\" CHECK (DateRead %1),"
                     " Rain1Hr double precision, Rain24Hr double precision, BarTrend integer, Stability integer,"
                     " Storm integer, SourceID integer)")
          .arg(iso),
      QStringLiteral("CREATE UNIQUE INDEX HistoryBySourceAndDate ON History (SourceID, DateRead)"),
      QStringLiteral("CREATE INDEX HistoryBySourceAndTexts ON History (SourceID, DateText, TimeText)"),
      QStringLiteral("CREATE TABLE Sources ("
                     " SourceID integer NOT NULL PRIMARY KEY, SourceName text COLLATE nocase,"
                     " SourceType integer, SourceFileName text COLLATE nocase,"
                     " SourceDatabase text COLLATE nocase, DataID integer,"
                     " ImportFilename text COLLATE nocase, ExportFilename text COLLATE nocase,"
                     " LogMultiple integer, Enabled integer NOT NULL DEFAULT 1)"),
      QStringLiteral("CREATE TABLE Favorites ("
                     " FavID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, FavName text COLLATE nocase,"
                     " DayOnly integer NOT NULL DEFAULT 0, DateRange integer,"
                     " Export integer NOT NULL DEFAULT 0)"),
      QStringLiteral("CREATE TABLE Traces ("
                     " TraceID integer, FavID integer, SourceID integer, TraceColor integer,"
                     " DataType integer, \"offset\" integer, ShowNotes integer NOT NULL DEFAULT 0)"),
      QStringLiteral("CREATE INDEX TracesByFavourite ON Traces (FavID, TraceID)"),
      QStringLiteral("CREATE TABLE DayDiary ("
                     " DiaryDate text COLLATE \"C\" CHECK (DiaryDate %1),"
                     " Details text COLLATE nocase, Rain integer, Storm integer, Hail integer, Frost integer)")
          .arg(iso),
      QStringLiteral("CREATE INDEX DayDiaryByDate ON DayDiary (DiaryDate)"),
  };
}

// In an existing, empty PostgreSQL database: all the tables in one
// transaction, so a failure leaves none of them.
Status createPostgresDatabase(const QString& name) {
  auto db = Database::open(name);
  if (!db) return db.failure();
  const auto failed = [&](const QString& why) { return Error(ErrorKind::Database, databaseFailure(why, name)); };
  // Opened before the search for existing tables, so that the search and the creation belong to
  // the same transaction.
  Transaction tx = db.value().transaction();
  if (!tx.ok()) return failed(tx.error());
  // The names are in lower case because PostgreSQL folds unquoted names, so History is stored as
  // history. Only the current schema is searched, and pg_class also lists views, indexes and
  // sequences, so one of those with such a name stops the creation as well.
  auto there = db.value().query(
      QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = current_schema()::regnamespace AND relname IN"
                     " ('history', 'sources', 'favorites', 'traces', 'daydiary', 'historydays', 'historydaysstale')"));
  if (!there) return failed(there.error());
  // count(*) without GROUP BY gives exactly one row, so the field can be read without testing
  // atEnd.
  auto n = there.value().integer(0);
  if (!n) return failed(n.error());
  if (n.value() > 0) {
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("The database %1 already holds weather tables.").arg(shownDatabaseName(name)));
  }
  // These statements are already in PostgreSQL's own dialect, hence executeNative.
  for (const QString& statement : postgresTableStatements() + historyDaysSchema(Engine::PostgreSQL)) {
    if (auto s = db.value().executeNative(statement); !s) return failed(s.error());
  }
  if (auto s = tx.commit(); !s) return failed(s.error());
  return success();
}

// Takes the error number as an argument, so a caller can save errno before another call overwrites
// it.
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Removes the temporary database and its journals unless it was moved into
// place.
class TemporaryDatabase {
 public:
  explicit TemporaryDatabase(QString path) : path_(std::move(path)) {}
  ~TemporaryDatabase() {
    // The suffixes are those SQLite adds for its journal, write-ahead log and shared memory files.
    // After a successful move nothing is left under path_, and the removals simply find no file;
    // the moved database has another name and is not touched.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      QFile::remove(path_ + QString::fromLatin1(suffix));
    }
  }
  // Not copyable, since a copy would delete the files as soon as it went out of scope, while the
  // other object still needed them.
  TemporaryDatabase(const TemporaryDatabase&) = delete;
  TemporaryDatabase& operator=(const TemporaryDatabase&) = delete;
  [[nodiscard]] const QString& path() const { return path_; }

 private:
  QString path_;
};

// A new empty file beside target, created with O_EXCL and the usual mode
// (0666 less the umask), so the database gets the permissions of any file
// the user makes.
Result<QString> makeTemporaryFile(const QFileInfo& target) {
  // A name already in use leads to another random one; the bound keeps a folder where every try
  // collides from looping forever.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The file lies in the target's own folder, so the later rename stays within one file system.
    // For weather.db and the random value 0x1a2b the name is .weather.db.00001a2b.tmp: hidden by
    // the leading dot and padded to eight hexadecimal digits.
    const QString candidate =
        target.absolutePath() + QStringLiteral("/.") + target.fileName() +
        QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // O_EXCL makes the test for existence and the creation one step, so a file made by another
    // process at the same moment is never taken over. Only the empty file is wanted, so the
    // descriptor is closed at once; SQLite treats an empty file as a new database.
    const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Only a collision is worth another name. A missing permission or a full disk would fail the
    // same way each time, so it is reported at once.
    if (errno != EEXIST) {
      return Error(ErrorKind::Io,
                   QStringLiteral("Cannot create a file in '%1': %2").arg(target.absolutePath(), systemError(errno)));
    }
  }
  return Error(ErrorKind::Io, QStringLiteral("Cannot create a temporary file in '%1'.").arg(target.absolutePath()));
}

// Flushes a file or, with O_DIRECTORY in flags, a folder's entries to disk. A descriptor opened
// for reading is enough for fsync, and a folder cannot be opened for writing.
Status syncPath(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
  if (fd < 0) return Error(ErrorKind::Io, systemError(errno) + QStringLiteral(" (") + path + u')');
  const bool ok = ::fsync(fd) == 0;
  // Saved before close, which may set errno itself and hide why fsync failed.
  const int error = errno;
  ::close(fd);
  if (!ok) return Error(ErrorKind::Io, systemError(error) + QStringLiteral(" (") + path + u')');
  return success();
}

// The connection is local, so it is closed when this returns and the caller can sync and move a
// file that SQLite no longer has open.
Status buildTables(const QString& path) {
  auto db = Database::open(path);
  if (!db) return db.failure();
  {
    // The inner block ends the transaction before the journal mode is set, because SQLite cannot
    // switch into or out of write-ahead logging inside one. All the tables are committed together.
    Transaction tx = db.value().transaction();
    if (!tx.ok()) return tx.failure();
    for (const QString& statement : tableStatements() + historyDaysSchema()) {
      if (auto r = db.value().execute(statement); !r) return r.failure();
    }
    if (auto s = tx.commit(); !s) return s;
  }
  // The rollback journal is SQLite's default; said here so the file's mode
  // is ours whatever the library was built with (see Schema.h).
  auto mode = db.value().query(QStringLiteral("PRAGMA journal_mode=DELETE"));
  if (!mode) return mode.failure();
  auto name = mode.value().text(0);
  if (!name || name.value().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
    return Error(ErrorKind::Database,
                 QStringLiteral("The database cannot use a rollback journal here (journal mode %1).")
                     .arg(name ? name.value() : name.error()));
  }
  return success();
}

// Moves from into place at to unless to exists, atomically where the file
// system allows it.
Status moveWithoutReplacing(const QString& from, const QString& to) {
  const QByteArray src = QFile::encodeName(from);
  const QByteArray dst = QFile::encodeName(to);
  const auto exists = [&] {
    return Error(ErrorKind::InvalidInput, QStringLiteral("The file '%1' already exists.").arg(to));
  };
  // RENAME_NOREPLACE lets the kernel test and rename in one step, so a file that appeared since
  // createDatabase looked is kept and reported as existing.
  if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) {
    return success();
  }
  if (errno == EEXIST) return exists();
  // These three mean that the kernel or the file system does not know the flag, and lead to the
  // hard link below. Any other error would not be cured by a link and is final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return Error(ErrorKind::Io, systemError(errno) + QStringLiteral(" (") + to + u')');
  }
  // No rename without replace on this file system: a hard link never
  // replaces either.
  if (::link(src.constData(), dst.constData()) != 0) {
    // The link fails if the name was taken in the meantime, just as the rename would. Once it
    // succeeds, both names lead to the same file until the temporary one is unlinked. The result
    // of unlink is not needed: the database is in place, and TemporaryDatabase tries the removal
    // again.
    if (errno == EEXIST) return exists();
    return Error(ErrorKind::Io, systemError(errno) + QStringLiteral(" (") + to + u')');
  }
  ::unlink(src.constData());
  return success();
}

// The remainder picks the last digit, so callers only divide: for the year 2024, 2024 / 100 is 20
// and gives '0'. n must not be negative.
QChar digit(int n) { return QChar(u'0' + n % 10); }

}  // namespace

Status createDatabase(const QString& path) {
  if (path.isEmpty()) return Error(ErrorKind::InvalidInput, QStringLiteral("No database path given."));
  // Tested before any path handling, since a PostgreSQL name is not a file and its database has to
  // exist already.
  if (isPostgresName(path)) return createPostgresDatabase(path);
  const QFileInfo target(path);
  // exists() follows links and is false for one whose target is missing, so links are tested
  // separately. This check only gives an early answer before any work is done;
  // moveWithoutReplacing has the last word.
  if (target.exists() || target.isSymLink()) {
    return Error(ErrorKind::InvalidInput, QStringLiteral("The file '%1' already exists.").arg(path));
  }
  if (!QFileInfo(target.absolutePath()).isDir()) {
    return Error(ErrorKind::NotFound, QStringLiteral("The folder '%1' does not exist.").arg(target.absolutePath()));
  }
  auto temporary = makeTemporaryFile(target);
  if (!temporary) return temporary.failure();
  // From here on every return removes the temporary files, whichever step fails.
  TemporaryDatabase scratch(temporary.value());

  if (auto s = buildTables(scratch.path()); !s) return s;
  // The connection is closed: the log is folded into the file and removed.
  if (auto s = syncPath(scratch.path(), O_RDONLY); !s) return s;
  // The content is synced before the move, so that after a crash the final name does not lead to
  // unwritten data. The folder is synced after it to make the new name itself durable; that result
  // is dropped because the complete database is already in place.
  if (auto s = moveWithoutReplacing(scratch.path(), target.absoluteFilePath()); !s) return s;
  (void)syncPath(target.absolutePath(), O_RDONLY | O_DIRECTORY);
  return success();
}

// Gives back the mixed-case spelling of a column name folded to lower case, as PostgreSQL returns
// unquoted names: "inhumidity" becomes "InHumidity". An unknown name, such as an alias, comes back
// unchanged. The keys are in lower case, so a column added to a table needs an entry here to keep
// its spelling.
QString spelledColumnName(const QString& folded) {
  static const QHash<QString, QString> names = [] {
    QHash<QString, QString> h;
    const char* const all[] = {"Pressure",       "InTemperature",  "InHumidity",     "OutTemperature",
                               "OutHumidity",    "Dewpoint",       "Windchill",      "WindSpeed",
                               "WindDir",        "RainTotal",      "TimeText",       "DateText",
                               "DateRead",       "Rain1Hr",        "Rain24Hr",       "BarTrend",
                               "Stability",      "Storm",          "SourceID",       "SourceName",
                               "SourceType",     "SourceFileName", "SourceDatabase", "DataID",
                               "ImportFilename", "ExportFilename", "LogMultiple",    "Enabled",
                               "FavID",          "FavName",        "DayOnly",        "DateRange",
                               "Export",         "TraceID",        "TraceColor",     "DataType",
                               "Offset",         "ShowNotes",      "DiaryDate",      "Details",
                               "Rain",           "Hail",           "Frost",          "Day"};
    for (const char* n : all) h.insert(QString::fromLatin1(n).toLower(), QString::fromLatin1(n));
    return h;
  }();
  return names.value(folded, folded);
}

// Positions follow the column order of both CREATE TABLE History statements: 0 is Pressure, 12 is
// DateRead and 18 is SourceID. A position outside the list gives a null string.
QString historyColumnName(int position) {
  static const char* const kNames[] = {"Pressure", "InTemperature", "InHumidity", "OutTemperature", "OutHumidity",
                                       "Dewpoint", "Windchill",     "WindSpeed",  "WindDir",        "RainTotal",
                                       "TimeText", "DateText",      "DateRead",   "Rain1Hr",        "Rain24Hr",
                                       "BarTrend", "Stability",     "Storm",      "SourceID"};
  if (position < 0 || position >= static_cast<int>(std::size(kNames))) return {};
  return QString::fromLatin1(kNames[position]);
}

QString storedDateTime(DateTime value) {
  // Digit by digit: an import binds one per row, and QString::arg asks the
  // locale for every field. civil() keeps the year within 100..9999.
  const auto c = value.civil();
  // The result has 19 characters with each field padded by zeros, as the CHECK on the date columns
  // demands: 5 March 2024, 7:45 becomes "2024-03-05 07:45:00".
  const QChar text[] = {digit(c.year / 1000),
                        digit(c.year / 100),
                        digit(c.year / 10),
                        digit(c.year),
                        u'-',
                        digit(c.month / 10),
                        digit(c.month),
                        u'-',
                        digit(c.day / 10),
                        digit(c.day),
                        u' ',
                        digit(c.hour / 10),
                        digit(c.hour),
                        u':',
                        digit(c.minute / 10),
                        digit(c.minute),
                        u':',
                        digit(c.second / 10),
                        digit(c.second)};
  // The length is passed explicitly because the array has no terminating zero.
  return QString(text, std::size(text));
}

Result<DateTime> parseStoredDateTime(QStringView text) {
  // Reads more than storedDateTime writes: the time may be missing, may follow a T, and may lack
  // its seconds. A partial time such as "2024-03-05 07" does not match.
  static const QRegularExpression form(
      QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?$)"));
  const auto m = form.match(text.trimmed());
  if (!m.hasMatch()) return Error(ErrorKind::InvalidInput, errors::typeMismatch());
  // Groups that took no part in the match are empty and count as 0, so "2024-03-05" is midnight
  // and "2024-03-05T07:45" is 07:45:00.
  const auto part = [&](int i) { return m.capturedView(i).isEmpty() ? 0 : m.capturedView(i).toInt(); };
  auto value = DateTime::fromCivil(part(1), part(2), part(3), part(4), part(5), part(6));
  // The pattern checks only the digits; values that fromCivil turns down get the same error as a
  // text of the wrong form.
  if (!value) return Error(ErrorKind::InvalidInput, errors::typeMismatch());
  return *value;
}

}  // namespace nephelon
