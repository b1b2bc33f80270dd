#pragma once
// The chat tabs behind the main view model: the server tab first, then a
// tab per channel and per private partner, found by what they are for.
// While held (one pump tick) every tab, and every tab made meanwhile, keeps
// its new lines back, so each tab's view gets the tick's lines as one
// insertion; a tab removed meanwhile is let go at once. The strip's model
// shows the tabs as they were when the hold began until it ends, then only
// the tabs that differ: a server moving the user through thousands of
// channels in one tick costs the strip at most a tab bound's worth of rows,
// and a tab made and dropped within the tick never reaches it. The code
// always sees the tabs as they are. Interface thread only.
//
// The end of a hold comes in steps: ShowArrivals shows the tabs made
// meanwhile; once the view was told which tab is active, Release lets the
// held lines in (a reader hears those of the tab shown) and ShowDepartures
// takes out the tabs dropped meanwhile. The strip's current tab is then
// never taken away before the view has moved off it (the tab bar and its
// list view would chase each other's index: a binding loop).

#include <QSharedPointer>
#include <QString>
#include <cstdint>

#include "app/Models/ChatTab.h"
#include "app/Models/ObjectListModel.h"

namespace Quorvelle::App::ViewModels {

class ChatTabRouting {
 public:
  using ChatTab = Models::ChatTab;

  // Private tabs that messages from new uids may open; past it their lines
  // go to the server tab. Tabs the user opens from the tree are not refused.
  static constexpr int kMaxPrivateTabs = 50;
  // Channel tabs the server's moves and lines may open; past it lines for
  // channels without a tab go to the server tab. The user's own channel
  // always gets its tab, in place of the oldest other one.
  static constexpr int kMaxChannelTabs = 50;

  ChatTabRouting();
  ChatTabRouting(const ChatTabRouting&) = delete;
  ChatTabRouting& operator=(const ChatTabRouting&) = delete;

  const Models::ObservableList<ChatTab>& Tabs() const { return tabs_; }
  const QSharedPointer<ChatTab>& ServerTab() const { return server_tab_; }
  Models::ObjectListModel* Model() { return &model_; }

  // The list's holder of a tab QML hands back; none when it is not listed.
  QSharedPointer<ChatTab> Holder(const ChatTab* tab) const;
  void Add(const QSharedPointer<ChatTab>& tab);
  void RemoveAllButServer();
  // Drops the channel's tab; the dropped tab, or none.
  QSharedPointer<ChatTab> RemoveChannelTab(uint64_t channel_id);

  QSharedPointer<ChatTab> ChannelTab(uint64_t channel_id) const;
  // The private tab with this partner uid; none for the empty uid.
  QSharedPointer<ChatTab> PrivateTab(const QString& partner_uid) const;
  // The private tab with a client that has no uid, found by its id.
  QSharedPointer<ChatTab> UidlessPrivateTab(uint16_t client_id) const;
  // Whether messages may still open a new private tab.
  bool HasRoomForPrivateTab() const;
  bool HasRoomForChannelTab() const;
  // The channel tab made first, other than the one given; none without one.
  QSharedPointer<ChatTab> OldestChannelTabBut(const ChatTab* kept) const;

  void Hold();
  void ShowArrivals();
  // The held lines go in, and any tab still missing from the strip joins it.
  void Release();
  void ShowDepartures();
  bool Held() const { return held_; }

 private:
  // A tab just taken out of the list during a held tick takes its waiting lines.
  void LetGo(ChatTab& removed) const;
  int CountOf(int kind) const;

  Models::ObservableList<ChatTab> tabs_;
  // What the strip's model shows: the tabs, or while held, the tabs as the
  // hold found them (a tab dropped meanwhile lives on here until the end).
  Models::ObservableList<ChatTab> shown_;
  QSharedPointer<ChatTab> server_tab_;
  Models::ObjectListModel model_;
  bool held_ = false;
};

}  // namespace Quorvelle::App::ViewModels
