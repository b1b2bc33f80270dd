#pragma once
// One audio device as the native device list names it. Immutable; two are
// equal when id, name and default flag all are. Its display text is the
// name alone, so a drop-down of devices shows names.

#include <QHashFunctions>
#include <QString>

namespace Quorvelle::Interop {

class AudioDeviceInfo {
 public:
  AudioDeviceInfo(QString id, QString name, bool is_default)
      : id_(std::move(id)), name_(std::move(name)), is_default_(is_default) {}

  // Lowercase hex of the backend's device identifier, or empty.
  const QString& Id() const { return id_; }
  const QString& Name() const { return name_; }
  bool IsDefault() const { return is_default_; }
  QString ToString() const { return name_; }

  bool operator==(const AudioDeviceInfo&) const = default;

 private:
  QString id_;
  QString name_;
  bool is_default_;
};

inline size_t qHash(const AudioDeviceInfo& device, size_t seed = 0) {
  return qHashMulti(seed, device.Id(), device.Name(), device.IsDefault());
}

}  // namespace Quorvelle::Interop
