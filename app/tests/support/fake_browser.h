#pragma once
// The browser's side of a sign-in callback: a TCP client on the test's event
// loop that sends a request in as many pieces as the test likes and keeps
// everything the listener answers.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

namespace qv::test {

class FakeBrowser {
 public:
  enum class Reading {
    Normal,
    // Never reads the answer, and connects with so small a receive buffer
    // and segment size that the listener's side can queue only some tens of
    // kilobytes of it: a larger answer cannot be written in full.
    Stalled
  };

  // Connects at once; false from connected() when the port refused.
  explicit FakeBrowser(quint16 port, Reading reading = Reading::Normal) : reading_(reading == Reading::Normal) {
    if (reading_) {
      socket_.connectToHost(QHostAddress::LocalHost, port);
      connected_ = socket_.waitForConnected(5000);
    } else {
      connected_ = ConnectWithTinyWindow(port);
      // Qt would otherwise drain the kernel's buffer into its own.
      socket_.setReadBufferSize(1);
    }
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

  // Runs the event loop until the listener has closed the connection.
  bool waitClosed(int timeoutMs = 10000) {
    const bool closed =
        QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    if (reading_) received_ += socket_.readAll();
    return closed;
  }

  const QByteArray& received() const { return received_; }

 private:
  // The options only count when set before the connection is made, so the
  // socket is made here and handed to Qt connected.
  bool ConnectWithTinyWindow(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int receiveBuffer = 1024;
    const int segmentSize = 536;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segmentSize, sizeof segmentSize);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = qToBigEndian(port);
    address.sin_addr.s_addr = qToBigEndian(quint32{0x7F000001});
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !socket_.setSocketDescriptor(fd)) {
      ::close(fd);
      return false;
    }
    return true;
  }

  QTcpSocket socket_;
  bool connected_ = false;
  bool reading_ = true;
  QByteArray received_;
};

}  // namespace qv::test
