#pragma once
// The eleven notification sounds: embedded MP3s written once into the
// "sounds" folder of the settings folder (a file already there, the user's
// own included, is never replaced) and played by name through the native
// engine, honouring the user's sound setting and volume at every call.
// Interface thread only.

#include <QSet>
#include <QString>
#include <QStringList>

namespace Quorvelle::Interop {
class NativeClient;
}

namespace Quorvelle::App::Services {

class Sounds {
 public:
  // The names, in the order they are extracted.
  static const QStringList& Names();
  // The embedded recording of a name (a Qt resource path).
  static QString ResourcePath(const QString& name);

  // Works out the folder and extracts. The client must outlive this object.
  explicit Sounds(Interop::NativeClient& client);

  // The sound folder; empty when the settings folder could not be made.
  const QString& Folder() const { return folder_; }

  // Writes each missing file in one step. A folder or file that cannot be
  // written becomes a notice; start-up goes on without that sound.
  void Extract();

  // Plays the file of the name when sounds are on and the file exists; a
  // name outside the list plays when such a file is there.
  // Within one tick of the event pump, the first Play of a name plays and
  // the others are passed over: a burst of joins or messages sounds once,
  // and the engine is not handed copies it could only pile up.
  class Tick {
   public:
    explicit Tick(Sounds& sounds) : sounds_(sounds) { sounds_.in_tick_ = true; }
    ~Tick() {
      sounds_.in_tick_ = false;
      sounds_.played_in_tick_.clear();
    }
    Tick(const Tick&) = delete;
    Tick& operator=(const Tick&) = delete;

   private:
    Sounds& sounds_;
  };

  void Play(const QString& name);

 private:
  Interop::NativeClient& client_;
  QString folder_;
  bool in_tick_ = false;
  QSet<QString> played_in_tick_;
};

}  // namespace Quorvelle::App::Services
