#pragma once
// What the options window shows and does: the audio, appearance,
// notification and identity settings as editable values, the live theme
// preview, the microphone test and level meter, and the security-level
// raise. The settings object changes only on Save; the theme and the
// microphone test act at once and are undone when the window closes any way
// other than Save (the test is stopped by every close).

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "app/Models/ViewModelBase.h"
#include "app/Services/Settings/AppSettings.h"
#include "app/ViewModels/IdentityRaiser.h"
#include "app/ViewModels/OptionsHost.h"
#include "interop/AudioDeviceInfo.h"
#include "interop/NativeClient.h"

namespace Quorvelle::App::ViewModels {

class OptionsViewModel : public ViewModelBase {
  Q_OBJECT
  Q_PROPERTY(QStringList InputDevices READ InputDevices CONSTANT)
  Q_PROPERTY(int InputDeviceIndex READ InputDeviceIndex WRITE SetInputDeviceIndex NOTIFY InputDeviceIndexChanged)
  Q_PROPERTY(double InputVolume READ InputVolume WRITE SetInputVolume NOTIFY InputVolumeChanged)
  Q_PROPERTY(int InputModeIndex READ InputModeIndex WRITE SetInputModeIndex NOTIFY InputModeIndexChanged)
  Q_PROPERTY(double VadThreshold READ VadThreshold WRITE SetVadThreshold NOTIFY VadThresholdChanged)
  Q_PROPERTY(QString ThresholdText READ ThresholdText NOTIFY ThresholdTextChanged)
  Q_PROPERTY(double LevelPercent READ LevelPercent NOTIFY LevelPercentChanged)
  Q_PROPERTY(bool Loopback READ Loopback WRITE SetLoopback NOTIFY LoopbackChanged)
  Q_PROPERTY(QStringList OutputDevices READ OutputDevices CONSTANT)
  Q_PROPERTY(int OutputDeviceIndex READ OutputDeviceIndex WRITE SetOutputDeviceIndex NOTIFY OutputDeviceIndexChanged)
  Q_PROPERTY(double OutputVolume READ OutputVolume WRITE SetOutputVolume NOTIFY OutputVolumeChanged)
  Q_PROPERTY(int ThemeIndex READ ThemeIndex WRITE SetThemeIndex NOTIFY ThemeIndexChanged)
  Q_PROPERTY(bool ShowTimestamps READ ShowTimestamps WRITE SetShowTimestamps NOTIFY ShowTimestampsChanged)
  Q_PROPERTY(bool NotifyOnJoinLeave READ NotifyOnJoinLeave WRITE SetNotifyOnJoinLeave NOTIFY NotifyOnJoinLeaveChanged)
  Q_PROPERTY(
      bool NotificationSounds READ NotificationSounds WRITE SetNotificationSounds NOTIFY NotificationSoundsChanged)
  Q_PROPERTY(
      double NotificationVolume READ NotificationVolume WRITE SetNotificationVolume NOTIFY NotificationVolumeChanged)
  Q_PROPERTY(QString Nickname READ Nickname WRITE SetNickname NOTIFY NicknameChanged)
  Q_PROPERTY(QString IdentityLine READ IdentityLine NOTIFY IdentityLineChanged)
  Q_PROPERTY(bool Raising READ Raising NOTIFY RaisingChanged)
  Q_PROPERTY(QString RaiseText READ RaiseText NOTIFY RaiseTextChanged)
  Q_PROPERTY(QString SaveError READ SaveError NOTIFY SaveErrorChanged)

 public:
  // The first entry of each device list, standing for the system's choice.
  static constexpr const char* kSystemDefault = "System default";
  static constexpr int kMeterIntervalMs = 60;
  static constexpr double kThresholdMin = -60.0;
  static constexpr double kThresholdMax = -5.0;
  static constexpr double kVolumeMax = 2.0;
  static constexpr double kNotificationVolumeMax = 1.0;

  // Sets a theme variant by name, for every open window.
  using ThemeApplier = std::function<void(const QString&)>;

  // Reads the settings and both device lists, starts the meter and asks the
  // raiser for the identity line; calls no handler and changes nothing.
  // after_save runs once the saved settings are on disk (it pushes them to
  // the audio engine and the views).
  OptionsViewModel(Services::AppSettings& settings, Interop::NativeClient& client, IdentityRaiser& raiser,
                   ThemeApplier apply_theme, std::function<void()> after_save, QObject* parent = nullptr);
  // Over the process's settings and the session's client and raiser; a
  // save hands the saved settings to the session.
  OptionsViewModel(OptionsHost& host, ThemeApplier apply_theme, QObject* parent = nullptr);

  const QStringList& InputDevices() const { return input_names_; }
  int InputDeviceIndex() const { return input_index_; }
  void SetInputDeviceIndex(int value) { SetField(input_index_, value, "InputDeviceIndex"); }
  double InputVolume() const { return input_volume_; }
  void SetInputVolume(double value) { SetField(input_volume_, value, "InputVolume"); }
  int InputModeIndex() const { return input_mode_index_; }
  void SetInputModeIndex(int value) { SetField(input_mode_index_, value, "InputModeIndex"); }
  double VadThreshold() const { return vad_threshold_; }
  // Also shows the new value in ThresholdText.
  void SetVadThreshold(double value);
  const QString& ThresholdText() const { return threshold_text_; }
  double LevelPercent() const { return level_percent_; }
  bool Loopback() const { return loopback_; }
  // Turns the native microphone test on or off as the value changes.
  void SetLoopback(bool value);

  const QStringList& OutputDevices() const { return output_names_; }
  int OutputDeviceIndex() const { return output_index_; }
  void SetOutputDeviceIndex(int value) { SetField(output_index_, value, "OutputDeviceIndex"); }
  double OutputVolume() const { return output_volume_; }
  void SetOutputVolume(double value) { SetField(output_volume_, value, "OutputVolume"); }

  // 0 "Dark", 1 "Light"; a change previews that variant at once.
  int ThemeIndex() const { return theme_index_; }
  void SetThemeIndex(int value);
  bool ShowTimestamps() const { return show_timestamps_; }
  void SetShowTimestamps(bool value) { SetField(show_timestamps_, value, "ShowTimestamps"); }
  bool NotifyOnJoinLeave() const { return notify_join_leave_; }
  void SetNotifyOnJoinLeave(bool value) { SetField(notify_join_leave_, value, "NotifyOnJoinLeave"); }
  bool NotificationSounds() const { return notification_sounds_; }
  void SetNotificationSounds(bool value) { SetField(notification_sounds_, value, "NotificationSounds"); }
  double NotificationVolume() const { return notification_volume_; }
  void SetNotificationVolume(double value) { SetField(notification_volume_, value, "NotificationVolume"); }
  const QString& Nickname() const { return nickname_; }
  void SetNickname(const QString& value) { SetField(nickname_, value, "Nickname"); }

  // The uid and the security level, once the raiser has read them.
  const QString& IdentityLine() const { return identity_line_; }
  bool Raising() const { return raising_; }
  QString RaiseText() const;

  // Why the last Save wrote nothing; empty before and after a Save that worked.
  const QString& SaveError() const { return save_error_; }

  // Writes every field into the settings and saves them, then runs
  // after_save; true when the window may close. When the file cannot be
  // written the settings object is put back as it was, nothing is applied,
  // SaveError says why and the result is false, so the window stays open.
  Q_INVOKABLE bool Save();
  Q_INVOKABLE void RaiseSecurityLevel();
  // Every way of closing ends here (once): the meter stops, the microphone
  // test is turned off, and unless Save ran the stored theme is applied
  // again, undoing any preview.
  Q_INVOKABLE void Closed();

  // The meter's value for an input level: -60 dB and below 0, 0 dB and
  // above 100, linear between.
  static double LevelPercentFor(double level_db);
  // A threshold as the label shows it: rounded to whole decibels in the
  // current locale, then " dB".
  static QString FormatThreshold(double value_db);

 signals:
  void InputDeviceIndexChanged();
  void InputVolumeChanged();
  void InputModeIndexChanged();
  void VadThresholdChanged();
  void ThresholdTextChanged();
  void LevelPercentChanged();
  void LoopbackChanged();
  void OutputDeviceIndexChanged();
  void OutputVolumeChanged();
  void ThemeIndexChanged();
  void ShowTimestampsChanged();
  void NotifyOnJoinLeaveChanged();
  void NotificationSoundsChanged();
  void NotificationVolumeChanged();
  void NicknameChanged();
  void IdentityLineChanged();
  void RaisingChanged();
  void RaiseTextChanged();
  void SaveErrorChanged();

 private:
  void UpdateMeter();
  void ShowIdentity(const QString& uid, int level);
  void SetRaising(bool value);
  QString ThemeName() const;

  Services::AppSettings& settings_;
  Interop::NativeClient& client_;
  IdentityRaiser& raiser_;
  ThemeApplier apply_theme_;
  std::function<void()> after_save_;

  QList<Interop::AudioDeviceInfo> input_devices_;
  QList<Interop::AudioDeviceInfo> output_devices_;
  QStringList input_names_;
  QStringList output_names_;
  int input_index_ = 0;
  int output_index_ = 0;
  double input_volume_ = 1.0;
  int input_mode_index_ = 0;
  double vad_threshold_ = -40.0;
  QString threshold_text_;
  double level_percent_ = 0.0;
  bool loopback_ = false;
  double output_volume_ = 1.0;
  int theme_index_ = 0;
  bool show_timestamps_ = true;
  bool notify_join_leave_ = true;
  bool notification_sounds_ = true;
  double notification_volume_ = 0.8;
  QString nickname_;
  QString identity_line_;
  bool raising_ = false;
  QString save_error_;

  QTimer meter_;
  bool saved_ = false;
  bool closed_ = false;
};

}  // namespace Quorvelle::App::ViewModels
