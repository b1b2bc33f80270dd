#pragma once
// Splitting a typed server address into host and port, the one rule shared by
// the connect window and the "--connect" command-line option, and the one
// form in which a host and port are shown.

#include <QString>
#include <QtGlobal>

namespace Quorvelle::App::Services {

struct ServerAddress {
  QString Host;
  quint16 Port;
};

// The text is taken as given (callers trim it when they want to):
// - "[host]:port" gives the host inside the brackets and the port;
//   "[host]" gives that host and defaultPort;
// - two or more ":" without that bracket form (a bare IPv6 address) give the
//   whole text and defaultPort, since no port can be told from its groups;
// - a single ":" after position 0, with no "]" in the text, splits when the
//   text after it reads as an unsigned 16-bit decimal (white space around
//   it and one sign allowed);
// - anything else is the whole text as the host, with defaultPort.
ServerAddress SplitServerAddress(const QString& text, quint16 defaultPort);

// "host:port", with an IPv6 address in brackets ("[::1]:9987") so the port
// cannot be read as one of its groups; SplitServerAddress reads it back.
QString ShownServerAddress(const QString& host, quint16 port);

}  // namespace Quorvelle::App::Services
