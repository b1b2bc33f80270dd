#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the service tests: it answers GET
// requests from a table of paths, optionally late or a few bytes at a time,
// and records every request target it saw and every connection the client
// closed before its answer went out. Runs on the test's event loop.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>

namespace qv::test {

class HttpDouble {
 public:
  struct Response {
    int status = 200;
    QByteArray body;
    // Nothing is sent before this much time has passed.
    std::chrono::milliseconds delay{0};
    // When not zero: the body goes out one byte per interval.
    std::chrono::milliseconds trickle{0};
    // Without it the body ends when the connection closes.
    bool declareLength = true;
    // Extra header lines, each ending in CR LF.
    QByteArray extraHeaders;
  };

  // A prompt answer with the status and body; adjust the rest on the copy.
  static Response Answer(int status, QByteArray body) {
    Response response;
    response.status = status;
    response.body = std::move(body);
    return response;
  }

  HttpDouble() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) Accept(socket);
    });
  }

  bool listening() const { return server_.isListening(); }
  QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
  QUrl url(const QString& path) const { return QUrl(base().toString() + path); }

  // Answers requests for the path (the request target without its query).
  void serve(const QString& path, Response response) { routes_[path] = std::move(response); }

  // Request targets (path and query, as sent) in arrival order.
  const QList<QByteArray>& requests() const { return requests_; }

  // Connections the client closed before their answer was sent.
  int abandoned() const { return abandoned_; }

 private:
  void Accept(QTcpSocket* socket) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
      if (!socket->property(kAnswered).toBool()) ++abandoned_;
      socket->deleteLater();
    });
    auto received = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
      if (received->contains("\r\n\r\n")) return;
      *received += socket->readAll();
      if (received->contains("\r\n\r\n")) Answer(socket, *received);
    });
  }

  void Answer(QTcpSocket* socket, const QByteArray& request) {
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray target = requestLine.size() >= 2 ? requestLine[1] : QByteArray();
    requests_.append(target);
    const QString path =
        QString::fromLatin1(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
    const Response response = routes_.value(path, Answer(404, "not here"));

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
    head += "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n" + response.extraHeaders;
    if (response.declareLength) head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "\r\n";

    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, head, response] {
      socket->setProperty(kAnswered, true);
      socket->write(head);
      if (response.trickle.count() == 0) {
        socket->write(response.body);
        socket->disconnectFromHost();
        return;
      }
      auto* drip = new QTimer(socket);
      auto sent = std::make_shared<qsizetype>(0);
      QObject::connect(drip, &QTimer::timeout, socket, [socket, drip, sent, body = response.body] {
        if (*sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
          drip->stop();
          socket->disconnectFromHost();
          return;
        }
        socket->write(body.mid(*sent, 1));
        ++*sent;
      });
      drip->start(response.trickle);
    });
    timer->start(response.delay);
  }

  static constexpr const char* kAnswered = "qvAnswered";

  QTcpServer server_;
  QMap<QString, Response> routes_;
  QList<QByteArray> requests_;
  int abandoned_ = 0;
};

}  // namespace qv::test
