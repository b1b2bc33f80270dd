#pragma once
// The one-shot HTTP listener on 127.0.0.1 that the browser calls back at the
// end of a sign-in. It serves exactly one request. Browsers open speculative
// connections that stay silent, so a connection only becomes the request once
// it sends something; silent ones are dropped without counting.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>

#include "app/Services/Shared/ServiceLimits.h"

namespace Quorvelle::App::Services {

struct CallbackListenerLimits {
  // A connection that sends nothing for this long after it was accepted, or
  // closes first, does not count as the request.
  std::chrono::milliseconds silentConnectionGrace = kCallbackSilentGrace;
  // From accepting the request's connection: after this long, what arrived is
  // the request.
  std::chrono::milliseconds requestTime = kCallbackRequestTime;
  // A browser that stops reading cannot hold the attempt open longer.
  std::chrono::milliseconds replyTime = kCallbackReplyTime;
  qsizetype maxRequestBytes = kCallbackMaxRequestBytes;
  int maxConnections = kCallbackMaxConnections;
};

class CallbackListener : public QObject {
  Q_OBJECT

 public:
  explicit CallbackListener(CallbackListenerLimits limits = {}, QObject* parent = nullptr);
  ~CallbackListener() override;

  // Listens on 127.0.0.1 at a port the system picks. False when it cannot.
  bool Listen();
  quint16 Port() const;

  // After RequestReceived: writes the whole reply, closes the connection and
  // emits ReplyDone. Does nothing at any other time.
  void Reply(const QByteArray& reply);

  // Stops listening and drops every connection at once; no signal follows.
  void Close();

 signals:
  // The request: everything up to the end of its header, or what arrived
  // before the peer stopped sending, the size cap or the time limit. The
  // listener has stopped accepting by then.
  void RequestReceived(const QByteArray& request);
  // No request can come any more: every connection allowed was silent.
  void Failed();
  // The reply was handed to the peer in full (true) or could not be (false).
  void ReplyDone(bool written);

 private:
  struct Candidate {
    QTcpSocket* socket;
    QDeadlineTimer silenceDeadline;
    QDeadlineTimer requestDeadline;
  };

  void OnNewConnection();
  QList<Candidate>::iterator FindCandidate(QTcpSocket* socket);
  void OnCandidateEvent(QTcpSocket* socket);
  void DropCandidate(QTcpSocket* socket);
  void DropSilentCandidates();
  void ArmSilenceTimer();
  void PromoteToRequest(QTcpSocket* socket);
  void ReadRequest();
  void DeliverRequest();
  void OnReplyProgress();
  void FinishReply(bool written);
  void DropCandidates();

  enum class Stage { Waiting, Reading, AwaitingReply, Replying, Done };

  CallbackListenerLimits limits_;
  QTcpServer server_;
  Stage stage_ = Stage::Waiting;
  int accepted_ = 0;
  QList<Candidate> candidates_;
  // Fires at the earliest silence deadline among the candidates.
  QTimer silenceTimer_;
  QTcpSocket* request_ = nullptr;
  // Bounds the stage under way: reading the request, then writing the reply.
  QTimer stageTimer_;
  QByteArray requestBytes_;
};

}  // namespace Quorvelle::App::Services
