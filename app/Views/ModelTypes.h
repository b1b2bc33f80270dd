#pragma once
// The view model and the models, made known to the QML module under their
// own names, so qmllint checks every binding path of the windows against
// their real properties. They stay in the application library; QML may not
// create them.

#include <QtQml/qqmlregistration.h>

#include "app/Models/ChannelNode.h"
#include "app/Models/ChatTab.h"
#include "app/Models/ClientNode.h"
#include "app/Models/ObjectListModel.h"
#include "app/Models/ServerNode.h"
#include "app/Models/TreeNode.h"
#include "app/Models/TreeNodeModel.h"
#include "app/ViewModels/ConnectViewModel.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/ViewModels/OptionsViewModel.h"

namespace Quorvelle::App::Views {

// The common base, so the models' chain up to QObject is known.
struct ViewModelBaseForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::ViewModels::ViewModelBase)
  QML_NAMED_ELEMENT(ViewModelBase)
  QML_UNCREATABLE("a base class")
};

struct MainViewModelForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::ViewModels::MainViewModel)
  QML_NAMED_ELEMENT(MainViewModel)
  QML_UNCREATABLE("made at start-up")
};

struct TreeNodeForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::Models::TreeNode)
  QML_NAMED_ELEMENT(TreeNode)
  QML_UNCREATABLE("made by the view model")
};

struct ServerNodeForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::Models::ServerNode)
  QML_NAMED_ELEMENT(ServerNode)
  QML_UNCREATABLE("made by the view model")
};

struct ChannelNodeForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::Models::ChannelNode)
  QML_NAMED_ELEMENT(ChannelNode)
  QML_UNCREATABLE("made by the view model")
};

struct ClientNodeForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::Models::ClientNode)
  QML_NAMED_ELEMENT(ClientNode)
  QML_UNCREATABLE("made by the view model")
};

struct ChatTabForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::Models::ChatTab)
  QML_NAMED_ELEMENT(ChatTab)
  QML_UNCREATABLE("made by the view model")
};

struct ChatLineListModelForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::Models::ChatLineListModel)
  QML_NAMED_ELEMENT(ChatLineListModel)
  QML_UNCREATABLE("owned by its chat tab")
};

struct TreeNodeModelForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::Models::TreeNodeModel)
  QML_NAMED_ELEMENT(TreeNodeModel)
  QML_UNCREATABLE("made by the view model")
};

struct ObjectListModelForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::Models::ObjectListModel)
  QML_NAMED_ELEMENT(ObjectListModel)
  QML_UNCREATABLE("made by the view model")
};

struct ConnectViewModelForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::ViewModels::ConnectViewModel)
  QML_NAMED_ELEMENT(ConnectViewModel)
  QML_UNCREATABLE("made by the connect window")
};

struct OptionsViewModelForeign {
  Q_GADGET
  QML_FOREIGN(Quorvelle::App::ViewModels::OptionsViewModel)
  QML_NAMED_ELEMENT(OptionsViewModel)
  QML_UNCREATABLE("made by the options window")
};

}  // namespace Quorvelle::App::Views
