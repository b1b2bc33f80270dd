/*
 * Keeps the bookmark labels and signals the layout only when the list really differs.
 */
#include "app/Views/MainWindowActions.h"

namespace Quorvelle::App::Views {

void MainWindowActions::SetBookmarkLabels(const QStringList& labels) {
  if (labels == bookmark_labels_) return;
  bookmark_labels_ = labels;
  emit BookmarkLabelsChanged();
}

}  // namespace Quorvelle::App::Views
