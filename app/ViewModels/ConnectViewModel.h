#pragma once
// What the connect window shows and builds: the saved servers to pick from,
// the typed address, port, nickname and passwords, and the connection
// target made by "Connect". It reads the settings once and changes nothing
// in them; the caller stores and connects.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/Models/ViewModelBase.h"
#include "app/Services/Settings/AppSettings.h"

namespace Quorvelle::App::ViewModels {

class ConnectViewModel : public ViewModelBase {
  Q_OBJECT
  Q_PROPERTY(QStringList BookmarkTexts READ BookmarkTexts CONSTANT)
  Q_PROPERTY(QString BookmarkPlaceholder READ BookmarkPlaceholder CONSTANT)
  Q_PROPERTY(int SelectedBookmark READ SelectedBookmark WRITE PickBookmark NOTIFY SelectedBookmarkChanged)
  Q_PROPERTY(QString Address READ Address WRITE SetAddress NOTIFY AddressChanged)
  Q_PROPERTY(int Port READ Port WRITE SetPort NOTIFY PortChanged)
  // The port box's range and the value of an emptied box come from here, so
  // the bounds are written once.
  Q_PROPERTY(int MaxPort READ MaxPort CONSTANT)
  Q_PROPERTY(int DefaultPort READ DefaultPort CONSTANT)
  Q_PROPERTY(QString Nickname READ Nickname WRITE SetNickname NOTIFY NicknameChanged)
  Q_PROPERTY(QString ServerPassword READ ServerPassword WRITE SetServerPassword NOTIFY ServerPasswordChanged)
  Q_PROPERTY(QString ChannelPassword READ ChannelPassword WRITE SetChannelPassword NOTIFY ChannelPasswordChanged)
  Q_PROPERTY(bool AddToBookmarksChecked READ AddToBookmarksChecked WRITE SetAddToBookmarksChecked NOTIFY
                 AddToBookmarksCheckedChanged)

 public:
  static constexpr quint16 kDefaultPort = 9987;
  static constexpr int kMaxPort = 65535;

  explicit ConnectViewModel(const Services::AppSettings& settings, QObject* parent = nullptr);

  // Display texts of the saved servers, in their order.
  const QStringList& BookmarkTexts() const { return bookmark_texts_; }
  // Shown while no saved server is picked.
  QString BookmarkPlaceholder() const;

  int SelectedBookmark() const { return selected_; }
  // A valid index fills address, port, nickname and server password from
  // that saved server; the channel password and the check box keep what
  // they hold. Any other index clears the pick and changes nothing else.
  void PickBookmark(int index);

  const QString& Address() const { return address_; }
  void SetAddress(const QString& value) { SetField(address_, value, "Address"); }
  // Kept within 0 to MaxPort.
  int Port() const { return port_; }
  void SetPort(int value);
  int MaxPort() const { return kMaxPort; }
  int DefaultPort() const { return kDefaultPort; }
  const QString& Nickname() const { return nickname_; }
  void SetNickname(const QString& value) { SetField(nickname_, value, "Nickname"); }
  const QString& ServerPassword() const { return server_password_; }
  void SetServerPassword(const QString& value) { SetField(server_password_, value, "ServerPassword"); }
  const QString& ChannelPassword() const { return channel_password_; }
  void SetChannelPassword(const QString& value) { SetField(channel_password_, value, "ChannelPassword"); }
  bool AddToBookmarksChecked() const { return add_checked_; }
  void SetAddToBookmarksChecked(bool value) { SetField(add_checked_, value, "AddToBookmarksChecked"); }

  // "Connect": with a blank address nothing happens and the result is false
  // (the window stays open); otherwise the result is built from the fields
  // and true tells the window to close.
  Q_INVOKABLE bool Connect();

  // The target built by Connect; none until then.
  const std::optional<Services::Bookmark>& Result() const { return result_; }
  // Whether the box was ticked when Connect built the result.
  bool AddToBookmarks() const { return add_to_bookmarks_; }

 signals:
  void SelectedBookmarkChanged();
  void AddressChanged();
  void PortChanged();
  void NicknameChanged();
  void ServerPasswordChanged();
  void ChannelPasswordChanged();
  void AddToBookmarksCheckedChanged();

 private:
  QList<Services::Bookmark> bookmarks_;
  QStringList bookmark_texts_;
  int selected_ = -1;
  QString address_;
  int port_ = kDefaultPort;
  QString nickname_;
  QString server_password_;
  QString channel_password_;
  bool add_checked_ = false;
  std::optional<Services::Bookmark> result_;
  bool add_to_bookmarks_ = false;
};

}  // namespace Quorvelle::App::ViewModels
