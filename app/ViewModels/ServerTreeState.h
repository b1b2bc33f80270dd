#pragma once
// The server tree behind the main view model: the channels and clients the
// server listed, the rows built from them and the selected node. While held
// (one pump tick) a rebuild waits for Release; the selection still follows
// each asked-for rebuild as if it had run at once. Interface thread only.
//
// Nodes are held through shared pointers by these lists; QML sees plain
// pointers with C++ ownership, which Select maps back to those holders.

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/Models/ChannelNode.h"
#include "app/Models/ClientNode.h"
#include "app/Models/InsertionOrderedMap.h"
#include "app/Models/ServerNode.h"
#include "app/Models/TreeNodeModel.h"
#include "app/ViewModels/ClientNameOrder.h"
#include "interop/QvCommand.h"

namespace Quorvelle::App::ViewModels {

class ServerTreeState : public QObject {
  Q_OBJECT

 public:
  using ChannelNode = Models::ChannelNode;
  using ClientNode = Models::ClientNode;
  using ChannelMap = Models::InsertionOrderedMap<uint64_t, ChannelNode>;
  using ClientMap = Models::InsertionOrderedMap<uint16_t, ClientNode>;

  // What a client row cannot say about itself: whose node is the user's
  // own, and which ids the user muted for himself.
  struct ClientContext {
    uint16_t self_id = 0;
    const QSet<uint16_t>& locally_muted;
  };

  ServerTreeState();

  Models::ServerNode& Root() { return *root_; }
  const Models::ServerNode& Root() const { return *root_; }
  const Models::TreeNodeList& Rows() const { return rows_; }
  Models::TreeNodeModel* Model() { return &model_; }
  const ChannelMap& Channels() const { return channels_; }
  const ClientMap& Clients() const { return clients_; }

  // A node these lists do not hold reads as none.
  Models::TreeNode* Selected() const { return selected_.get(); }
  void Select(Models::TreeNode* node);
  void SetSelected(QSharedPointer<Models::TreeNode> node);

  // A channel list, in steps like a user list: BeginChannelList, its rows
  // [first, end) in order, then EndChannelList. A listed channel shows the
  // list's keys as soon as the list reaches it; new channels, and the
  // dropping of those left out (with their clients' rows), come at the end,
  // which gives the ids dropped.
  void BeginChannelList() { listed_channels_.Clear(); }
  void ApplyChannelListRows(const Interop::QvCommand& event, int first, int end);
  QList<uint64_t> EndChannelList();
  // A user list, in steps so a long one can span ticks: BeginUserList, its
  // rows [first, end) in order, then EndUserList. A client still listed
  // keeps its node, showing only what the list says, so the tree changes
  // just the rows that differ; the others are dropped. Until the end Clients
  // holds the clients from before the list (those it reached show its keys);
  // the new ones and the list's order come at the end, which gives the ids
  // of the clients the list left out.
  void BeginUserList() { listed_.Clear(); }
  void ApplyUserListRows(const Interop::QvCommand& event, int first, int end, const ClientContext& context);
  QList<uint16_t> EndUserList();
  // The row's client, made when new; only the keys the row has change.
  QSharedPointer<ClientNode> Upsert(const Interop::QvCommand& event, int row, const ClientContext& context);
  QSharedPointer<ClientNode> TakeClient(uint16_t id);
  // A rebuild owed by this tick places the client where it is now: an
  // update reorders nothing until the next one.
  void KeepPlacementUntilRebuild(uint16_t id);
  // Drops every channel, client and row, and the selection.
  void Clear();

  // Rebuilds now or, while held, once at Release.
  void RequestRebuild();
  // While held, name changes reach views at Release, at most one change
  // per level, and a rebuild takes out and puts in at most kRowsPerRebuild
  // rows; the rest of a larger one follows at the next Release.
  void Hold();
  // With rebuild false, a rebuild asked for waits for the next Release.
  void Release(bool rebuild = true);
  static constexpr int kRowsPerRebuild = 10000;
  bool RebuildPending() const { return rebuild_pending_; }
  // Sort keys of client names kept between rebuilds.
  size_t NameKeysKept() const { return client_order_.KeysKept(); }

 signals:
  // Another node (or none) is selected.
  void SelectionChanged();
  // The selected node changed one of its own values.
  void SelectedNodeEdited();
  void Rebuilt();

 private:
  // The client keys of one row onto a node; with absent_keys_reset a key
  // the row lacks gives its field the initial value of a new node.
  static void ApplyClientKeys(ClientNode& client, const Interop::QvCommand& event, int row, bool absent_keys_reset,
                              uint16_t self_id);
  // ApplyClientKeys, then the name's sort key made ready.
  void ApplyAndPrepare(ClientNode& client, const Interop::QvCommand& event, int row, bool absent_keys_reset,
                       uint16_t self_id);
  static QSharedPointer<ClientNode> NewClient(uint16_t id, const ClientContext& context);
  // With a budget, false when it ran out before the tree was whole.
  bool Rebuild(int* row_budget = nullptr);
  // channel_rows_ from channels_.
  void SortChannelRows();
  // Every client by name, sorted again only after a client came, went or
  // was renamed.
  const QList<QSharedPointer<ClientNode>>& ClientsByName();
  // Whether a rebuild would keep the node in the tree.
  bool StaysInTree(const Models::TreeNode& node) const;

  ChannelMap channels_;
  ClientMap clients_;
  // The clients of the user list being read, in its order.
  ClientMap listed_;
  // The channels of the channel list being read, in its order.
  ChannelMap listed_channels_;
  ClientNameOrder client_order_;
  QSharedPointer<Models::ServerNode> root_;
  Models::TreeNodeList rows_;
  Models::TreeNodeModel model_;
  QSharedPointer<Models::TreeNode> selected_;
  QMetaObject::Connection selected_watch_;
  bool held_ = false;
  bool rebuild_pending_ = false;
  // Where the pending rebuild places clients updated since it was asked
  // for: their name and channel as they were then.
  struct Placement {
    QString name;
    uint64_t channel_id = 0;
  };
  QHash<uint16_t, Placement> placed_before_update_;
  // The channels in id order, as the root's rows want them: sorted when the
  // channels change, not at every rebuild.
  QList<QSharedPointer<Models::TreeNode>> channel_rows_;
  // The channels that may have client rows: those with clients at the last
  // rebuild. Only their levels can change; most of a long list stay empty.
  QSet<uint64_t> populated_channels_;
  // The clients as ClientsByName last sorted them: a flood of moves renames
  // no one and sorts no one again.
  std::optional<QList<QSharedPointer<ClientNode>>> clients_by_name_;
};

}  // namespace Quorvelle::App::ViewModels
