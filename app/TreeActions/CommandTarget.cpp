/*
 * Notes a client's or channel's identity by value, so it does not depend on the node living on,
 * and looks it up again in the view model just before a command is sent.
 */
#include "app/TreeActions/CommandTarget.h"

namespace Quorvelle::App::TreeActions {

CommandTarget CommandTarget::Of(const Models::ClientNode& client) {
  return {Kind::Client, client.Id(), client.Uid, client.ShownName()};
}

CommandTarget CommandTarget::Of(const Models::ChannelNode& channel) {
  return {Kind::Channel, channel.Id(), QString(), channel.ShownName()};
}

bool CommandTarget::StillHere(const ViewModels::MainViewModel& viewModel) const {
  if (kind == Kind::Channel) return viewModel.Channels().Contains(id);
  // Client ids have 16 bits: without this check the cast would turn 65537 into 1 and could find
  // another client.
  if (id > UINT16_MAX) return false;
  const auto client = viewModel.Clients().Find(static_cast<uint16_t>(id));
  return client && client->Uid == uid;
}

bool SendToTarget(ViewModels::MainViewModel& viewModel, const CommandTarget& target,
                  const Interop::QvCommand& command) {
  if (!target.StillHere(viewModel)) {
    viewModel.ServerTab().AddSystem(QStringLiteral("'%1' is no longer here; nothing was sent.").arg(target.name));
    return false;
  }
  viewModel.Client().Send(command.Serialize());
  return true;
}

}  // namespace Quorvelle::App::TreeActions
