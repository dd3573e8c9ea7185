#pragma once
// The program's error reporter: the one place every trapped error ends up.
//
// Attended (Unattended clear) it shows the message in a critical box titled
// "Nephelon Error". Unattended it appends "dd-mmm-yyyy HH:nn:ss message"
// and CR LF to the ErrorLog file (opened and closed per entry, so the log is
// whole after a crash) and, with ErrorMail ticked, mails the message. Every
// step is tried whatever happened to the one before; nothing here fails
// upwards. Settings are read at each call, so an edit in the preferences
// takes effect at once.
//
// The settings, the mailer and the Env's clock and user interface must outlive
// the reporter. The reporter never reports through the Env itself.

#include <QString>
#include <cstdio>

#include "app/Mailer.h"
#include "core/Env.h"
#include "core/ErrorSink.h"

namespace nephelon {

class Settings;

class ErrorReporter final : public ErrorSink {
 public:
  ErrorReporter(const Env& env, const Settings& settings, Mailer& mailer);

  void reportError(const QString& message) override;

  // Mails message with the configured server, sender, recipients and
  // credentials. False (and nothing sent) when the server, sender or
  // recipients are not set; false when the mailer fails, after a "Mail
  // Error" box if attended. True when the mail was handed over.
  [[nodiscard]] bool sendMail(const QString& subject, const QString& message);

  // When set, every report and every failed mail is also written to stream
  // as one time-stamped line, whatever the mode: a run without a window
  // keeps its errors visible. nullptr turns it off.
  void alsoToStandardError(std::FILE* stream) { echo_ = stream; }

  // While on, reports are handled as unattended ones whatever the Unattended
  // setting says: a run without a window loading its settings has no box
  // to show, and the setting may not be read yet.
  void treatAsUnattended(bool on) { forceUnattended_ = on; }

 private:
  [[nodiscard]] bool unattended() const;
  void appendToLog(const QString& entry) const;
  void echo(const QString& text) const;
  [[nodiscard]] QString timeStamp() const;
  // The message with the mail password masked out, for anything written.
  [[nodiscard]] QString withoutPassword(const QString& text) const;

  const Env& env_;
  const Settings& settings_;
  Mailer& mailer_;
  std::FILE* echo_ = nullptr;
  bool forceUnattended_ = false;
};

}  // namespace nephelon
