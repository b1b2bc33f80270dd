/*
 * Takes one sign-in callback through its stages: connections wait as candidates until one sends
 * bytes, that one is read as the request, and the reply is written before its socket is let go.
 * Listen comes first, and Reply has an effect only once RequestReceived has been emitted. The
 * handlers share stage_ and test it, so late or repeated socket signals do nothing once their
 * stage has passed.
 */
#include "app/Services/SignIn/CallbackListener.h"

#include <QHostAddress>
#include <algorithm>
#include <utility>

namespace Quorvelle::App::Services {
namespace {

// Whether the header ends in the bytes from `from` on (minus the few before
// it that could start the blank line), so a long request is not scanned
// again for every piece that arrives.
bool HeaderEndsAfter(const QByteArray& bytes, qsizetype from) {
  // Three bytes back is enough for the four-byte mark: if "\r\n\r" came earlier and "\n" comes
  // now, the tail holds all four.
  const QByteArrayView tail = QByteArrayView(bytes).sliced(std::max<qsizetype>(0, from - 3));
  return tail.contains("\r\n\r\n") || tail.contains("\n\n");
}

// The listener is disconnected first because abort can emit signals that would re-enter its
// handlers. Deletion is deferred since this may run inside one of the socket's own signals.
void Discard(QTcpSocket* socket, QObject* listener) {
  socket->disconnect(listener);
  socket->abort();
  socket->deleteLater();
}

}  // namespace

CallbackListener::CallbackListener(CallbackListenerLimits limits, QObject* parent) : QObject(parent), limits_(limits) {
  stageTimer_.setSingleShot(true);
  silenceTimer_.setSingleShot(true);
  connect(&silenceTimer_, &QTimer::timeout, this, &CallbackListener::DropSilentCandidates);
  connect(&server_, &QTcpServer::newConnection, this, &CallbackListener::OnNewConnection);
}

CallbackListener::~CallbackListener() { Close(); }

bool CallbackListener::Listen() { return server_.listen(QHostAddress::LocalHost, 0); }

quint16 CallbackListener::Port() const { return server_.serverPort(); }

void CallbackListener::OnNewConnection() {
  // One newConnection signal may stand for several waiting connections.
  while (server_.hasPendingConnections()) {
    QTcpSocket* socket = server_.nextPendingConnection();
    if (stage_ != Stage::Waiting || accepted_ >= limits_.maxConnections) {
      Discard(socket, this);
      continue;
    }
    ++accepted_;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnCandidateEvent(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { OnCandidateEvent(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { OnCandidateEvent(socket); });
    // Both deadlines start at acceptance, so silence uses up request time: with the default
    // limits, a connection that first sends after 1.5 s has 8.5 s left.
    candidates_.append(
        Candidate{socket, QDeadlineTimer(limits_.silentConnectionGrace), QDeadlineTimer(limits_.requestTime)});
    ArmSilenceTimer();
    // accepted_ never goes down, so at the limit the server closes for good, whatever becomes of
    // the candidates.
    if (accepted_ >= limits_.maxConnections) server_.close();
    // Data or a disconnect may have come before the signals were connected, so the state is
    // checked once by hand.
    OnCandidateEvent(socket);
  }
}

void CallbackListener::OnCandidateEvent(QTcpSocket* socket) {
  if (stage_ != Stage::Waiting) return;
  // Bytes are tested before the state, so a peer that sends its request and closes at once is
  // still served.
  if (socket->bytesAvailable() > 0) {
    PromoteToRequest(socket);
  } else if (socket->state() != QAbstractSocket::ConnectedState) {
    DropCandidate(socket);
  }
}

QList<CallbackListener::Candidate>::iterator CallbackListener::FindCandidate(QTcpSocket* socket) {
  return std::find_if(candidates_.begin(), candidates_.end(),
                      [socket](const Candidate& c) { return c.socket == socket; });
}

void CallbackListener::DropCandidate(QTcpSocket* socket) {
  const auto it = FindCandidate(socket);
  if (it == candidates_.end()) return;
  candidates_.erase(it);
  Discard(socket, this);
  // While other candidates remain, one of them may still become the request, so Failed waits for
  // the last to go.
  if (stage_ == Stage::Waiting && accepted_ >= limits_.maxConnections && candidates_.isEmpty()) {
    stage_ = Stage::Done;
    emit Failed();
  }
}

void CallbackListener::DropSilentCandidates() {
  // Collected first, because DropCandidate erases from the list being walked.
  QList<QTcpSocket*> silent;
  for (const Candidate& candidate : std::as_const(candidates_)) {
    if (candidate.silenceDeadline.hasExpired()) silent.append(candidate.socket);
  }
  for (QTcpSocket* socket : silent) DropCandidate(socket);
  ArmSilenceTimer();
}

void CallbackListener::ArmSilenceTimer() {
  if (stage_ != Stage::Waiting || candidates_.isEmpty()) {
    silenceTimer_.stop();
    return;
  }
  qint64 earliest = candidates_.first().silenceDeadline.remainingTimeNSecs();
  for (const Candidate& candidate : std::as_const(candidates_)) {
    earliest = std::min(earliest, candidate.silenceDeadline.remainingTimeNSecs());
  }
  // Rounded up, so the timer never fires just before a deadline has passed.
  constexpr qint64 kNanosPerMilli = 1000 * 1000;
  // 1,500,000 ns left gives (1,500,000 + 999,999) / 1,000,000 = 2 ms.
  silenceTimer_.start(std::chrono::milliseconds((std::max<qint64>(0, earliest) + kNanosPerMilli - 1) / kNanosPerMilli));
}

void CallbackListener::PromoteToRequest(QTcpSocket* socket) {
  const auto it = FindCandidate(socket);
  if (it == candidates_.end()) return;
  // Copied before the erase, which invalidates the iterator.
  const QDeadlineTimer deadline = it->requestDeadline;
  // The chosen socket must leave the list before DropCandidates runs, or it would be discarded
  // with the others.
  candidates_.erase(it);
  silenceTimer_.stop();
  stage_ = Stage::Reading;
  server_.close();
  DropCandidates();

  request_ = socket;
  socket->disconnect(this);
  connect(socket, &QTcpSocket::readyRead, this, &CallbackListener::ReadRequest);
  connect(socket, &QTcpSocket::disconnected, this, &CallbackListener::ReadRequest);
  connect(socket, &QTcpSocket::errorOccurred, this, &CallbackListener::ReadRequest);
  stageTimer_.disconnect(this);
  // At the limit, what arrived is the request.
  connect(&stageTimer_, &QTimer::timeout, this, &CallbackListener::DeliverRequest);
  stageTimer_.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
  // Bytes that have already arrived may raise no further readyRead, so they are read now.
  ReadRequest();
}

void CallbackListener::ReadRequest() {
  if (stage_ != Stage::Reading) return;
  const qsizetype before = requestBytes_.size();
  // Reading only the room left keeps requestBytes_ within the cap.
  requestBytes_ += request_->read(limits_.maxRequestBytes - before);
  // A closed connection ends the request only once its buffered bytes are used up.
  const bool ended = request_->state() != QAbstractSocket::ConnectedState && request_->bytesAvailable() == 0;
  if (requestBytes_.size() >= limits_.maxRequestBytes || HeaderEndsAfter(requestBytes_, before) || ended) {
    DeliverRequest();
  }
}

void CallbackListener::DeliverRequest() {
  if (stage_ != Stage::Reading) return;
  // The stage moves on before the signal goes out, so a slot may call Reply directly from
  // RequestReceived.
  stage_ = Stage::AwaitingReply;
  stageTimer_.stop();
  request_->disconnect(this);
  emit RequestReceived(requestBytes_);
}

void CallbackListener::Reply(const QByteArray& reply) {
  if (stage_ != Stage::AwaitingReply) return;
  stage_ = Stage::Replying;
  if (request_->state() != QAbstractSocket::ConnectedState || request_->write(reply) < 0) {
    // Reported from the event loop, as a completed write would be.
    QMetaObject::invokeMethod(
        this, [this] { FinishReply(false); }, Qt::QueuedConnection);
    return;
  }
  connect(request_, &QTcpSocket::bytesWritten, this, &CallbackListener::OnReplyProgress);
  connect(request_, &QTcpSocket::disconnected, this, &CallbackListener::OnReplyProgress);
  connect(request_, &QTcpSocket::errorOccurred, this, &CallbackListener::OnReplyProgress);
  // The timer is shared with the reading stage, whose DeliverRequest connection is removed before
  // the reply's time limit is attached.
  stageTimer_.disconnect(this);
  connect(&stageTimer_, &QTimer::timeout, this, [this] { FinishReply(false); });
  stageTimer_.start(limits_.replyTime);
}

void CallbackListener::OnReplyProgress() {
  if (stage_ != Stage::Replying) return;
  if (request_->state() != QAbstractSocket::ConnectedState) {
    FinishReply(false);
  } else if (request_->bytesToWrite() == 0) {
    // bytesWritten also fires for parts of a reply; an empty write buffer shows that the last part
    // has been passed on.
    FinishReply(true);
  }
}

void CallbackListener::FinishReply(bool written) {
  if (stage_ != Stage::Replying) return;
  stage_ = Stage::Done;
  stageTimer_.stop();
  QTcpSocket* socket = std::exchange(request_, nullptr);
  if (written) {
    socket->disconnect(this);
    // An orderly close follows a written reply, whereas Discard would abort the connection.
    socket->disconnectFromHost();
    socket->deleteLater();
  } else {
    Discard(socket, this);
  }
  emit ReplyDone(written);
}

void CallbackListener::Close() {
  // Done is set first, so a handler reached during the teardown finds its stage over and emits
  // nothing.
  stage_ = Stage::Done;
  stageTimer_.stop();
  silenceTimer_.stop();
  server_.close();
  DropCandidates();
  if (request_ != nullptr) Discard(std::exchange(request_, nullptr), this);
}

void CallbackListener::DropCandidates() {
  // The list is emptied before any socket is discarded, so candidates_ never holds a socket
  // already scheduled for deletion.
  const QList<Candidate> dropped = std::exchange(candidates_, {});
  for (const Candidate& candidate : dropped) Discard(candidate.socket, this);
}

}  // namespace Quorvelle::App::Services
