#pragma once
// What follows the main window's first showing, in this order: a stored
// Steam session is checked against its profile, the server named on the
// command line is connected, and the update host is asked for a newer build.
// The two network waits do not block the interface thread; their results
// come back to it and are dropped when the view model is gone.

#include <functional>
#include <optional>

#include "app/Services/Settings/AppSettings.h"
#include "app/ViewModels/MainViewModel.h"

namespace Quorvelle::App::Startup {

// finished (may be empty) runs once the update check has answered.
void RunWindowOpened(ViewModels::MainViewModel& viewModel, std::optional<Services::Bookmark> target,
                     std::function<void()> finished = {});

}  // namespace Quorvelle::App::Startup
