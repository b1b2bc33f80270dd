/*
 * Tries the bracket form first and then a single colon. A text that fits neither, or whose port
 * does not parse, comes back whole with the default port, so a split always yields a result.
 */
#include "app/Services/Shared/ServerAddress.h"

#include <limits>
#include <optional>

#include "interop/InvariantNumber.h"

namespace Quorvelle::App::Services {
namespace {

std::optional<quint16> ReadPort(const QString& text) {
  const std::optional<uint64_t> value = Interop::ParseInvariantULong(text);
  // 65535 passes; 65536 gives nothing instead of wrapping to port 0 in the cast.
  if (!value || *value > std::numeric_limits<quint16>::max()) return std::nullopt;
  return static_cast<quint16>(*value);
}

// "[host]" or "[host]:port" with a non-empty host; nothing for any other text.
std::optional<ServerAddress> ReadBracketed(const QString& text, quint16 defaultPort) {
  if (!text.startsWith(u'[')) return std::nullopt;
  const qsizetype close = text.indexOf(u']');
  // -1 means there is no closing bracket, and 1 means "[]", an empty host.
  if (close <= 1) return std::nullopt;
  const QString host = text.mid(1, close - 1);
  const QString rest = text.mid(close + 1);
  if (rest.isEmpty()) return ServerAddress{host, defaultPort};
  if (!rest.startsWith(u':')) return std::nullopt;
  const std::optional<quint16> port = ReadPort(rest.mid(1));
  if (!port) return std::nullopt;
  return ServerAddress{host, *port};
}

}  // namespace

ServerAddress SplitServerAddress(const QString& text, quint16 defaultPort) {
  if (auto bracketed = ReadBracketed(text, defaultPort)) return *bracketed;
  const ServerAddress whole{text, defaultPort};
  if (text.count(u':') != 1 || text.contains(u']')) return whole;
  const qsizetype colon = text.indexOf(u':');
  // ":9987" has no host before the colon, so it stays whole.
  if (colon <= 0) return whole;
  const std::optional<quint16> port = ReadPort(text.mid(colon + 1));
  if (!port) return whole;
  return ServerAddress{text.left(colon), *port};
}

QString ShownServerAddress(const QString& host, quint16 port) {
  // The host must come without brackets, since one that holds a colon is wrapped here.
  return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

}  // namespace Quorvelle::App::Services
