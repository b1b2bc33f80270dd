#pragma once
// One channel of the server tree; its Children are the clients in it.

#include <cstdint>

#include "app/Models/TreeNode.h"

namespace Quorvelle::App::Models {

class ChannelNode : public Quorvelle::App::Models::TreeNode {
  Q_OBJECT
  Q_PROPERTY(quint64 Id READ Id CONSTANT)
  Q_PROPERTY(QString Topic READ Topic WRITE SetTopic NOTIFY TopicChanged)
  Q_PROPERTY(bool HasPassword READ HasPassword WRITE SetHasPassword NOTIFY HasPasswordChanged)
  Q_PROPERTY(int MaxClients READ MaxClients WRITE SetMaxClients NOTIFY MaxClientsChanged)
  Q_PROPERTY(int ClientCount READ ClientCount WRITE SetClientCount NOTIFY ClientCountChanged)
  Q_PROPERTY(QString Detail READ Detail NOTIFY DetailChanged)

 public:
  explicit ChannelNode(uint64_t id) : id_(id) {}

  // The channel id ("cid"), fixed at creation.
  uint64_t Id() const { return id_; }

  const QString& Topic() const { return topic_; }
  void SetTopic(const QString& value);
  bool HasPassword() const { return has_password_; }
  void SetHasPassword(bool value);
  int MaxClients() const { return max_clients_; }
  void SetMaxClients(int value);
  int ClientCount() const { return client_count_; }
  void SetClientCount(int value);

  // "[2/8] [locked] [Music]": the count (with the limit when there is one)
  // when either is above 0, "locked" with a password, then the topic (as one
  // bounded line); empty when none applies.
  QString Detail() const;

 signals:
  void TopicChanged();
  void HasPasswordChanged();
  void MaxClientsChanged();
  void ClientCountChanged();
  void DetailChanged();

 private:
  const uint64_t id_;
  QString topic_;
  bool has_password_ = false;
  int max_clients_ = 0;
  int client_count_ = 0;
};

}  // namespace Quorvelle::App::Models
