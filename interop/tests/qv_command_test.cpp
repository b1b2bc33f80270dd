// The application's command model: the vectors it shares with the native
// codec, its own reading rules (unknown escapes, strict numbers, row lookup
// with negative rows), editing, and a seeded cross-check against the native
// codec over valid UTF-8.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/command.h"
#include "interop/QvCommand.h"
#include "tests/vectors/command_vectors.h"

namespace Quorvelle::Interop {
namespace {

namespace vectors = qv::vectors;

// Passes the length of the view, so a NUL inside a vector does not cut the text short.
QString U(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

std::string Utf8(const QString& text) { return text.toStdString(); }

// Builds the expected rows with app_value and not the plain field value, because the application
// reads an escape outside the table differently from the native codec. A record without fields
// still gives an empty row.
QList<QvCommand::Row> AppRows(const std::vector<vectors::Record>& records) {
  QList<QvCommand::Row> rows;
  for (const auto& record : records) {
    // The reference stays good only until the next emplaceBack, which may move the rows, so each
    // row is filled before the next one is added.
    QvCommand::Row& row = rows.emplaceBack();
    for (const auto& field : record) row.append({U(field.key), U(vectors::app_value(field))});
  }
  return rows;
}

// Names each case by its vector's label. gtest accepts only letters, digits and underscores here
// and needs the names within a suite to be unique, so a new vector's label must keep to that.
template <typename Vector>
std::string RowName(const testing::TestParamInfo<Vector>& info) {
  return std::string(info.param.label);
}

class QvCommandVectorTest : public testing::TestWithParam<vectors::CommandVector> {};

TEST_P(QvCommandVectorTest, ReadsNameAndRowsWithTheAppColumn) {
  const auto& row = GetParam();
  const QvCommand command = QvCommand::Parse(U(row.text));
  EXPECT_EQ(command.Name, U(row.name));
  EXPECT_EQ(command.Rows, AppRows(row.records));
}

// The expected bytes come from app_serialized, since a backslash dropped while reading cannot be
// written again. The next test starts from the native values and so compares with the native text.
TEST_P(QvCommandVectorTest, WritesWhatItReadByteForByte) {
  const auto& row = GetParam();
  EXPECT_EQ(Utf8(QvCommand::Parse(U(row.text)).Serialize()), vectors::app_serialized(row));
}

TEST_P(QvCommandVectorTest, WritesACommandBuiltFromTheNativeValuesAsTheNativeCodecDoes) {
  const auto& row = GetParam();
  QvCommand command(U(row.name));
  // A new command already holds one empty row, which would otherwise be written ahead of the
  // vector's own rows.
  command.Rows.clear();
  for (const auto& record : row.records) {
    QvCommand::Row& built = command.Rows.emplaceBack();
    // Appends directly because Set would replace an earlier pair with the same key, and a record
    // that repeats a key would lose one.
    for (const auto& field : record) built.append({U(field.key), U(field.value)});
  }
  EXPECT_EQ(Utf8(command.Serialize()), row.serialized);
}

TEST_P(QvCommandVectorTest, RereadsItsOwnText) {
  const auto& row = GetParam();
  const QvCommand first = QvCommand::Parse(U(row.text));
  const QvCommand again = QvCommand::Parse(first.Serialize());
  // The flag is checked both ways: a vector marked as not surviving must really change in its name
  // or rows, so a wrong mark fails instead of passing unseen.
  if (row.reparses_same) {
    EXPECT_EQ(again.Name, first.Name);
    EXPECT_EQ(again.Rows, first.Rows);
  } else {
    EXPECT_TRUE(again.Name != first.Name || again.Rows != first.Rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, QvCommandVectorTest, testing::ValuesIn(vectors::kCommandVectors),
                         RowName<vectors::CommandVector>);

class QvCommandEscapeTest : public testing::TestWithParam<vectors::EscapeVector> {};

TEST_P(QvCommandEscapeTest, EscapesAsTheTableSays) {
  EXPECT_EQ(Utf8(QvCommand::Escape(U(GetParam().raw))), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(Shared, QvCommandEscapeTest, testing::ValuesIn(vectors::kEscapeVectors),
                         RowName<vectors::EscapeVector>);

class QvCommandUnescapeTest : public testing::TestWithParam<vectors::UnescapeVector> {};

// Compares with the vector's app column, the reading in which an unknown escape loses its
// backslash.
TEST_P(QvCommandUnescapeTest, KeepsOnlyTheCharacterOfAnUnknownEscape) {
  EXPECT_EQ(Utf8(QvCommand::Unescape(U(GetParam().text))), GetParam().app);
}

INSTANTIATE_TEST_SUITE_P(Shared, QvCommandUnescapeTest, testing::ValuesIn(vectors::kUnescapeVectors),
                         RowName<vectors::UnescapeVector>);

class QvCommandNumberTest : public testing::TestWithParam<vectors::NumberVector> {};

TEST_P(QvCommandNumberTest, ReadsTheWholeValueStrictly) {
  const auto& row = GetParam();
  QvCommand command(QStringLiteral("x"));
  // The value is stored as it stands, without passing through Parse, so the number readers see
  // exactly the vector's text.
  command.Set(QStringLiteral("n"), U(row.value));
  // One default serves both readers, cast for the signed one. A vector without an expected number
  // must give this default, whether its text is malformed or out of range for that type.
  const auto fallback = static_cast<int64_t>(vectors::kNumberDefault);
  EXPECT_EQ(command.GetLong(QStringLiteral("n"), 0, fallback), row.app_long.value_or(fallback));
  EXPECT_EQ(command.GetULong(QStringLiteral("n"), 0, vectors::kNumberDefault),
            row.app_ulong.value_or(vectors::kNumberDefault));
}

INSTANTIATE_TEST_SUITE_P(Shared, QvCommandNumberTest, testing::ValuesIn(vectors::kNumberVectors),
                         RowName<vectors::NumberVector>);

class QvCommandFindTest : public testing::TestWithParam<vectors::FindVector> {};

TEST_P(QvCommandFindTest, LooksInTheRowThenRowZero) {
  const auto& row = GetParam();
  const auto found = QvCommand::Parse(U(row.text)).Find(U(row.key), static_cast<int>(row.record));
  // Stops the test on a mismatch, so that row.value is known to hold something when it is read
  // below.
  ASSERT_EQ(found.has_value(), row.value.has_value());
  if (found) {
    EXPECT_EQ(Utf8(*found), *row.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, QvCommandFindTest, testing::ValuesIn(vectors::kFindVectors),
                         RowName<vectors::FindVector>);

// Cases that only the application model has.

TEST(QvCommandTest, ANewCommandHasOneEmptyRowAndWritesNothing) {
  const QvCommand command;
  EXPECT_TRUE(command.Name.isEmpty());
  ASSERT_EQ(command.Rows.size(), 1);
  EXPECT_TRUE(command.Rows[0].isEmpty());
  EXPECT_EQ(command.Serialize(), QString());
}

TEST(QvCommandTest, ANegativeRowFallsBackToRowZero) {
  // k exists only in row 0 and j only in row 1, so the two look-ups show where a negative row
  // leads.
  const QvCommand command = QvCommand::Parse(QStringLiteral("x k=0|j=1"));
  EXPECT_EQ(command.Find(QStringLiteral("k"), -1), QStringLiteral("0"));
  // Row -1 does not count back from the end: j stands in the last row and is still not found.
  EXPECT_EQ(command.Find(QStringLiteral("j"), -1), std::nullopt);
  // The 0 is the value read from row 0; a failed look-up would have given 9.
  EXPECT_EQ(command.GetLong(QStringLiteral("k"), -1, 9), 0);
}

TEST(QvCommandTest, SetReplacesTheFirstEqualKeyOfTheLastRowOnly) {
  // Parse keeps both k pairs of row 0, and Set must leave them alone because it works on the last
  // row.
  QvCommand command = QvCommand::Parse(QStringLiteral("x k=1 k=2|k=5"));
  command.Set(QStringLiteral("k"), QStringLiteral("3"));
  EXPECT_EQ(command.Serialize(), QStringLiteral("x k=1 k=2|k=3"));
  // NewRow makes the added row the last one, so this Set appends k=4 there and does not replace
  // the k=3 before it.
  command.NewRow().Set(QStringLiteral("k"), QStringLiteral("4"));
  EXPECT_EQ(command.Serialize(), QStringLiteral("x k=1 k=2|k=3|k=4"));
}

TEST(QvCommandTest, SettingAKeyTwiceKeepsOnePairWithTheSecondValue) {
  QvCommand command(QStringLiteral("chat"));
  command.Set(QStringLiteral("msg"), QStringLiteral("a")).Set(QStringLiteral("msg"), QStringLiteral("b"));
  EXPECT_EQ(command.Serialize(), QStringLiteral("chat msg=b"));
}

TEST(QvCommandTest, AnAbsentValueIsWrittenAsTheBareKey) {
  QvCommand command(QStringLiteral("clientinit"));
  command.Set(QStringLiteral("password"), QString()).Set(QStringLiteral("name"), QStringLiteral("a b"));
  EXPECT_EQ(command.Serialize(), QStringLiteral("clientinit password name=a\\sb"));
  // The key is present with an empty value, which differs from nullopt, the answer for a missing
  // key.
  EXPECT_EQ(command.Find(QStringLiteral("password")), QString(""));
}

TEST(QvCommandTest, NumbersAreWrittenInPlainDecimal) {
  QvCommand command(QStringLiteral("x"));
  // The plain int arguments go through the template. Without it they would convert equally well to
  // int64_t and uint64_t, and the call would be ambiguous. The two limits check that the signed
  // and unsigned paths stay apart: the largest uint64_t does not fit an int64_t.
  command.Set(QStringLiteral("a"), -5)
      .Set(QStringLiteral("b"), 0)
      .Set(QStringLiteral("c"), std::numeric_limits<int64_t>::min())
      .Set(QStringLiteral("d"), std::numeric_limits<uint64_t>::max())
      .Set(QStringLiteral("e"), uint16_t{9987});
  EXPECT_EQ(command.Serialize(), QStringLiteral("x a=-5 b=0 c=-9223372036854775808 d=18446744073709551615 e=9987"));
}

TEST(QvCommandTest, ChatWithASpaceRoundTrips) {
  QvCommand chat(QStringLiteral("chat"));
  chat.Set(QStringLiteral("scope"), 2).Set(QStringLiteral("msg"), QStringLiteral("hi there"));
  const QString text = chat.Serialize();
  EXPECT_EQ(text, QStringLiteral("chat scope=2 msg=hi\\sthere"));
  const QvCommand back = QvCommand::Parse(text);
  EXPECT_EQ(back.Name, chat.Name);
  EXPECT_EQ(back.Rows, chat.Rows);
}

TEST(QvCommandTest, AnUnknownEscapeBeforeACharacterOutsideTheBasicPlaneKeepsTheWholeCharacter) {
  // U+1F600 is two UTF-16 units; the backslash must not split them.
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
  EXPECT_EQ(QvCommand::Unescape(u'\\' + face), face);
  // The same rule inside a whole command, where the escape is the last thing in the text.
  EXPECT_EQ(QvCommand::Parse(QStringLiteral("x k=\\") + face).Find(QStringLiteral("k")), face);
}

// A long list is read a few rows at a time; whatever the step, the rows
// come out as one reading gives them, and none is read before it is asked for.
TEST(QvCommandTest, RowsReadInStepsAreTheRowsOfOneReading) {
  // Shapes where a stop between rows could go wrong: empty rows in the middle and at the end, a
  // lone bar, leading and repeated spaces, a backslash next to a bar, a first word with an equals
  // sign, and a backslash that ends the text.
  const QString texts[] = {
      QStringLiteral("list a=1|a=2|a=3|a=4|a=5"),
      QStringLiteral("list a=1|a=2|"),
      QStringLiteral("list a=1||a=3||"),
      QStringLiteral("|"),
      QStringLiteral("   list k=x\\|y|k=\\p z=2 |  |last"),
      QStringLiteral("k=no\\name|k=2"),
      QStringLiteral("list a=\\"),
  };
  for (const QString& text : texts) {
    // One full reading is the reference, so no rows are written out by hand.
    const QvCommand whole = QvCommand::Parse(text);
    for (const qsizetype step : {1, 2, 3}) {
      SCOPED_TRACE(text.toStdString() + " step " + std::to_string(step));
      QvCommand stepped = QvCommand::ParseFirstRows(text, step);
      // The first reading may give fewer rows than the step when the text is short, but never
      // more.
      EXPECT_LE(stepped.Rows.size(), step);
      qsizetype reads = 0;
      while (stepped.HasUnreadRows()) {
        const qsizetype before = stepped.Rows.size();
        stepped.ReadRows(step);
        EXPECT_GE(stepped.Rows.size(), before);
        EXPECT_LE(stepped.Rows.size(), before + step);
        // A ReadRows that made no progress would loop for ever. The texts hold a handful of rows
        // each, so 100 reads are far out of reach unless it is stuck.
        ASSERT_LT(++reads, 100);
      }
      EXPECT_EQ(stepped.Name, whole.Name);
      EXPECT_EQ(stepped.Rows, whole.Rows);
    }
  }
}

// The cross-check: random commands over valid UTF-8 with every structural
// character in their values, built in both codecs, must write the same bytes;
// the written text must read back to the same pairs in both.

class RandomText {
 public:
  // A fixed seed gives the same draws on each run with the same standard library, so a failing
  // round can be repeated.
  explicit RandomText(uint32_t seed) : engine_(seed) {}

  // Values: anything, including the escape table and multi-byte characters.
  QString Value() { return Text(kValueAlphabet); }
  // Names and keys: nothing structural, never empty (so they read back).
  QString Word() {
    // Text can come out empty, about one time in twelve, so the draw is repeated until it holds
    // something. An empty name or key would not meet the conditions for reading back.
    QString word;
    while (word.isEmpty()) word = Text(kWordAlphabet);
    return word;
  }
  // Gives 0 to n - 1, both ends included. n must be at least 1, because the distribution needs a
  // range that is not reversed.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }

 private:
  // Joins 0 to 11 entries of the alphabet. An entry is added whole, so a character of two UTF-16
  // units is never cut in half and the text stays valid UTF-8 when converted.
  QString Text(const std::vector<QString>& alphabet) {
    QString text;
    const int length = Below(12);
    for (int i = 0; i < length; ++i) text += alphabet[static_cast<size_t>(Below(static_cast<int>(alphabet.size())))];
    return text;
  }

  // Covers characters of one, two, three and four UTF-8 bytes, none of them structural.
  inline static const std::vector<QString> kWordAlphabet = {QStringLiteral("a"),
                                                            QStringLiteral("Z"),
                                                            QStringLiteral("0"),
                                                            QStringLiteral("_"),
                                                            QString::fromUtf8("\xC3\xAB"),
                                                            QString::fromUtf8("\xE6\x97\xA5"),
                                                            QString::fromUtf8("\xF0\x9F\x98\x80")};
  // The letters s and p are here so that a value can hold a real backslash followed by one of
  // them. That looks like an escape, yet must come back as two characters.
  inline static const std::vector<QString> kValueAlphabet = {QStringLiteral("a"),
                                                             QStringLiteral(" "),
                                                             QStringLiteral("|"),
                                                             QStringLiteral("\\"),
                                                             QStringLiteral("/"),
                                                             QStringLiteral("="),
                                                             QStringLiteral("\a"),
                                                             QStringLiteral("\b"),
                                                             QStringLiteral("\t"),
                                                             QStringLiteral("\n"),
                                                             QStringLiteral("\v"),
                                                             QStringLiteral("\f"),
                                                             QStringLiteral("\r"),
                                                             QStringLiteral("s"),
                                                             QStringLiteral("p"),
                                                             QString::fromUtf8("\xC3\xAB"),
                                                             QString::fromUtf8("\xE6\x97\xA5"),
                                                             QString::fromUtf8("\xF0\x9F\x98\x80")};

  // Each draw moves this state on, so adding, removing or reordering draws changes all the
  // commands that follow.
  std::mt19937 engine_;
};

TEST(QvCommandCrossCheck, BothCodecsWriteAndReadRandomCommandsAlike) {
  RandomText random(20240611);
  for (int round = 0; round < 2000; ++round) {
    QvCommand app(random.Word());
    qv::Command native(Utf8(app.Name));
    const int rows = 1 + random.Below(3);
    for (int r = 0; r < rows; ++r) {
      // Both commands start with a row ready to fill, so a new one is opened only from the second
      // row on.
      if (r > 0) {
        app.NewRow();
        native.new_record();
      }
      // At least one pair in each row, since an empty last row does not survive writing and
      // reading.
      const int pairs = 1 + random.Below(4);
      for (int p = 0; p < pairs; ++p) {
        // Key and value are drawn in separate statements because the order in which function
        // arguments are evaluated is not fixed, and another order would change the sequence. A key
        // can repeat within a row by chance; the bytes then match only if both codecs treat the
        // repeat alike.
        const QString key = random.Word();
        const QString value = random.Value();
        app.Set(key, value);
        native.add(Utf8(key), Utf8(value));
      }
    }
    const std::string written = native.serialize();
    // Ends the test at the first difference, since comparing the readings of two different texts
    // would say little.
    ASSERT_EQ(Utf8(app.Serialize()), written) << "round " << round;

    qv::Command native_back;
    qv::Command::parse(written, native_back);
    // Both codecs read the same bytes, and their readings are compared with each other, not with
    // the commands they were written from.
    const QvCommand app_back = QvCommand::Parse(U(written));
    ASSERT_EQ(Utf8(app_back.Name), native_back.name) << written;
    // The row and pair counts are asserted before the loops index both sides, so a short result
    // fails here and is not read past its end.
    ASSERT_EQ(static_cast<size_t>(app_back.Rows.size()), native_back.records.size()) << written;
    for (size_t r = 0; r < native_back.records.size(); ++r) {
      const auto& app_row = app_back.Rows[static_cast<qsizetype>(r)];
      ASSERT_EQ(static_cast<size_t>(app_row.size()), native_back.records[r].size()) << written;
      for (size_t p = 0; p < native_back.records[r].size(); ++p) {
        EXPECT_EQ(Utf8(app_row[static_cast<qsizetype>(p)].first), native_back.records[r][p].first);
        EXPECT_EQ(Utf8(app_row[static_cast<qsizetype>(p)].second), native_back.records[r][p].second);
      }
    }
  }
}

}  // namespace
}  // namespace Quorvelle::Interop
