#pragma once
// Splitting a typed server address into host and port, the one rule shared by
// the connect window and the "--connect" command-line option.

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

}  // namespace Quorvelle::App::Services
