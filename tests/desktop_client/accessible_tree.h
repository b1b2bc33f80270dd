#pragma once
// Looking things up in a reading of the client's window tree (the JSON
// objects ReadApplication gives): by role, by name, by state.

#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace qv::desktop {

QString NameOf(const QJsonObject& node);
QString RoleOf(const QJsonObject& node);
QJsonArray ChildrenOf(const QJsonObject& node);
bool HasState(const QJsonObject& node, const QString& state);

// Every object of that role at or under `root`, depth first.
std::vector<QJsonObject> ByRole(const QJsonObject& root, const QString& role);
// The first object of that role and name, depth first.
std::optional<QJsonObject> Find(const QJsonObject& root, const QString& role, const QString& name);
// The first showing object, with a place on the screen, of that name (an
// access key's "&" left out of the name read), depth first.
std::optional<QJsonObject> FindShowing(const QJsonObject& root, const QString& name);
// The middle of the object on the screen; none for what has no place.
std::optional<QPoint> CentreOf(const QJsonObject& node);
// The object holding the keyboard focus, if any does.
std::optional<QJsonObject> Focused(const QJsonObject& root);
std::vector<QString> ChildNames(const QJsonObject& node);
// The rows of the main window's server tree as read, in order; none while
// the tree is not read.
std::vector<QJsonObject> ServerTreeRows(const QJsonObject& root);

// Names quoted and joined, for failure messages.
std::string Joined(const std::vector<QString>& names);

}  // namespace qv::desktop
