/*
 * Shows one tab's lines by pointing an identity proxy at a list model built for that tab.
 */
#include "app/Views/ChatLinesModel.h"

namespace Quorvelle::App::Views {

ChatLinesModel::ChatLinesModel(QObject* parent) : QIdentityProxyModel(parent) {}

ChatLinesModel::~ChatLinesModel() { setSourceModel(nullptr); }

void ChatLinesModel::SetTab(Models::ChatTab* tab) {
  if (tab == tab_) return;
  if (tab_) disconnect(tab_, nullptr, this, nullptr);
  tab_ = tab;
  std::unique_ptr<Models::ChatLineListModel> next;
  if (tab) {
    next = std::make_unique<Models::ChatLineListModel>(tab->Lines());
    connect(tab, &QObject::destroyed, this, [this] { SetTab(nullptr); });
  }
  // The proxy must drop the old list model before the assignment below destroys it.
  setSourceModel(next.get());
  lines_ = std::move(next);
  emit TabChanged();
}

}  // namespace Quorvelle::App::Views
