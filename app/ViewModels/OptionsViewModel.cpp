/*
 * Turns the options window's choices into plain fields filled once from the stored settings, and
 * writes them back together when the user saves. Edits reach only those fields, while the theme
 * preview and the microphone test act at once through the theme callback and the native API. A
 * timer polls the client for the level meter, and the raiser's signals fill in the identity line
 * and the raise button's text. Two flags, saved and closed, decide whether a preview is undone and
 * which calls still have an effect.
 */
#include "app/ViewModels/OptionsViewModel.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "app/Services/Shared/AsciiText.h"
#include "interop/NativeApi.h"

namespace Quorvelle::App::ViewModels {

using Interop::AudioDeviceInfo;

namespace {

// Serves as both offset and, negated, span of the meter's scale, so it must stay below zero.
constexpr double kMeterFloorDb = -60.0;

// The extra first row shifts every device down by one; the two lookups below rely on that shift.
QStringList NamesWithDefault(const QList<AudioDeviceInfo>& devices) {
  QStringList names{QString::fromLatin1(OptionsViewModel::kSystemDefault)};
  for (const AudioDeviceInfo& device : devices) names.append(device.Name());
  return names;
}

// The list entry of a stored id: 0 ("System default") for the empty id and
// for an id no longer listed, else one past the first device that has it.
int EntryForId(const QList<AudioDeviceInfo>& devices, const QString& id) {
  if (id.isEmpty()) return 0;
  // With ids "a" and "b" listed, "b" is found at i = 1 and gives entry 2, which IdForEntry maps
  // back to devices[1].
  for (qsizetype i = 0; i < devices.size(); ++i) {
    if (devices[i].Id() == id) return static_cast<int>(i) + 1;
  }
  return 0;
}

// The id a list entry stores: "" for "System default" or anything off the list.
QString IdForEntry(const QList<AudioDeviceInfo>& devices, int entry) {
  if (entry < 1 || entry > devices.size()) return QString();
  return devices[entry - 1].Id();
}

}  // namespace

// Both device lists are read once, so an entry number keeps meaning the same device until Save.
OptionsViewModel::OptionsViewModel(Services::AppSettings& settings, Interop::NativeClient& client,
                                   IdentityRaiser& raiser, ThemeApplier apply_theme, std::function<void()> after_save,
                                   QObject* parent)
    : settings_(settings),
      client_(client),
      raiser_(raiser),
      apply_theme_(std::move(apply_theme)),
      after_save_(std::move(after_save)),
      input_devices_(Interop::NativeClient::Devices(false)),
      output_devices_(Interop::NativeClient::Devices(true)) {
  setParent(parent);
  input_names_ = NamesWithDefault(input_devices_);
  output_names_ = NamesWithDefault(output_devices_);
  // The fields are set directly, not through the setters, so loading neither signals a change nor
  // previews a theme.
  input_index_ = EntryForId(input_devices_, settings.InputDeviceId);
  output_index_ = EntryForId(output_devices_, settings.OutputDeviceId);
  // The sliders hold values inside their ranges; Save stores what they show.
  input_volume_ = std::clamp(static_cast<double>(settings.InputVolume), 0.0, kVolumeMax);
  output_volume_ = std::clamp(static_cast<double>(settings.OutputVolume), 0.0, kVolumeMax);
  notification_volume_ = std::clamp(static_cast<double>(settings.NotificationVolume), 0.0, kNotificationVolumeMax);
  vad_threshold_ = std::clamp(static_cast<double>(settings.VadThresholdDb), kThresholdMin, kThresholdMax);
  threshold_text_ = FormatThreshold(static_cast<double>(settings.VadThresholdDb));
  // A stored mode outside 0 to 2, say 7, becomes -1, which Save writes back as VoiceActivation.
  const int mode = static_cast<int>(settings.InputMode);
  input_mode_index_ = mode >= 0 && mode <= 2 ? mode : -1;
  theme_index_ = Services::EqualsIgnoringAsciiCase(settings.Theme, u"Light") ? 1 : 0;
  show_timestamps_ = settings.ShowTimestamps;
  notify_join_leave_ = settings.NotifyOnJoinLeave;
  notification_sounds_ = settings.NotificationSounds;
  nickname_ = settings.Nickname;
  // A raise may already be running; RunningChanged would report only its next change.
  raising_ = raiser.Running();

  // Connected before Refresh, so an answer emitted during that call is not missed.
  connect(&raiser, &IdentityRaiser::IdentityRead, this, &OptionsViewModel::ShowIdentity);
  connect(&raiser, &IdentityRaiser::RunningChanged, this, &OptionsViewModel::SetRaising);
  raiser.Refresh();

  meter_.setInterval(kMeterIntervalMs);
  connect(&meter_, &QTimer::timeout, this, &OptionsViewModel::UpdateMeter);
  meter_.start();
}

// The callback keeps a reference to the host, so the host must outlive this object.
OptionsViewModel::OptionsViewModel(OptionsHost& host, ThemeApplier apply_theme, QObject* parent)
    : OptionsViewModel(
          Services::AppSettings::Current(), host.Client(), host.Raiser(), std::move(apply_theme),
          [&host] { host.ApplySavedSettings(); }, parent) {}

// Only the label is rounded: -37.6 reads "-38 dB", yet Save stores -37.6 as a float.
void OptionsViewModel::SetVadThreshold(double value) {
  SetField(vad_threshold_, value, "VadThreshold");
  SetField(threshold_text_, FormatThreshold(value), "ThresholdText");
}

void OptionsViewModel::SetLoopback(bool value) {
  if (!SetField(loopback_, value, "Loopback")) return;
  Interop::NativeApi::Current().audio_set_loopback(client_.Handle(), value ? 1 : 0);
}

void OptionsViewModel::SetThemeIndex(int value) {
  // The index must change first, because ThemeName reads it.
  if (!SetField(theme_index_, value, "ThemeIndex")) return;
  apply_theme_(ThemeName());
}

QString OptionsViewModel::ThemeName() const {
  return theme_index_ == 1 ? QStringLiteral("Light") : QStringLiteral("Dark");
}

QString OptionsViewModel::RaiseText() const {
  return raising_ ? QStringLiteral("Working...") : QStringLiteral("Raise security level");
}

bool OptionsViewModel::Save() {
  // After a success, a repeated call returns true without writing again; after a failure, Save can
  // be retried until the window closes.
  if (closed_ || saved_) return saved_;
  // The shared settings object is edited in place before the write, so a failed write needs this
  // copy to restore it.
  const Services::AppSettings before = settings_;
  settings_.InputDeviceId = IdForEntry(input_devices_, input_index_);
  settings_.OutputDeviceId = IdForEntry(output_devices_, output_index_);
  settings_.InputMode =
      input_mode_index_ < 0 ? Interop::InputMode::VoiceActivation : static_cast<Interop::InputMode>(input_mode_index_);
  settings_.VadThresholdDb = static_cast<float>(vad_threshold_);
  settings_.InputVolume = static_cast<float>(input_volume_);
  settings_.OutputVolume = static_cast<float>(output_volume_);
  settings_.Theme = ThemeName();
  settings_.Nickname = nickname_.trimmed();
  settings_.ShowTimestamps = show_timestamps_;
  settings_.NotifyOnJoinLeave = notify_join_leave_;
  settings_.NotificationSounds = notification_sounds_;
  settings_.NotificationVolume = static_cast<float>(notification_volume_);
  QString error;
  if (!settings_.Save(&error)) {
    settings_ = before;
    SetField(save_error_, QStringLiteral("The settings were not saved: ") + error, "SaveError");
    return false;
  }
  SetField(save_error_, QString(), "SaveError");
  // Set before the callback, so a close triggered from inside it does not revert the theme.
  saved_ = true;
  after_save_();
  return true;
}

void OptionsViewModel::RaiseSecurityLevel() {
  // Closing blocks new raises only; one already running continues in the raiser.
  if (closed_) return;
  raiser_.Raise();
}

void OptionsViewModel::Closed() {
  if (closed_) return;
  closed_ = true;
  meter_.stop();
  Interop::NativeApi::Current().audio_set_loopback(client_.Handle(), 0);
  // Without a successful Save, settings_ still holds the theme from before the preview.
  if (!saved_) apply_theme_(settings_.Theme);
}

double OptionsViewModel::LevelPercentFor(double level_db) {
  // For -15 dB: (-15 + 60) / 60 * 100 = 75.
  const double percent = (level_db - kMeterFloorDb) / -kMeterFloorDb * 100.0;
  if (!(percent > 0.0)) return 0.0;  // also NaN
  return std::min(percent, 100.0);
}

QString OptionsViewModel::FormatThreshold(double value_db) {
  // Half values move away from zero: -12.5 becomes "-13 dB" in a locale with a plain minus sign.
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  // Rounded half away from zero first, so no digit is left to the formatter's own rounding.
  return locale.toString(std::round(value_db), 'f', 0) + QStringLiteral(" dB");
}

void OptionsViewModel::UpdateMeter() {
  SetField(level_percent_, LevelPercentFor(static_cast<double>(client_.InputLevelDb())), "LevelPercent");
}

void OptionsViewModel::ShowIdentity(const QString& uid, int level) {
  SetField(identity_line_, uid + QStringLiteral("  (security level ") + QString::number(level) + QStringLiteral(")"),
           "IdentityLine");
}

void OptionsViewModel::SetRaising(bool value) {
  // RaiseText is computed from raising_ and has no field of its own, so its change is announced by
  // hand, after raising_ is updated.
  if (SetField(raising_, value, "Raising")) OnPropertyChanged("RaiseText");
}

}  // namespace Quorvelle::App::ViewModels
