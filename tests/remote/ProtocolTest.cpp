// The pieces of the protocol that need no socket: the framer, the source
// list and record identifiers, the server's request parser, wire texts.

#include "remote/MessageFramer.h"
#include "remote/RecordStore.h"
#include "remote/RemoteProtocol.h"
#include "remote/RequestParser.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::at;

// next() takes one complete message out per call and gives nullopt when none is left. An empty
// message is still a value, so it does not end the loop.
std::vector<QByteArray> drain(MessageFramer& f) {
  std::vector<QByteArray> out;
  while (auto m = f.next()) out.push_back(*m);
  return out;
}

// The first cut visits every position and the second moves on from it in steps of 7, so parts may
// be empty and the end marker may be split. With cut at 25, the first part ends in "[E" and the
// rest of the marker comes with a later part. Two markers in a row must give an empty message, and
// nothing may stay pending after the last one.
TEST(MessageFramerTest, AStreamCutAtEveryPositionGivesTheSameMessages) {
  const QByteArray stream = "LS\t[7]Backyard\t[12]Roof[END]RQ[7]\t1013\t21[END]x[END][END]RQ[1][END]";
  const std::vector<QByteArray> expected{"LS\t[7]Backyard\t[12]Roof", "RQ[7]\t1013\t21", "x", "", "RQ[1]"};
  for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
    for (qsizetype cut2 = cut; cut2 <= stream.size(); cut2 += 7) {
      MessageFramer f;
      std::vector<QByteArray> got;
      for (QByteArrayView part : {QByteArrayView(stream).first(cut), QByteArrayView(stream).sliced(cut, cut2 - cut),
                                  QByteArrayView(stream).sliced(cut2)}) {
        ASSERT_TRUE(f.append(part));
        for (auto& m : drain(f)) got.push_back(m);
      }
      EXPECT_EQ(got, expected) << "cut at " << cut << " and " << cut2;
      EXPECT_EQ(f.pendingBytes(), 0);
    }
  }
}

TEST(MessageFramerTest, AnOpenMessagePastTheLimitFailsAndEmptiesTheFramer) {
  MessageFramer f(100);
  // The limit counts for the open message alone: the 60 finished bytes and their marker do not use
  // up the 100 allowed for the b's. The next b makes 101, and the failing append also throws away
  // the finished message that nobody had fetched yet.
  ASSERT_TRUE(f.append(QByteArray(60, 'a') + "[END]" + QByteArray(100, 'b')));
  EXPECT_FALSE(f.append("b"));
  EXPECT_EQ(f.pendingBytes(), 0);
  EXPECT_FALSE(f.hasMessage());
}

// The end marker does not count towards the limit: 100 bytes plus the five of "[END]" pass, while
// 101 bytes fail even though their marker comes in the same append.
TEST(MessageFramerTest, ACompleteMessagePastTheLimitFailsToo) {
  MessageFramer f(100);
  EXPECT_FALSE(f.append(QByteArray(101, 'a') + "[END]"));
  MessageFramer g(100);
  ASSERT_TRUE(g.append(QByteArray(100, 'a') + "[END]"));
  EXPECT_EQ(drain(g).size(), 1U);
}

TEST(MessageFramerTest, ManyMessagesInOneLongStreamAllComeOutInOrder) {
  MessageFramer f;
  QByteArray stream;
  // Each message carries its own number, so a lost, doubled or swapped one fails at its place in
  // the loop. The count after the loop catches messages missing at the end.
  for (int i = 0; i < 20000; ++i) stream += "RQ[" + QByteArray::number(i) + "][END]";
  ASSERT_TRUE(f.append(stream));
  int i = 0;
  while (auto m = f.next()) {
    ASSERT_EQ(*m, "RQ[" + QByteArray::number(i) + "]");
    ++i;
  }
  EXPECT_EQ(i, 20000);
}

TEST(SourceListTest, FieldsBecomeEntries) {
  struct Case {
    QString message;
    std::vector<RemoteSource> expected;
  };
  // Each tab opens one entry, so "LS" has none and "LS" with a bare tab has one, with id 0 and an
  // empty name. The id ends at the first closing bracket; later ones belong to the name. A field
  // without a bracket gets id 0, but an id too large for the integer drops its entry and leaves
  // the others in place.
  const Case cases[] = {
      {QStringLiteral("LS"), {}},
      {QStringLiteral("LS\t[7]Backyard\t[12]Roof"), {{7, QStringLiteral("Backyard")}, {12, QStringLiteral("Roof")}}},
      {QStringLiteral("LS\t[-3]Cellar"), {{-3, QStringLiteral("Cellar")}}},
      {QStringLiteral("LS\t[4]a]b"), {{4, QStringLiteral("a]b")}}},
      {QStringLiteral("LS\tNoBracket"), {{0, QStringLiteral("NoBracket")}}},
      {QStringLiteral("LS\t[5]O'Brien's garden"), {{5, QStringLiteral("O'Brien's garden")}}},
      {QStringLiteral("LS\t[99999999999]Huge\t[1]Small"), {{1, QStringLiteral("Small")}}},
      {QStringLiteral("LS\t"), {{0, QString()}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSourceList(c.message).value(), c.expected) << c.message.toStdString();
}

TEST(SourceListTest, AListBeyondItsBoundsIsAProtocolError) {
  const auto names = [](int n) { return QStringLiteral("LS") + QStringLiteral("\t[1]").repeated(n); };
  struct Case {
    QString message;
    const char* refusal;  // nullptr: read
  };
  // The text before the x's is 6 bytes long, so the first long name reaches exactly 4194304 bytes
  // and the next one is a byte over. The last name has 2200000 characters of two bytes each,
  // 4400006 bytes with the prefix, and is refused although its character count is below the limit.
  // A million names take 4000002 bytes, within the size limit, so the refusal is about their
  // number.
  const Case cases[] = {
      {names(10000), nullptr},
      {names(10001), "The server's source list has more than 10000 names."},
      {names(1000000), "The server's source list has more than 10000 names."},
      {QStringLiteral("LS\t[1]") + QString(4 * 1024 * 1024 - 6, u'x'), nullptr},
      {QStringLiteral("LS\t[1]") + QString(4 * 1024 * 1024 - 5, u'x'),
       "The server's source list is longer than 4194304 bytes (4 MiB)."},
      // Measured as UTF-8 bytes, as it came.
      {QStringLiteral("LS\t[1]") + QString(2200000, QChar(0x00e9)),
       "The server's source list is longer than 4194304 bytes (4 MiB)."},
  };
  for (const Case& c : cases) {
    // The size is traced instead of the text, as some of these messages are millions of characters
    // long.
    SCOPED_TRACE(c.message.size());
    const auto list = parseSourceList(c.message);
    if (!c.refusal) {
      ASSERT_TRUE(list.ok()) << list.error().toStdString();
      // Every name follows a tab, so the number of tabs is the number of entries expected.
      EXPECT_EQ(list.value().size(), static_cast<std::size_t>(c.message.count(u'\t')));
      continue;
    }
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.errorKind(), ErrorKind::Peer);
    EXPECT_EQ(list.error().toStdString(), c.refusal);
  }
}

// Dates go out day first, and a request without a day ends at its bracket. Requests carry no end
// marker, unlike the server's replies, which is why the server's parser has to find their ends
// itself. When an id is read back, spaces between digits are ignored, text that is no number gives
// 0, and a number out of range gives nullopt.
TEST(RequestsTest, TheClientWritesTheRequestsAsTheServerExpects) {
  EXPECT_EQ(listRequest(), "LS");
  EXPECT_EQ(quitRequest(), "QT");
  EXPECT_EQ(dataRequest(12, at(2004, 3, 5)), "RQ[12]05/03/2004");
  EXPECT_EQ(dataRequest(-4, std::nullopt), "RQ[-4]");
  EXPECT_EQ(recordSourceId(QStringLiteral("RQ[42]")), 42);
  EXPECT_EQ(recordSourceId(QStringLiteral("RQ[ 4 2]")), 42);
  EXPECT_EQ(recordSourceId(QStringLiteral("RQ[x]")), 0);
  EXPECT_EQ(recordSourceId(QStringLiteral("RQ[1e20]")), std::nullopt);
}

// Tab, carriage return and line feed each become one space, so a line end of two characters leaves
// two spaces. Brackets change only where they form the whole end marker; a lone one next to it
// stays. In the reply, the one real marker left is the last.
TEST(RequestsTest, WireTextsCannotSplitAFieldOrEndAMessage) {
  EXPECT_EQ(wireText(QStringLiteral("a\tb\r\nc")), QStringLiteral("a b  c"));
  EXPECT_EQ(wireText(QStringLiteral("x[END]]y[[END]")), QStringLiteral("x(END)]y[(END)"));
  const QByteArray reply = sourceListReply({{3, QStringLiteral("Tab\there[END]")}});
  EXPECT_EQ(reply, "LS\t[3]Tab here(END)[END]");
}

struct ParsedText {
  QByteArray text;
  bool dated;
};

// With flush set, a dateless request at the end of the buffer is handed out too, instead of being
// held back for a date that may follow.
std::vector<ParsedText> parseAll(RequestParser& p, bool flush) {
  std::vector<ParsedText> out;
  while (auto r = p.next(flush)) out.push_back({r->text, r->dated});
  return out;
}

// No flush is needed here, because the letter after "RQ[3]" already shows that no date follows.
// With cut at 8 the first part ends in "RQ[12]": handing it out at once would lose its date, so it
// has to wait for the second part.
TEST(RequestParserTest, BackToBackRequestsAreFoundWhereverTheStreamIsCut) {
  const QByteArray stream = "LSRQ[12]05/03/2004RQ[3]QTLS";
  const std::vector<QByteArray> expected{"LS", "RQ[12]05/03/2004", "RQ[3]", "QT", "LS"};
  for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
    RequestParser p;
    std::vector<QByteArray> got;
    p.append(QByteArrayView(stream).first(cut));
    for (auto& r : parseAll(p, false)) got.push_back(r.text);
    p.append(QByteArrayView(stream).sliced(cut));
    for (auto& r : parseAll(p, false)) got.push_back(r.text);
    EXPECT_EQ(got, expected) << "cut at " << cut;
  }
}

// The digit after the bracket may be the start of a date, so the request is held until the rest
// arrives and makes 05/03/2004, 5 March. For a request with nothing after it, next(true) ends the
// wait and returns it undated.
TEST(RequestParserTest, ADatelessRequestAtTheEndWaitsForAPossibleDate) {
  RequestParser p;
  p.append("RQ[5]0");
  EXPECT_FALSE(p.next().has_value());
  EXPECT_TRUE(p.waitingForDate());
  p.append("5/03/2004");
  auto r = p.next();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->dated);
  ASSERT_TRUE(r->day);
  EXPECT_EQ(*r->day, at(2004, 3, 5));

  RequestParser q;
  q.append("RQ[5]");
  EXPECT_FALSE(q.next().has_value());
  auto flushed = q.next(true);
  ASSERT_TRUE(flushed);
  EXPECT_EQ(flushed->id, 5);
  EXPECT_FALSE(flushed->dated);
}

TEST(RequestParserTest, GarbageIsSkippedAndCounted) {
  RequestParser p;
  // The length 5 is given because the bytes start with a zero, which would otherwise end the text
  // at once.
  p.append(QByteArray("\x00\xff\x01zz", 5) + "LXLS" + "RQx" + "RQ[7]31/02/2004" + "RQ[99999999999]QT");
  const auto got = parseAll(p, true);
  ASSERT_EQ(got.size(), 4U);
  EXPECT_EQ(got[0].text, "LS");
  EXPECT_EQ(got[1].text, "RQ[7]31/02/2004");
  EXPECT_EQ(got[3].text, "QT");
  // The skipped bytes are the five leading ones, "LX" and "RQx". Requests with an impossible date
  // or id are not among them: they are still handed out, marked as bad.
  EXPECT_EQ(p.skippedBytes(), 5 + 2 + 3);
  RequestParser q;
  q.append("RQ[7]31/02/2004RQ[99999999999]");
  auto bad = q.next(true);
  ASSERT_TRUE(bad);
  // dated says that a date text was there, day that it names a real day. 31 February has the first
  // without the second, so a caller that looks at day alone would take it for a request without a
  // date.
  EXPECT_TRUE(bad->dated);
  EXPECT_FALSE(bad->day.has_value());
  auto huge = q.next(true);
  ASSERT_TRUE(huge);
  EXPECT_FALSE(huge->idValid);
}

TEST(RequestParserTest, AnEndlessRequestOverflows) {
  RequestParser p(1000);
  // Three bytes of "RQ[" and 997 digits fill the limit of 1000 exactly, and the parser still waits
  // for the bracket. One more digit is too much, which overflowed() reports after the following
  // next().
  p.append("RQ[" + QByteArray(997, '1'));
  EXPECT_FALSE(p.next().has_value());
  EXPECT_FALSE(p.overflowed());
  p.append("1");
  EXPECT_FALSE(p.next().has_value());
  EXPECT_TRUE(p.overflowed());
}

TEST(RecordRowTest, ValuesTheColumnsCannotHoldMakeTheRecordMalformed) {
  const QStringList valid =
      QString::fromLatin1("RQ[3]\t1013\t20\t40\t5\t60\t1\t0\t3\tNNE\t10\t10:05\t05.03.2004\t0\t0\t1\t1\t0")
          .split(u'\t');
  struct Case {
    int field;
    QString value;
    bool kept;
  };
  // Each case changes one field of a valid record, so a refusal can come from that field alone.
  // Fields 15 to 17 must fit 16 bits, and the text in field 9 may have 50 characters. Spaces
  // around a number and an exponent are accepted, so " 1.1e3 " is 1100, but a space before the
  // date is not.
  const Case cases[] = {
      {15, QStringLiteral("32767"), true},
      {15, QStringLiteral("32768"), false},
      {16, QStringLiteral("-32768"), true},
      {16, QStringLiteral("-32769"), false},
      {17, QStringLiteral("1e9"), false},
      {9, QString(50, u'N'), true},
      {9, QString(51, u'N'), false},
      {11, QStringLiteral("10:05:00"), false},
      {12, QStringLiteral(" 05.03.2004"), false},
      {12, QStringLiteral("5.3.2004"), true},
      // Numbers are whole number texts, within what a station measures.
      {3, QStringLiteral("100"), true},
      {3, QStringLiteral("100.01"), false},
      {1, QStringLiteral("499.9"), false},
      {1, QStringLiteral(" 1.1e3 "), true},
      {1, QStringLiteral("1013 hPa"), false},
      {1, QString(), true},  // a column without a value, as the server writes it
      {8, QStringLiteral("-0.1"), false},
      {10, QStringLiteral("99999.9"), true},
      {10, QStringLiteral("100000"), false},
      {6, QStringLiteral("-100"), true},
      {7, QStringLiteral("70.5"), false},
      {16, QStringLiteral("x"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    SCOPED_TRACE(c.value.toStdString());
    QStringList fields = valid;
    fields[c.field] = c.value;
    EXPECT_EQ(RecordStore::rowOf(fields, 0).has_value(), c.kept);
  }
  // The codes are integers: rounded, halves to the even neighbour.
  QStringList fields = valid;
  // Both values are needed: rounding halves up would turn 2.5 into 3, and cutting off the fraction
  // would turn 3.5 into 3. Halves to even gives 2 and 4.
  fields[15] = QStringLiteral("2.5");
  fields[16] = QStringLiteral("3.5");
  const auto row = RecordStore::rowOf(fields, 0);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->barTrend, 2);
  EXPECT_EQ(row->stability, 4);
}

}  // namespace
}  // namespace nephelon
