/*
 * Keeps the diary entry of one day in memory, a remark and four ticks, and moves it to and from
 * the DayDiary table. Choosing a day reloads the entry, the setters change it and mark it dirty,
 * and saveEntry replaces what the table holds for that day. confirmClose asks the user only while
 * the entry is dirty. readDays uses none of this state and reads a range of days from a database
 * its caller has opened.
 */
#include "diary/DayDiary.h"

#include "core/DateFormat.h"
#include "db/Database.h"
#include "db/SqlText.h"

#include <algorithm>

namespace nephelon {

namespace {

// The position here is the event number used for ticks_. The INSERT in saveEntry spells out the
// same order, so the two must change together.
constexpr std::array<const char*, DayDiary::kEventCount> kColumns{"Rain", "Storm", "Hail", "Frost"};

}  // namespace

DayDiary::DayDiary(const Env& env, std::function<QString()> primaryDb) : env_(env), primaryDb_(std::move(primaryDb)) {}

void DayDiary::openDay(DateTime value) {
  date_ = value.date();
  reload();
}

void DayDiary::stepDay(int days) {
  date_ = date_.addDays(days).date();
  reload();
}

// Setting the same text again does not make the entry dirty; a null and an empty QString compare
// equal here.
void DayDiary::setRemark(const QString& text) {
  if (remark_ == text) return;
  remark_ = text;
  dirty_ = true;
}

bool DayDiary::tick(int event) const {
  if (event < 0 || event >= kEventCount) return false;
  return ticks_[static_cast<size_t>(event)];
}

void DayDiary::setTick(int event, bool ticked) {
  if (event < 0 || event >= kEventCount) return;
  bool& box = ticks_[static_cast<size_t>(event)];
  if (box == ticked) return;
  box = ticked;
  dirty_ = true;
}

// Works through the setters, so clearing an entry that held something marks it dirty, and saving
// it then removes the day's row.
void DayDiary::clearEntry() {
  setRemark(QString());
  for (int i = 0; i < kEventCount; ++i) setTick(i, false);
}

// Month first: 5 March 2024 gives #03-05-2024#.
QString DayDiary::dateLiteral() const { return u'#' + formatDateTime(date_, u"mm-dd-yyyy") + u'#'; }

void DayDiary::reload() {
  // Emptied before the query, so a day without a row shows a blank entry and not that of the day
  // before.
  clearEntry();
  const QString path = primaryDb_();
  if (path.isEmpty()) return;
  const Status s = withDatabase(env_, path, QStringLiteral("Database Read Error: "), [&](const Database& db) -> Status {
    auto rs = db.query(QStringLiteral("SELECT * From DayDiary Where DiaryDate =") + dateLiteral());
    if (!rs) return rs.failure();
    const RecordSet& r = rs.value();
    // Normally one row; with several, the last one wins.
    while (!r.atEnd()) {
      auto details = r.text("Details");
      if (!details) return details.failure();
      setRemark(details.value());
      for (int i = 0; i < kEventCount; ++i) {
        auto flag = r.integer(kColumns[static_cast<size_t>(i)]);
        if (!flag) return flag.failure();
        // Any non-zero value is a tick, which covers the -1 that saveEntry writes.
        setTick(i, flag.value() != 0);
      }
      if (auto next = r.moveNext(); !next) return next;
    }
    return success();
  });
  // Filling the entry through the setters has marked it dirty, though it now matches the table;
  // only a complete load takes the mark back.
  if (s) dirty_ = false;
}

// Both end days are included, and their times of day play no part. A range whose start lies after
// its end gives no days.
Result<std::vector<DiaryEntry>> DayDiary::readDays(const Database& db, DateTime from, DateTime to) {
  auto rs = db.query(QStringLiteral("SELECT * From DayDiary Where DiaryDate BETWEEN #") +
                     formatDateTime(from.date(), u"mm-dd-yyyy") + QStringLiteral("# AND #") +
                     formatDateTime(to.date(), u"mm-dd-yyyy") + QStringLiteral("# order by DiaryDate"));
  if (!rs) return rs.failure();
  std::vector<DiaryEntry> days;
  const RecordSet& r = rs.value();
  while (!r.atEnd()) {
    auto when = r.dateTime("DiaryDate");
    if (!when) return when.failure();
    auto details = r.text("Details");
    if (!details) return details.failure();
    DiaryEntry entry{when.value().date(), details.value(), {}};
    for (int i = 0; i < kEventCount; ++i) {
      auto flag = r.integer(kColumns[static_cast<size_t>(i)]);
      if (!flag) return flag.failure();
      entry.ticks[static_cast<size_t>(i)] = flag.value() != 0;
    }
    // The rows come sorted by date, so a second row for a day directly follows the first, and
    // comparing with the last entry is enough. The later row replaces the earlier, as in reload.
    if (!days.empty() && days.back().day == entry.day) {
      days.back() = std::move(entry);
    } else {
      days.push_back(std::move(entry));
    }
    if (auto next = r.moveNext(); !next) return next.failure();
  }
  return days;
}

bool DayDiary::saveEntry() {
  const QString path = primaryDb_();
  if (path.isEmpty()) return false;
  const Status s = withDatabase(env_, path, QStringLiteral("Database Error: "), [&](const Database& db) -> Status {
    // Rolled back when it goes out of scope uncommitted, so the day keeps its
    // previous row whatever fails below.
    Transaction tx = db.transaction();
    if (!tx.ok()) return tx.failure();
    // Delete and insert take the place of an update, which also clears away several rows for one
    // day.
    if (auto n = db.execute(QStringLiteral("DELETE FROM DayDiary WHERE DiaryDate = ") + dateLiteral()); !n) {
      return n.failure();
    }
    const bool anyTick = std::find(ticks_.begin(), ticks_.end(), true) != ticks_.end();
    // An entry without remark and ticks is not inserted, so saving it just leaves the day without
    // a row.
    if (!remark_.isEmpty() || anyTick) {
      QString insert =
          QStringLiteral("INSERT INTO DayDiary (DiaryDate, Details, Rain, Storm, Hail, Frost)") +
          QStringLiteral(" VALUES (") + dateLiteral() + u',' +
          (remark_.isEmpty() ? QStringLiteral("NULL,") : u'\'' + doubleApostrophes(remark_) + QStringLiteral("',"));
      for (int i = 0; i < kEventCount; ++i) {
        // With Rain and Hail ticked this appends -1,0,-1,0) and so closes the VALUES list.
        insert += QString::number(ticks_[static_cast<size_t>(i)] ? -1 : 0) + (i + 1 < kEventCount ? u',' : u')');
      }
      if (auto n = db.execute(insert); !n) return n.failure();
    }
    return tx.commit();
  });
  return s.ok();
}

bool DayDiary::confirmClose() {
  if (!dirty_) return true;
  return env_.ui().messageBox(QStringLiteral("You have not saved this entry, OK to Close?"), QStringLiteral("Nephelon"),
                              MessageIcon::None, MessageButtons::OkCancel) == MessageAnswer::Ok;
}

}  // namespace nephelon
