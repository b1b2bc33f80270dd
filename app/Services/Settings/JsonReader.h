#pragma once
// The strict JSON reader behind "settings.json", "steam.json" and the sign-in
// profile answer: no comments, no trailing commas, nothing after the value,
// at most 64 levels of nesting, escapes checked (a lone surrogate is an
// error). Key matching and the typed checks are the callers' (JsonValue.h).

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

#include "app/Services/Settings/JsonValue.h"

namespace Quorvelle::App::Services {

// Arrays and objects may nest this deep; one more level is an error.
inline constexpr int kJsonMaxDepth = 64;

// The document's value, or nothing with a short reason in *error.
std::optional<JsonValue> ParseJson(QStringView text, QString* error = nullptr);

// A file's bytes as text: a leading byte-order mark of UTF-8, UTF-16 or
// UTF-32 selects that encoding and is dropped, otherwise UTF-8; byte
// sequences that do not decode become U+FFFD. A second mark stays in the
// text (and so fails the JSON).
QString DecodeJsonFileText(const QByteArray& bytes);

}  // namespace Quorvelle::App::Services
