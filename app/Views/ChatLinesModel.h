#pragma once
// The lines of one chat tab as a list model for the chat view; following
// the active tab means setting `tab`, which swaps the lines underneath. A tab
// that goes away leaves the view empty.

#include <QtQml/qqmlregistration.h>

#include <QIdentityProxyModel>
#include <QPointer>
#include <memory>

#include "app/Models/ChatLineListModel.h"
#include "app/Models/ChatTab.h"

namespace Quorvelle::App::Views {

class ChatLinesModel : public QIdentityProxyModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Quorvelle::App::Models::ChatTab* tab READ Tab WRITE SetTab NOTIFY TabChanged)

 public:
  explicit ChatLinesModel(QObject* parent = nullptr);
  ~ChatLinesModel() override;

  Models::ChatTab* Tab() const { return tab_.data(); }
  void SetTab(Models::ChatTab* tab);

 signals:
  void TabChanged();

 private:
  QPointer<Models::ChatTab> tab_;
  std::unique_ptr<Models::ChatLineListModel> lines_;
};

}  // namespace Quorvelle::App::Views
