/*
 * Lists, adds, removes and checks alarm rules held in a run's settings. Each command loads the
 * settings through settingsFor before it touches the rules and gives up when that fails; add and
 * remove judge their words first, so a wrong form is answered without a load. The two edits change
 * the rule list in memory and then save it through the context's mapper. Results go to stdout and
 * complaints to stderr, so a script can read the output by itself.
 */
#include "cli/AlarmCommand.h"

#include "alarm/AlarmCheck.h"
#include "alarm/AlarmState.h"
#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "core/Numbers.h"
#include "db/Database.h"
#include "remote/RecordStore.h"

#include <algorithm>

namespace nephelon {

namespace {

// The settings for an edit or a listing of the rules; false, after saying
// why (the load reported where), when they did not load completely.
bool settingsFor(RunContext& context, const QString& command) {
  if (context.loadSettings()) return true;
  printLine(stderr, QStringLiteral("nephelon %1: the settings in %2 did not load completely (the error above says "
                                   "where)")
                        .arg(command, context.store().fileName()));
  return false;
}

int usageError(const QString& command, const QString& why, const QString& synopsis) {
  printLine(stderr, QStringLiteral("nephelon %1: %2").arg(command, why));
  printLine(stderr, QStringLiteral("usage: nephelon %1 [--config FILE]").arg(synopsis));
  return kExitUsage;
}

}  // namespace

int alarmListCommand(RunContext& context, const Arguments&) {
  if (!settingsFor(context, QStringLiteral("alarm list"))) return kExitFailure;
  for (const AlarmRule& rule : context.settings().alarms().rules) {
    // The rule's text is put in last, so a percent sign followed by a digit in it is not taken for
    // a place marker.
    printLine(stdout, QStringLiteral("%1\t%2").arg(rule.number).arg(rule.written));
  }
  return kExitSuccess;
}

// Parses the rule, joins --for to it, checks the source against the primary database, then adds
// and saves. Expects at least one positional word, as front() needs a list that is not empty.
int alarmAddCommand(RunContext& context, const Arguments& args) {
  const QString command = QStringLiteral("alarm add");
  const QString synopsis =
      QStringLiteral("alarm add \"TYPE above|below VALUE [clear at VALUE] [for SOURCE]\" [--for SOURCE]");
  QString written = args.positional().front().trimmed();
  Result<AlarmRule> rule = parseAlarmRule(written);
  if (!rule) return usageError(command, rule.error(), synopsis);
  if (args.has(QStringLiteral("--for"))) {
    const QString source = args.value(QStringLiteral("--for")).trimmed();
    if (source.isEmpty()) return usageError(command, QStringLiteral("--for needs a source's name"), synopsis);
    // With a source in both places the joined text would carry two "for" parts, so this is refused
    // even when they name the same one.
    if (!rule.value().source.isEmpty())
      return usageError(command, QStringLiteral("the rule names its source already"), synopsis);
    // The option is written into the rule's text and the whole parsed again, so both spellings
    // give the same stored rule: a text ending in "above 30" with --for Garden becomes "above 30
    // for Garden".
    written += QStringLiteral(" for ") + source;
    rule = parseAlarmRule(written);
    if (!rule) return usageError(command, rule.error(), synopsis);
  }
  if (!settingsFor(context, command)) return kExitFailure;
  // A name misspelt would never be raised, and nothing would say so.
  const QString path = context.settings().data().database;
  // Without a primary database there is nothing to check the name against, and the rule is taken
  // as it stands.
  if (const QString& source = rule.value().source; !source.isEmpty() && !path.isEmpty()) {
    // Kept apart from the read's own status, so that a failed read is not told as a missing
    // source.
    bool known = false;
    const Status read =
        withDatabase(context.env(), path, QStringLiteral("Database Read Error: "), [&](const Database& db) -> Status {
          auto id = RecordStore::localSourceId(db, source);
          if (!id) return id.failure();
          known = id.value().has_value();
          return success();
        });
    if (!read) return kExitFailure;
    if (!known) {
      printLine(stderr, QStringLiteral("nephelon %1: there is no source named \"%2\" in %3 (see \"nephelon source "
                                       "list\")")
                            .arg(command, source, path));
      return kExitFailure;
    }
  }
  // The number is printed after the save has succeeded, so a caller that reads one knows the rule
  // was written.
  const int number = context.settings().alarms().add(rule.value());
  if (!context.mapper().saveAlarms(context.settings())) return kExitFailure;
  printLine(stdout, QString::number(number));
  return kExitSuccess;
}

// Takes out the rule whose number matches, which need not be its position in the list. Expects one
// positional word at least.
int alarmRemoveCommand(RunContext& context, const Arguments& args) {
  const QString command = QStringLiteral("alarm remove");
  bool isNumber = false;
  const int number = args.positional().front().toInt(&isNumber);
  // Text such as "2x" fails the conversion, and 0 or -1 the range; both are usage errors, unlike a
  // well-formed number that no rule has.
  if (!isNumber || number < 1)
    return usageError(command, QStringLiteral("N is a rule's number (see nephelon alarm list)"),
                      QStringLiteral("alarm remove N"));
  if (!settingsFor(context, command)) return kExitFailure;
  // A reference, not a copy: the erase below must reach the settings that saveAlarms writes.
  auto& rules = context.settings().alarms().rules;
  const auto found = std::find_if(rules.begin(), rules.end(), [&](const AlarmRule& r) { return r.number == number; });
  if (found == rules.end()) {
    printLine(stderr, QStringLiteral("nephelon %1: there is no rule %2 in %3 (see nephelon alarm list)")
                          .arg(command)
                          .arg(number)
                          .arg(context.store().fileName()));
    return kExitFailure;
  }
  rules.erase(found);
  return context.mapper().saveAlarms(context.settings()) ? kExitSuccess : kExitFailure;
}

int alarmCheckCommand(RunContext& context, const Arguments&) {
  const QString command = QStringLiteral("alarm check");
  if (!settingsFor(context, command)) return kExitFailure;
  if (context.primaryDatabaseFor(command).isEmpty()) return kExitFailure;
  const auto standings = checkAlarms(context.settings(), alarmStatePath(context.store().fileName()));
  if (!standings) {
    printLine(stderr, QStringLiteral("nephelon %1: %2").arg(command, standings.error()));
    return kExitFailure;
  }
  for (const AlarmStanding& s : standings.value()) {
    // The three texts go in with one call, which does not look for markers inside what it inserts,
    // so a source's name may hold a percent sign. The value is tested for being there, so a stored
    // 0 prints as a number and not as "-".
    printLine(stdout, QStringLiteral("%1\t%2\t%3\t%4")
                          .arg(s.rule)
                          .arg(s.source, s.on ? QStringLiteral("on") : QStringLiteral("off"),
                               s.value ? generalNumber(*s.value) : QStringLiteral("-")));
  }
  return kExitSuccess;
}

}  // namespace nephelon
