/*
 * Holds a channel's changeable values and builds the short text shown for them. Detail is computed
 * on each read and never stored, so each setter announces it as well when SetField reports a
 * change.
 */
#include "app/Models/ChannelNode.h"

#include <QStringList>

#include "app/Models/DisplayText.h"

namespace Quorvelle::App::Models {

void ChannelNode::SetTopic(const QString& value) {
  if (SetField(topic_, value, "Topic")) OnPropertyChanged("Detail");
}

void ChannelNode::SetHasPassword(bool value) {
  if (SetField(has_password_, value, "HasPassword")) OnPropertyChanged("Detail");
}

void ChannelNode::SetMaxClients(int value) {
  if (SetField(max_clients_, value, "MaxClients")) OnPropertyChanged("Detail");
}

void ChannelNode::SetClientCount(int value) {
  if (SetField(client_count_, value, "ClientCount")) OnPropertyChanged("Detail");
}

QString ChannelNode::Detail() const {
  QStringList parts;
  // With 3 clients and no limit this gives "3"; with none and a limit of 8 it gives "0/8".
  if (client_count_ > 0 || max_clients_ > 0) {
    parts << (max_clients_ > 0 ? QString::number(client_count_) + u'/' + QString::number(max_clients_)
                               : QString::number(client_count_));
  }
  if (has_password_) parts << QStringLiteral("locked");
  if (!topic_.isEmpty()) parts << DisplayText::OneLine(topic_);
  // Without this, a channel with nothing to show would read "[]".
  if (parts.isEmpty()) return QString();
  return u'[' + parts.join(QStringLiteral("] [")) + u']';
}

}  // namespace Quorvelle::App::Models
