#pragma once
// Who a command built after dialogs is meant for. The event pump keeps
// running while a dialog is open, so the client may leave and another may
// take its id, or the channel may go: the target is captured before the
// first dialog and checked again before anything is sent.

#include <QString>
#include <cstdint>

#include "app/ViewModels/MainViewModel.h"
#include "interop/QvCommand.h"

namespace Quorvelle::App::TreeActions {

struct CommandTarget {
  enum class Kind { Client, Channel };

  static CommandTarget Of(const Models::ClientNode& client);
  static CommandTarget Of(const Models::ChannelNode& channel);

  // A client: the view model still holds its id with the same uid. A
  // channel: it still holds the channel id.
  bool StillHere(const ViewModels::MainViewModel& viewModel) const;

  Kind kind;
  uint64_t id;
  QString uid;   // clients only
  QString name;  // as the dialogs showed it: one bounded line
};

// Sends the command when the target is still here; otherwise sends nothing
// and says so in the server tab. True when it was handed to the client.
bool SendToTarget(ViewModels::MainViewModel& viewModel, const CommandTarget& target, const Interop::QvCommand& command);

}  // namespace Quorvelle::App::TreeActions
