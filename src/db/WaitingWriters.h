#pragma once
// Internal to src/db: the writers of one database file that are waiting for
// its write lock, told to a writer of long batches (an import) so that it
// can let them in between two batches.
//
// Why: SQLite's busy handler is sleep-and-retry with no queue. An import
// that begins its next batch the moment it committed the last one takes the
// lock again before a waiting writer wakes, so the cycle's one-row write can
// wait out its whole busy timeout behind an import and fail. The waiters
// therefore say that they wait, and the import waits for them.
//
// How: a side file beside the database (its path + "-writers"). A writer
// that could not take the write lock at once holds a shared flock() on it
// until its BEGIN IMMEDIATE has returned (the lock taken, or given up after
// the busy timeout). The import, after each commit and before its next
// BEGIN, asks for an exclusive flock() without blocking; while that fails a
// writer is waiting, and the import stays off the lock until none is, so
// the waiter's next retry finds the lock free. The import yields at most
// kMaxYieldMillis per batch, so a waiter that hangs cannot stop it.
//
// flock() locks belong to the open file and go with the process: a waiter
// that dies waits no more. The side file is made the first time a writer has
// to wait and then left in place (removing a lock file while another process
// may open it would split the lock in two). Nothing depends on it existing:
// when it cannot be made (a folder without write access), writers wait as
// SQLite alone lets them.

#include <QString>

namespace nephelon {

class WaitingWriters {
 public:
  static constexpr int kMaxYieldMillis = 2000;

  explicit WaitingWriters(QString databasePath);
  ~WaitingWriters();
  WaitingWriters(const WaitingWriters&) = delete;
  WaitingWriters& operator=(const WaitingWriters&) = delete;

  // While an Announcement lives, this process counts as waiting to write.
  class Announcement {
   public:
    ~Announcement();
    Announcement(Announcement&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Announcement(const Announcement&) = delete;
    Announcement& operator=(const Announcement&) = delete;
    Announcement& operator=(Announcement&&) = delete;

   private:
    friend class WaitingWriters;
    explicit Announcement(int fd) : fd_(fd) {}
    int fd_;
  };
  [[nodiscard]] Announcement announce() const;

  // True while another writer has announced that it waits.
  [[nodiscard]] bool anyWaiting();
  // Returns once no writer is waiting, or after kMaxYieldMillis.
  void letWaitingWritersIn();

  [[nodiscard]] static QString sideFileOf(const QString& databasePath);

 private:
  QString sideFile_;
  int probe_ = -1;  // the side file, opened for the exclusive test once it exists
};

}  // namespace nephelon
