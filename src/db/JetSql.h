#pragma once
// Turns a statement written in the Jet dialect into one SQLite (or
// PostgreSQL) accepts with the same meaning. Statements are built as the
// program has always written them; this is the only place that knows the
// dialects differ.
//
//   #m/d/yyyy#, #m-d-yyyy#, with an optional " h:mm" or " h:mm:ss"
//                        -> 'yyyy-mm-dd hh:mm:ss', the stored form of a
//                           date-time column (month first, as Jet reads them)
//   a & b                -> a || b
//   Left(x, n)           -> substr(x, 1, n)
//   Right(x, n)          -> substr(x, -(n), n)   (Right(x, 0) is ''; n holds no ?)
//   Mid(x, s)            -> substr(x, s)
//   Mid(x, s, n)         -> substr(x, s, n)
//   True, False          -> 1, 0   (whole words, any case)
//   --, /*               -> - -, / *   (Jet has no comments: it is arithmetic)
//
// Quoted text ('...' with '' inside), quoted names ("..." with "" inside) and
// bracketed names ([...]) are copied unchanged, so a value written through
// doubleApostrophes can never alter the statement around it. Function names
// and keywords are recognised only outside them.
//
// For PostgreSQL (SqlDialect::PostgreSQL) the same, except:
//   Left(x, n)           -> left((x)::text, n)
//   Right(x, n)          -> right((x)::text, n)
//   Mid(x, s[, n])       -> substr((x)::text, s[, n])
//   ?                    -> $1, $2, ... in order
//   Offset               -> "offset"   (a column of Traces; a reserved word there;
//                           OFFSET before a number or ? stays the keyword)
//   [Name], "Name"       -> "name"     (the tables' names are folded to lower case)
//   ORDER BY +x          -> ORDER BY x (a unary +: SQLite's planner hint)
//   INDEXED BY name      -> (nothing: SQLite's choice of index)
//   CROSS JOIN           -> INNER JOIN (SQLite's CROSS JOIN ... ON is an inner
//                           join in a fixed order; ours always have ON)
// Date literals become the same ISO text: date-time columns are that text on
// both engines. Text compared without regard to case is the columns' own
// collation (Schema.h), not the translator's.
//
// Not translated: Jet's & treats NULL as empty text and binds more loosely
// than arithmetic; SQLite's || gives NULL and binds tightest. The program's
// statements concatenate non-NULL columns only.
//
// A ? outside quotes is a placeholder of a prepared statement
// (Database::prepare) and passes unchanged; placeholders, when given,
// receives the position of each in the translated text, in order.
//
// A malformed date literal (#13/45/2005#), an unterminated quote or literal,
// a text function with the wrong number of arguments, or a placeholder in
// the length of Right (written twice, it would count as two) is an error:
// the statement never reaches SQLite half translated.

#include "core/Result.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace nephelon {

enum class SqlDialect { SQLite, PostgreSQL };

[[nodiscard]] Result<QString> translateJetSql(QStringView statement, std::vector<qsizetype>* placeholders = nullptr,
                                              SqlDialect dialect = SqlDialect::SQLite);

}  // namespace nephelon
