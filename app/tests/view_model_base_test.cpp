// The notification base: SetField reports real changes only (NaN equal to
// NaN, references by identity, texts by content) and raises the property's
// own NOTIFY signal along with the generic notification.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <limits>
#include <ostream>
#include <string>

#include "app/Models/ViewModelBase.h"
#include "app/tests/notification_recorder.h"

namespace Quorvelle::App::ViewModels {
namespace {

// Exercises ViewModelBase through a small class with one property for each kind of value the tests
// compare. Its setters pass a field, the new value and the property's name to SetField, which
// stores the value, raises the notifications and returns whether anything changed. A recorder
// collects the generic notifications, a signal spy watches one property's own signal, and Notify
// reaches the base's name lookup directly, so that names it cannot resolve can be tested too.
class Sample : public ViewModelBase {
  Q_OBJECT
  Q_PROPERTY(float Level READ Level NOTIFY LevelChanged)
  Q_PROPERTY(QString Name READ Name NOTIFY NameChanged)
  Q_PROPERTY(int Count READ Count NOTIFY CountChanged)
  Q_PROPERTY(bool Flag READ Flag NOTIFY FlagChanged)
  Q_PROPERTY(QObject* Other READ Other NOTIFY OtherChanged)
  Q_PROPERTY(int Fixed READ Fixed CONSTANT)

 public:
  float Level() const { return level_; }
  QString Name() const { return name_; }
  int Count() const { return count_; }
  bool Flag() const { return flag_; }
  // The property is typed as a plain QObject pointer, so the getter lends one out while other_
  // keeps its share of the ownership.
  QObject* Other() const { return other_.get(); }
  int Fixed() const { return 1; }

  // The text must match the Q_PROPERTY name letter for letter, because the base finds the change
  // signal by it; the same holds for the setters below.
  bool SetLevel(float value) { return SetField(level_, value, "Level"); }
  bool SetName(const QString& value) { return SetField(name_, value, "Name"); }
  bool SetCount(int value) { return SetField(count_, value, "Count"); }
  bool SetFlag(bool value) { return SetField(flag_, value, "Flag"); }
  bool SetOther(const QSharedPointer<QObject>& value) { return SetField(other_, value, "Other"); }
  void Notify(const char* name) { OnPropertyChanged(name); }

 signals:
  void LevelChanged();
  void NameChanged();
  void CountChanged();
  void FlagChanged();
  void OtherChanged();

 private:
  float level_ = 0.0f;
  QString name_;
  int count_ = 0;
  bool flag_ = false;
  QSharedPointer<QObject> other_;
};

TEST(ViewModelBaseTest, SettingTheCurrentValueRaisesNothingAndReportsNoChange) {
  Sample sample;
  Testing::NotificationRecorder recorder(sample);
  EXPECT_FALSE(sample.SetLevel(0.0f));
  EXPECT_FALSE(sample.SetName(QString()));
  EXPECT_FALSE(sample.SetName(QStringLiteral("")));  // empty equals null: texts compare by content
  EXPECT_FALSE(sample.SetCount(0));
  EXPECT_FALSE(sample.SetFlag(false));
  // An empty shared pointer against the initial empty one: two nulls are the same reference.
  EXPECT_FALSE(sample.SetOther({}));
  EXPECT_TRUE(recorder.Take().isEmpty());
}

TEST(ViewModelBaseTest, ARealChangeStoresNotifiesOnceAndReportsIt) {
  Sample sample;
  Testing::NotificationRecorder recorder(sample);
  // The spy covers the property's own signal, the recorder the generic notification; a change has
  // to raise both.
  QSignalSpy level_changed(&sample, &Sample::LevelChanged);
  EXPECT_TRUE(sample.SetLevel(-12.5f));
  EXPECT_TRUE(sample.SetName(QStringLiteral("ann")));
  EXPECT_TRUE(sample.SetCount(3));
  EXPECT_TRUE(sample.SetFlag(true));
  EXPECT_EQ(sample.Level(), -12.5f);
  EXPECT_EQ(level_changed.count(), 1);
  // The whole list is compared, so a repeated name or a different order fails as well as a missing
  // one.
  EXPECT_EQ(recorder.Take(), QStringList({"Level", "Name", "Count", "Flag"}));
}

TEST(ViewModelBaseTest, NanEqualsNan) {
  Sample sample;
  // NaN is unequal to itself under the == operator, so a plain comparison would report a change on
  // every repeated set.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(sample.SetLevel(nan));
  // Created after the first set, so it sees only what the repeated one raises.
  Testing::NotificationRecorder recorder(sample);
  EXPECT_FALSE(sample.SetLevel(nan));
  EXPECT_TRUE(recorder.Take().isEmpty());
  // Leaving NaN for a number must still count as a change.
  EXPECT_TRUE(sample.SetLevel(1.0f));
}

TEST(ViewModelBaseTest, ReferencesCompareByIdentity) {
  Sample sample;
  // Two plain QObjects with nothing to tell them apart but their addresses.
  auto first = QSharedPointer<QObject>::create();
  auto second = QSharedPointer<QObject>::create();
  EXPECT_TRUE(sample.SetOther(first));
  EXPECT_FALSE(sample.SetOther(first));
  EXPECT_TRUE(sample.SetOther(second));
}

// A name no property with a change signal answers to is reported as a
// critical error, which the test programs' main makes fatal.
struct UnnotifiableCase {
  const char* label;
  const char* name;
};

void PrintTo(const UnnotifiableCase& row, std::ostream* os) { *os << row.label; }

class UnnotifiableNameTest : public testing::TestWithParam<UnnotifiableCase> {};

TEST_P(UnnotifiableNameTest, StopsTheTestProgramNamingClassAndName) {
  Sample sample;
  const std::string name = GetParam().name;
  // The statement runs in a child process that has to die, and its error output is matched against
  // the text as a regular expression.
  EXPECT_DEATH(sample.Notify(name.c_str()), "Sample has no property \"" + name + "\" with a change signal");
}

// Lookup is case-sensitive, and a property that exists but is CONSTANT fails like an unknown name,
// since it has no signal to raise.
INSTANTIATE_TEST_SUITE_P(Names, UnnotifiableNameTest,
                         testing::Values(UnnotifiableCase{"misspelt", "Levle"},
                                         UnnotifiableCase{"wrong_letter_case", "level"},
                                         UnnotifiableCase{"property_without_change_signal", "Fixed"}),
                         [](const testing::TestParamInfo<UnnotifiableCase>& row) {
                           return std::string(row.param.label);
                         });

}  // namespace
}  // namespace Quorvelle::App::ViewModels

#include "view_model_base_test.moc"
