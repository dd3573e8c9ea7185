/*
 * Checks that a settings file is held by one InstanceGuard at a time, first between guards within
 * the test process and then between the test and real runs of the program. A claim ends as
 * Claimed, as RaisedOther when a second window reaches the first, or as HeldElsewhere when it is
 * refused. The claim belongs to the file itself, so other spellings, hard links and runtime
 * folders lead to the same one. The fixture gives each test its own temporary home and private
 * runtime folder. HeadlessRefusalTest adds a database and a settings file and points
 * XDG_RUNTIME_DIR at that folder before it starts the program.
 */
#include "app/InstanceGuard.h"

#include "db/Schema.h"
#include "support/RunProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace nephelon::testing {
namespace {

using Outcome = InstanceGuard::Outcome;

// Makes the application object at the first call and leaves an existing one alone.
// QCoreApplication keeps references to argc and argv, so these are static and outlive it; the
// object itself is kept until the process ends.
void ensureApp() {
  static int argc = 1;
  static char name[] = "nephelon-instance-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

class InstanceGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    ASSERT_TRUE(home.isValid());
    runtime = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // Set explicitly because the mode mkpath gives depends on the umask. With a folder others can
    // enter the guard makes no socket, and a second window could not raise the first.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    // Only a path: the file is not created here, and a claim works without it.
    settings = home.filePath(QStringLiteral("Nephelon.conf"));
  }

  QTemporaryDir home;
  QString runtime;
  QString settings;
};

TEST_F(InstanceGuardTest, ASecondWindowRaisesTheFirstAndHoldsNothing) {
  InstanceGuard first(runtime);
  QSignalSpy raised(&first, &InstanceGuard::raiseRequested);
  ASSERT_EQ(first.claimForWindow(settings).outcome, Outcome::Claimed);
  EXPECT_TRUE(first.holds());

  InstanceGuard second(runtime);
  const InstanceGuard::Claim claim = second.claimForWindow(settings);
  EXPECT_EQ(claim.outcome, Outcome::RaisedOther);
  EXPECT_TRUE(claim.message.contains(QStringLiteral("brought to the front"))) << claim.message.toStdString();
  EXPECT_FALSE(second.holds());
  // No events are run between the claim and this check, so the signal must have been emitted by
  // the time the second claimForWindow returned.
  EXPECT_EQ(raised.size(), 1);

  // Once the first lets go, the file is free again.
  first.release();
  // The same guard object that was turned away can claim later; a failed claim leaves nothing
  // behind in it.
  EXPECT_EQ(second.claimForWindow(settings).outcome, Outcome::Claimed);
}

TEST_F(InstanceGuardTest, AHeadlessClaimIsRefusedByAnyHolderAndRefusesAWindow) {
  struct Case {
    bool firstIsWindow;
    bool secondIsWindow;
    const char* holderSaid;
  };
  // The pairs in which at least one side has no window. Two windows are left out because there the
  // second raises the first instead of being refused.
  const Case cases[] = {
      {true, false, "(a window, process "},
      {false, false, "(without a window, process "},
      {false, true, "(without a window, process "},
  };
  for (const Case& c : cases) {
    // Both guards go out of scope at the end of each round, which frees the file for the next
    // case.
    InstanceGuard first(runtime);
    QSignalSpy raised(&first, &InstanceGuard::raiseRequested);
    ASSERT_EQ((c.firstIsWindow ? first.claimForWindow(settings) : first.claimForHeadless(settings)).outcome,
              Outcome::Claimed);
    InstanceGuard second(runtime);
    const InstanceGuard::Claim claim =
        c.secondIsWindow ? second.claimForWindow(settings) : second.claimForHeadless(settings);
    EXPECT_EQ(claim.outcome, Outcome::HeldElsewhere) << c.holderSaid;
    // The message names the holder's process. Both guards live in this one, so the number expected
    // is the test's own.
    EXPECT_TRUE(
        claim.message.contains(QString::fromUtf8(c.holderSaid) + QString::number(QCoreApplication::applicationPid())))
        << claim.message.toStdString();
    EXPECT_EQ(raised.size(), 0);
  }
}

TEST_F(InstanceGuardTest, OneFileByAnySpellingIsOneClaimAndAnotherFileIsFree) {
  ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("conf"))));
  // A symbolic link to the folder, so link/Nephelon.conf and conf/Nephelon.conf are one file.
  ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("conf")), home.filePath(QStringLiteral("link"))));
  const QString real = home.filePath(QStringLiteral("conf/Nephelon.conf"));
  // The file need not exist yet: a first run has none.
  const QString spellings[] = {home.filePath(QStringLiteral("conf/./Nephelon.conf")),
                               home.filePath(QStringLiteral("link/Nephelon.conf")),
                               home.filePath(QStringLiteral("link/../conf/Nephelon.conf"))};
  // Each spelling must come down to conf/Nephelon.conf: the first by dropping "./", the second by
  // following the link, the third by going through the link, back up to home and into conf again.
  for (const QString& s : spellings)
    EXPECT_EQ(InstanceGuard::claimName(s), InstanceGuard::claimName(real)) << s.toStdString();
  EXPECT_NE(InstanceGuard::claimName(settings), InstanceGuard::claimName(real));

  InstanceGuard first(runtime);
  ASSERT_EQ(first.claimForHeadless(real).outcome, Outcome::Claimed);
  InstanceGuard second(runtime);
  EXPECT_EQ(second.claimForHeadless(spellings[1]).outcome, Outcome::HeldElsewhere);
  // The refusal just before does not spoil the guard: it can still claim a different file while
  // the first keeps its own.
  EXPECT_EQ(second.claimForHeadless(settings).outcome, Outcome::Claimed);
}

TEST_F(InstanceGuardTest, WhatAKilledWindowLeftBehindDoesNotBlockTheNextOne) {
  // Claims nothing; it serves only to tell where the lock and socket files of these settings would
  // be.
  InstanceGuard probe(runtime);
  // The lock file names a window, and its socket file is there with nobody
  // listening, as after a SIGKILL.
  QFile lock(probe.lockPath(settings));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  // The text alone must not count as a claim, since no process holds a lock on the file.
  lock.write("window 999999\n");
  lock.close();
  const QByteArray socketFile = QFile::encodeName(probe.socketPath(settings));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a fixed array. Strictly less leaves room for the closing zero byte, which the
  // zeroed address already supplies.
  ASSERT_LT(static_cast<size_t>(socketFile.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socketFile.constData(), static_cast<size_t>(socketFile.size()));
  // bind creates the socket file, and closing the descriptor does not remove it. As listen is
  // never called, a connection to it is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(probe.socketPath(settings)));

  InstanceGuard next(runtime);
  QSignalSpy raised(&next, &InstanceGuard::raiseRequested);
  ASSERT_EQ(next.claimForWindow(settings).outcome, Outcome::Claimed);
  InstanceGuard third(runtime);
  // Shows that the new window has put a working socket in place of the leftover: the third could
  // not raise it otherwise.
  EXPECT_EQ(third.claimForWindow(settings).outcome, Outcome::RaisedOther);
  EXPECT_EQ(raised.size(), 1);
}

// The claim is the settings file's, wherever the runs look for their
// runtime folder and by whichever name they reach the file.
TEST_F(InstanceGuardTest, AnotherRuntimeFolderOrAHardLinkIsTheSameClaim) {
  // A hard link needs a file to point to, so an empty one is made; the temporary QFile closes it
  // at the end of the statement.
  ASSERT_TRUE(QFile(settings).open(QIODevice::WriteOnly));
  const QString hardLink = home.filePath(QStringLiteral("elsewhere.conf"));
  ASSERT_EQ(::link(QFile::encodeName(settings).constData(), QFile::encodeName(hardLink).constData()), 0);
  const QString otherRuntime = home.filePath(QStringLiteral("run2"));
  ASSERT_TRUE(QDir().mkpath(otherRuntime));
  ASSERT_EQ(::chmod(QFile::encodeName(otherRuntime).constData(), 0700), 0);
  struct Case {
    const char* name;
    QString runtime;
    QString path;
  };
  const Case cases[] = {
      {"another runtime folder", otherRuntime, settings},
      {"a hard link", runtime, hardLink},
      {"both", otherRuntime, hardLink},
  };
  // Pointers to the two claiming methods, so that the same cases run once against a holder without
  // a window and once against one with a window.
  for (const auto role : {&InstanceGuard::claimForHeadless, &InstanceGuard::claimForWindow}) {
    InstanceGuard first(runtime);
    ASSERT_EQ((first.*role)(settings).outcome, Outcome::Claimed);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      InstanceGuard second(c.runtime);
      // The second claim is always a headless one, so it is refused under either kind of holder
      // and never ends in a raise.
      EXPECT_EQ(second.claimForHeadless(c.path).outcome, Outcome::HeldElsewhere);
      EXPECT_FALSE(second.holds());
    }
    // Released by hand because first is still in scope when the next guard claims. That one
    // differs in both folder and name, and succeeds only if the whole claim is gone.
    first.release();
    InstanceGuard after(otherRuntime);
    EXPECT_EQ(after.claimForHeadless(hardLink).outcome, Outcome::Claimed);
  }
}

// A runtime folder others can enter holds no socket of ours, and a window
// claims its file all the same: a second window is refused, not raised.
TEST_F(InstanceGuardTest, ARuntimeFolderOthersCanEnterHoldsNoSocketButTheClaimHolds) {
  // Undoes the 0700 of SetUp: group and others may now enter the folder.
  ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0755), 0);
  InstanceGuard guard(runtime);
  QSignalSpy raised(&guard, &InstanceGuard::raiseRequested);
  ASSERT_EQ(guard.claimForWindow(settings).outcome, Outcome::Claimed);
  EXPECT_FALSE(QFile::exists(guard.socketPath(settings)));
  InstanceGuard second(runtime);
  const InstanceGuard::Claim claim = second.claimForWindow(settings);
  EXPECT_EQ(claim.outcome, Outcome::HeldElsewhere);
  // The second window finds the file held but gets no answer from a socket, so it says so and is
  // refused; the first sees no raise request.
  EXPECT_TRUE(claim.message.contains(QStringLiteral("did not answer"))) << claim.message.toStdString();
  EXPECT_EQ(raised.size(), 0);
}

// --- With the program itself ----------------------------------------------

class HeadlessRefusalTest : public InstanceGuardTest {
 protected:
  // The base class comes first, as it makes home, runtime and settings used below.
  void SetUp() override {
    InstanceGuardTest::SetUp();
    const QString db = home.filePath(QStringLiteral("weather.db"));
    ASSERT_TRUE(createDatabase(db).ok());
    QFile conf(settings);
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // The settings name a database that exists and say this is not the first run. Both values must
    // be there before the program reads the file.
    conf.write("[Misc]\r\nFirstRun=False\r\n[Data]\r\nDatabase=" + QFile::encodeName(db) + "\r\n");
    conf.close();
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    // Child processes inherit this, so the program and the guards made with runtime in the test
    // look in the same folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", savedRuntime_); }

  // Waits for the program to end and returns its exit code and output, so it suits runs that are
  // expected to be refused. A run that should keep going is started with startHeadless.
  [[nodiscard]] ProgramRun headless() const {
    return runProgram(QStringLiteral(NEPHELON_BIN),
                      {QStringLiteral("--headless"), QStringLiteral("--config"), settings}, home.path());
  }

  // A --headless run left going, once it says it runs; the caller ends it.
  void startHeadless(QProcess& p) const {
    // Read at the time of the call, so it includes the XDG_RUNTIME_DIR set in SetUp.
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(QStringLiteral(NEPHELON_BIN), {QStringLiteral("--headless"), QStringLiteral("--config"), settings});
    ASSERT_TRUE(p.waitForStarted(10000));
    // It says so once it holds the file and runs.
    QByteArray out;
    while (!out.contains("running without a window") && p.waitForReadyRead(10000)) out += p.readAllStandardOutput();
    // The output is gathered piece by piece, as the sentence may arrive split over several reads.
    // The loop ends when it is complete or when ten seconds pass without new output.
    ASSERT_TRUE(out.contains("running without a window")) << out.toStdString();
  }

 private:
  QByteArray savedRuntime_;
};

TEST_F(HeadlessRefusalTest, HeadlessIsRefusedWhileAWindowHoldsTheFile) {
  // Here the test process plays the window and the program is the second run, so the claim has to
  // hold between processes.
  InstanceGuard window(runtime);
  ASSERT_EQ(window.claimForWindow(settings).outcome, Outcome::Claimed);
  const ProgramRun run = headless();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("already running with the settings file"))) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("a window, process"))) << run.err.toStdString();
  // The refusal must come before the program announces that it runs, not after a start.
  EXPECT_FALSE(run.out.contains(QStringLiteral("running without a window"))) << run.out.toStdString();
}

TEST_F(HeadlessRefusalTest, ASecondHeadlessIsRefusedAndAKilledOneBlocksNothing) {
  QProcess first;
  startHeadless(first);
  const ProgramRun second = headless();
  EXPECT_EQ(second.exitCode, 1);
  // The number must be that of the first program, not of the test or of the refused run.
  EXPECT_TRUE(second.err.contains(QStringLiteral("(without a window, process %1)").arg(first.processId())))
      << second.err.toStdString();

  first.kill();  // SIGKILL: no chance to tidy up
  ASSERT_TRUE(first.waitForFinished(10000));
  QProcess third;
  // Returns only once the program has announced itself, so passing this point already proves that
  // the claim was granted.
  startHeadless(third);  // runs: the lock went with the killed process
  third.kill();
  EXPECT_TRUE(third.waitForFinished(10000));
}

// cron and a service see other runtime folders (or none usable) and may
// name the file by another path: the second cycle is refused all the same.
TEST_F(HeadlessRefusalTest, ASecondHeadlessIsRefusedInAnyEnvironmentAndByAnyName) {
  // The second run differs from the first in both ways at once: it names the file by a hard link
  // and has another runtime folder.
  const QString hardLink = home.filePath(QStringLiteral("linked.conf"));
  ASSERT_EQ(::link(QFile::encodeName(settings).constData(), QFile::encodeName(hardLink).constData()), 0);
  const QString otherRuntime = home.filePath(QStringLiteral("run2"));
  ASSERT_TRUE(QDir().mkpath(otherRuntime));
  ASSERT_EQ(::chmod(QFile::encodeName(otherRuntime).constData(), 0755), 0);  // others may enter
  QProcess first;
  startHeadless(first);
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Changes the copy given to the second process only; the first run and the test keep the
  // fixture's folder.
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime);
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(NEPHELON_BIN), {QStringLiteral("--headless"), QStringLiteral("--config"), hardLink});
  ASSERT_TRUE(second.waitForStarted(10000));
  // A refused run ends by itself. One that is still going after ten seconds was let in, so it is
  // killed and waited for, and the failure is recorded without leaving the test, which still has
  // the first run to end.
  if (!second.waitForFinished(10000)) {
    second.kill();
    second.waitForFinished(10000);
    ADD_FAILURE() << "the second --headless ran beside the first";
  }
  EXPECT_EQ(second.exitCode(), 1);
  const QString err = QString::fromUtf8(second.readAllStandardError());
  EXPECT_TRUE(err.contains(QStringLiteral("already running with the settings file"))) << err.toStdString();
  first.kill();
  EXPECT_TRUE(first.waitForFinished(10000));
}

}  // namespace
}  // namespace nephelon::testing
