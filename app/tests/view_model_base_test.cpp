// The notification base: SetField reports real changes only (NaN equal to
// NaN, references by identity, texts by content) and raises the property's
// own NOTIFY signal along with the generic notification.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <limits>

#include "app/Models/ViewModelBase.h"
#include "app/tests/notification_recorder.h"

namespace Quorvelle::App::ViewModels {
namespace {

class Sample : public ViewModelBase {
  Q_OBJECT
  Q_PROPERTY(float Level READ Level NOTIFY LevelChanged)
  Q_PROPERTY(QString Name READ Name NOTIFY NameChanged)

 public:
  float Level() const { return level_; }
  QString Name() const { return name_; }

  bool SetLevel(float value) { return SetField(level_, value, "Level"); }
  bool SetName(const QString& value) { return SetField(name_, value, "Name"); }
  bool SetCount(int value) { return SetField(count_, value, "Count"); }
  bool SetFlag(bool value) { return SetField(flag_, value, "Flag"); }
  bool SetOther(const QSharedPointer<QObject>& value) { return SetField(other_, value, "Other"); }

 signals:
  void LevelChanged();
  void NameChanged();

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
  EXPECT_FALSE(sample.SetOther({}));
  EXPECT_TRUE(recorder.Take().isEmpty());
}

TEST(ViewModelBaseTest, ARealChangeStoresNotifiesOnceAndReportsIt) {
  Sample sample;
  Testing::NotificationRecorder recorder(sample);
  QSignalSpy level_changed(&sample, &Sample::LevelChanged);
  EXPECT_TRUE(sample.SetLevel(-12.5f));
  EXPECT_TRUE(sample.SetName(QStringLiteral("ann")));
  EXPECT_TRUE(sample.SetCount(3));
  EXPECT_TRUE(sample.SetFlag(true));
  EXPECT_EQ(sample.Level(), -12.5f);
  EXPECT_EQ(level_changed.count(), 1);
  EXPECT_EQ(recorder.Take(), QStringList({"Level", "Name", "Count", "Flag"}));
}

TEST(ViewModelBaseTest, NanEqualsNan) {
  Sample sample;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(sample.SetLevel(nan));
  Testing::NotificationRecorder recorder(sample);
  EXPECT_FALSE(sample.SetLevel(nan));
  EXPECT_TRUE(recorder.Take().isEmpty());
  EXPECT_TRUE(sample.SetLevel(1.0f));
}

TEST(ViewModelBaseTest, ReferencesCompareByIdentity) {
  Sample sample;
  auto first = QSharedPointer<QObject>::create();
  auto second = QSharedPointer<QObject>::create();
  EXPECT_TRUE(sample.SetOther(first));
  EXPECT_FALSE(sample.SetOther(first));
  EXPECT_TRUE(sample.SetOther(second));
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels

#include "view_model_base_test.moc"
