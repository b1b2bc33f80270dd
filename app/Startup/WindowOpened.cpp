/*
 * Runs the steps after the window opens as a chain of callbacks. With a Steam session the
 * validation's callback starts the connect and the update check; without one they start directly.
 * The view model is the context of both asynchronous calls, and finished is handed along the chain
 * to run last.
 */
#include "app/Startup/WindowOpened.h"

#include "app/Services/SignIn/SteamAuth.h"
#include "app/Services/Update/Updater.h"

namespace Quorvelle::App::Startup {

namespace {

void ConnectAndCheckForUpdates(ViewModels::MainViewModel& viewModel, const std::optional<Services::Bookmark>& target,
                               std::function<void()> finished) {
  // A failed connect reports itself in the server tab.
  if (target) viewModel.Connect(*target);
  Services::Updater::CheckAsync(
      &viewModel, [&viewModel, finished = std::move(finished)](std::optional<Services::UpdateInfo> update) {
        if (update) {
          viewModel.Sounds().Play(QStringLiteral("update"));
          viewModel.ServerTab().AddSystem(QStringLiteral("Quorvelle ") + update->Version +
                                          QStringLiteral(" is available (Tools > Check for updates)."));
        }
        // Runs with or without an update; the test is needed because calling an empty
        // std::function throws.
        if (finished) finished();
      });
}

}  // namespace

void RunWindowOpened(ViewModels::MainViewModel& viewModel, std::optional<Services::Bookmark> target,
                     std::function<void()> finished) {
  if (!viewModel.Steam()) {
    ConnectAndCheckForUpdates(viewModel, target, std::move(finished));
    return;
  }
  Services::SteamAuth::ValidateAsync(
      *viewModel.Steam(), &viewModel,
      [&viewModel, target = std::move(target), finished = std::move(finished)](Services::ProfileValidation result) {
        // Stored before the connect below, so whatever reads Steam() from then on finds the
        // validated result.
        viewModel.SetSteam(result.Session);
        if (result.ProfileChanged) {
          viewModel.ServerTab().AddSystem(QStringLiteral("Your Steam profile changed; sign in again to continue."));
        }
        // Captures are const in a lambda that is not mutable, so finished is copied here.
        ConnectAndCheckForUpdates(viewModel, target, finished);
      });
}

}  // namespace Quorvelle::App::Startup
