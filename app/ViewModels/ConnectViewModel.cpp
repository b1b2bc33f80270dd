/*
 * Fills the connect form from a copy of the saved settings, lets a picked bookmark overwrite part
 * of it, and turns the fields into a connection target. The setters go through SetField with the
 * property's name; Connect stores its result here for the caller to read and opens no connection
 * itself.
 */
#include "app/ViewModels/ConnectViewModel.h"

#include <algorithm>

#include "app/Services/Shared/ServerAddress.h"

namespace Quorvelle::App::ViewModels {

using Services::AppSettings;
using Services::Bookmark;

ConnectViewModel::ConnectViewModel(const AppSettings& settings, QObject* parent) : bookmarks_(settings.Bookmarks) {
  setParent(parent);
  for (const Bookmark& bookmark : bookmarks_) bookmark_texts_.append(bookmark.ToString());
  const Bookmark& last = settings.LastConnection;
  address_ = last.Host;
  // A saved port of 0 counts as unset and becomes 9987.
  port_ = last.Port == 0 ? kDefaultPort : last.Port;
  nickname_ = last.Nickname.isEmpty() ? settings.Nickname : last.Nickname;
}

QString ConnectViewModel::BookmarkPlaceholder() const {
  return bookmarks_.isEmpty() ? QStringLiteral("No bookmarks yet") : QStringLiteral("Pick a bookmark");
}

void ConnectViewModel::PickBookmark(int index) {
  if (index < 0 || index >= bookmarks_.size()) {
    SetField(selected_, -1, "SelectedBookmark");
    return;
  }
  SetField(selected_, index, "SelectedBookmark");
  const Bookmark& bookmark = bookmarks_[index];
  SetAddress(bookmark.Host);
  SetPort(bookmark.Port);
  SetNickname(bookmark.Nickname);
  SetServerPassword(bookmark.ServerPassword);
}

// 70000 is held at 65535 and -5 at 0, so the cast to quint16 in Connect keeps the number.
void ConnectViewModel::SetPort(int value) { SetField(port_, std::clamp(value, 0, kMaxPort), "Port"); }

bool ConnectViewModel::Connect() {
  const QString address = address_.trimmed();
  // A blank address leaves the result_ of an earlier call as it was.
  if (address.isEmpty()) return false;
  const Services::ServerAddress target = Services::SplitServerAddress(address, static_cast<quint16>(port_));
  Bookmark result;
  result.Host = target.Host;
  result.Port = target.Port;
  result.Nickname = nickname_.trimmed();
  result.ServerPassword = server_password_;
  result.ChannelPassword = channel_password_;
  result_ = result;
  add_to_bookmarks_ = add_checked_;
  return true;
}

}  // namespace Quorvelle::App::ViewModels
