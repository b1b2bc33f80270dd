#pragma once
// The browser's side of a sign-in callback: a TCP client on the test's event
// loop that sends a request in as many pieces as the test likes and keeps
// everything the listener answers.

#include <sys/socket.h>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

namespace qv::test {

class FakeBrowser {
 public:
  // Connects at once; false from connected() when the port refused.
  explicit FakeBrowser(quint16 port) {
    socket_.connectToHost(QHostAddress::LocalHost, port);
    connected_ = socket_.waitForConnected(5000);
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] {
      if (reading_) received_ += socket_.readAll();
    });
  }

  bool connected() const { return connected_; }

  void send(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.flush();
  }

  // Half-closes: the listener sees the end of the request, the answer can
  // still come back.
  void endSending() {
    socket_.flush();
    ::shutdown(static_cast<int>(socket_.socketDescriptor()), SHUT_WR);
  }

  void close() { socket_.abort(); }

  // Leaves the answer in the kernel's buffers, so a large one cannot be
  // written in full until reading resumes.
  void stopReading() {
    reading_ = false;
    socket_.setReadBufferSize(1);
  }

  // Runs the event loop until the listener has closed the connection.
  bool waitClosed(int timeoutMs = 10000) {
    const bool closed =
        QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    if (reading_) received_ += socket_.readAll();
    return closed;
  }

  const QByteArray& received() const { return received_; }

 private:
  QTcpSocket socket_;
  bool connected_ = false;
  bool reading_ = true;
  QByteArray received_;
};

}  // namespace qv::test
