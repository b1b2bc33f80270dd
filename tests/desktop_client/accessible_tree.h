#pragma once
// Looking things up in a reading of the client's window tree (the JSON
// objects ReadApplication gives): by role, by name, by state.

#include <QJsonArray>
#include <QJsonObject>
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
// The object holding the keyboard focus, if any does.
std::optional<QJsonObject> Focused(const QJsonObject& root);
std::vector<QString> ChildNames(const QJsonObject& node);

// Names quoted and joined, for failure messages.
std::string Joined(const std::vector<QString>& names);

}  // namespace qv::desktop
