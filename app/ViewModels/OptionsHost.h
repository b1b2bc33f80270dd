#pragma once
// What the options window needs from the running session: the native client
// whose devices it lists and tests, the identity raiser that outlives the
// window, and a way to put saved settings to use.

#include "app/ViewModels/IdentityRaiser.h"
#include "interop/NativeClient.h"

namespace Quorvelle::App::ViewModels {

class OptionsHost {
 public:
  virtual ~OptionsHost() = default;

  virtual Interop::NativeClient& Client() = 0;
  virtual IdentityRaiser& Raiser() = 0;
  // Pushes the settings just saved to the audio engine and the chat view.
  virtual void ApplySavedSettings() = 0;
};

}  // namespace Quorvelle::App::ViewModels
