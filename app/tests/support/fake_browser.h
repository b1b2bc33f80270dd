#pragma once
// The browser's side of a sign-in callback: a TCP client on the test's event
// loop that sends a request in as many pieces as the test likes and keeps
// everything the listener answers. It can also wait on what the kernel
// shows of the listener's end of the connection: accepted, and read.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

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
  explicit FakeBrowser(quint16 port, Reading reading = Reading::Normal)
      : port_(port), reading_(reading == Reading::Normal) {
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

  // Runs the event loop until the listener has accepted this connection:
  // the kernel gives its end a file only when accept() takes it.
  bool waitAccepted(int timeoutMs = 10000) {
    return QTest::qWaitFor(
        [this] {
          const auto end = ListenerEnd();
          return end && end->inode != 0;
        },
        timeoutMs);
  }

  // Runs the event loop until the listener has accepted this connection and
  // read everything sent so far.
  bool waitTaken(int timeoutMs = 10000) {
    return QTest::qWaitFor(
        [this] {
          const auto end = ListenerEnd();
          return end && end->inode != 0 && end->unread == 0;
        },
        timeoutMs);
  }

 private:
  struct KernelView {
    unsigned long inode = 0;
    unsigned long unread = 0;
  };

  // The listener's end of this connection in /proc/net/tcp: local address
  // 127.0.0.1 (as the kernel prints it on a little-endian machine) at the
  // listener's port, remote 127.0.0.1 at ours, established.
  std::optional<KernelView> ListenerEnd() const {
    char local[32];
    char remote[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port_));
    std::snprintf(remote, sizeof remote, "0100007F:%04X", static_cast<unsigned>(socket_.localPort()));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, from, to, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      if (from != local || to != remote || state != "01") continue;
      const std::string::size_type colon = queues.find(':');
      if (colon == std::string::npos) return std::nullopt;
      return KernelView{inode, std::stoul(queues.substr(colon + 1), nullptr, 16)};
    }
    return std::nullopt;
  }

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

  quint16 port_;
  QTcpSocket socket_;
  bool connected_ = false;
  bool reading_ = true;
  QByteArray received_;
};

}  // namespace qv::test
