#pragma once
// The view models of the connect and options windows, known to QML by name
// (so qmllint checks every binding path) but made only by their windows.

#include <QtQml/qqmlregistration.h>

#include "app/ViewModels/ConnectViewModel.h"
#include "app/ViewModels/OptionsViewModel.h"

namespace Quorvelle::App::Views {

struct ConnectViewModelType {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::ViewModels::ConnectViewModel)
  QML_NAMED_ELEMENT(ConnectViewModel)
  QML_UNCREATABLE("made by the connect window")
};

struct OptionsViewModelType {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::ViewModels::OptionsViewModel)
  QML_NAMED_ELEMENT(OptionsViewModel)
  QML_UNCREATABLE("made by the options window")
};

}  // namespace Quorvelle::App::Views
