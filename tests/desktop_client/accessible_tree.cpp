/*
 * Searches a JSON tree of accessible objects in which a node carries its name, role, states,
 * extents and children. The searches by role, name or state share one recursive walk, Collect, and
 * differ in the test they hand it. Absent fields read as empty strings or arrays, so an incomplete
 * reading needs no special handling.
 */
#include "tests/desktop_client/accessible_tree.h"

#include <QStringList>

namespace qv::desktop {
namespace {

// Tests a node before its children, so found lists a parent ahead of its descendants. Callers that
// take front() rely on this order.
template <typename Matches>
void Collect(const QJsonObject& node, const Matches& matches, std::vector<QJsonObject>& found) {
  if (matches(node)) found.push_back(node);
  for (const QJsonValue child : ChildrenOf(node)) Collect(child.toObject(), matches, found);
}

}  // namespace

QString NameOf(const QJsonObject& node) { return node.value(QStringLiteral("name")).toString(); }
QString RoleOf(const QJsonObject& node) { return node.value(QStringLiteral("role")).toString(); }
QJsonArray ChildrenOf(const QJsonObject& node) { return node.value(QStringLiteral("children")).toArray(); }
bool HasState(const QJsonObject& node, const QString& state) {
  return node.value(QStringLiteral("states")).toArray().contains(state);
}

std::vector<QJsonObject> ByRole(const QJsonObject& root, const QString& role) {
  std::vector<QJsonObject> found;
  Collect(
      root, [&](const QJsonObject& node) { return RoleOf(node) == role; }, found);
  return found;
}

std::optional<QJsonObject> Find(const QJsonObject& root, const QString& role, const QString& name) {
  for (const QJsonObject& node : ByRole(root, role)) {
    if (NameOf(node) == name) return node;
  }
  return std::nullopt;
}

std::optional<QJsonObject> FindShowing(const QJsonObject& root, const QString& name) {
  std::vector<QJsonObject> found;
  Collect(
      root,
      [&](const QJsonObject& node) {
        // Only the name read loses its "&", not the wanted one, so callers pass plain text:
        // "&Join" is found as "Join". NameOf returns a copy, so the node keeps its name.
        return NameOf(node).remove(QLatin1Char('&')) == name && HasState(node, QStringLiteral("showing")) &&
               CentreOf(node).has_value();
      },
      found);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::optional<QPoint> CentreOf(const QJsonObject& node) {
  const QJsonArray extents = node.value(QStringLiteral("extents")).toArray();
  if (extents.size() != 4) return std::nullopt;
  // Extents are x, y, width and height: 100, 50, 80, 21 gives the point 140, 60, as integer
  // division drops the half.
  return QPoint(extents[0].toInt() + extents[2].toInt() / 2, extents[1].toInt() + extents[3].toInt() / 2);
}

std::optional<QJsonObject> Focused(const QJsonObject& root) {
  std::vector<QJsonObject> found;
  Collect(
      root, [](const QJsonObject& node) { return HasState(node, QStringLiteral("focused")); }, found);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<QString> ChildNames(const QJsonObject& node) {
  std::vector<QString> names;
  for (const QJsonValue child : ChildrenOf(node)) names.push_back(NameOf(child.toObject()));
  return names;
}

std::string Joined(const std::vector<QString>& names) {
  const QStringList list(names.begin(), names.end());
  // The outer quotes close the first and last names. An empty list gives a bare pair of quotes.
  return ("\"" + list.join(QStringLiteral("\", \"")) + "\"").toStdString();
}

std::vector<QJsonObject> ServerTreeRows(const QJsonObject& root) {
  std::vector<QJsonObject> rows;
  if (const std::optional<QJsonObject> tree = Find(root, QStringLiteral("tree"), QStringLiteral("Server tree"))) {
    // Takes direct children only; objects nested in a row stay inside that row's object.
    for (const QJsonValue row : ChildrenOf(*tree)) rows.push_back(row.toObject());
  }
  return rows;
}

}  // namespace qv::desktop
