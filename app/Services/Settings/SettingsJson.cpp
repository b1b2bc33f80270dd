/*
 * Turns the bytes of "settings.json" into AppSettings and back. Reading fills a fresh AppSettings
 * key by key, stops at the first Rejection, and opens the passwords only once the whole document
 * is accepted. Writing emits the keys in a fixed order and gives no bytes at all when a float or a
 * password cannot be written. Keys the reader does not know are skipped, so they are gone after
 * the next save.
 */
#include "app/Services/Settings/SettingsJson.h"

#include <limits>

#include "app/Services/Settings/JsonFile.h"
#include "app/Services/Settings/JsonWriter.h"
#include "app/Services/Settings/SecretText.h"
#include "interop/InvariantNumber.h"

namespace Quorvelle::App::Services {

namespace {

using Interop::InputMode;

// Used for the keys and also for the mode names in ReadInputMode.
constexpr auto kMatch = JsonKeyMatch::AsciiCaseInsensitive;

// A bad value somewhere in the document; it names the key for the log.
struct Rejection {
  QString reason;
};

bool Is(const JsonMember& member, QStringView name) { return JsonKeyMatches(member.key, name, kMatch); }

// Quotes the key as the file spells it but not the value, which may be a password.
Rejection Bad(const JsonMember& member, const char* expected) {
  return {QStringLiteral("\"%1\" must be %2").arg(member.key, QLatin1String(expected))};
}

// Text keys: a string sets the value, null keeps what is there.
std::optional<Rejection> ReadText(const JsonMember& member, QString& field) {
  // With "Theme": "a" followed by "theme": null, the field stays "a"; without the first it keeps
  // its default.
  if (member.value.IsNull()) return std::nullopt;
  if (!member.value.IsString()) return Bad(member, "a string");
  field = member.value.Text();
  return std::nullopt;
}

std::optional<Rejection> ReadBool(const JsonMember& member, bool& field) {
  // Unlike a text key, null is an error here, and so it is in ReadFloat.
  if (!member.value.IsBool()) return Bad(member, "true or false");
  field = member.value.AsBool();
  return std::nullopt;
}

std::optional<Rejection> ReadFloat(const JsonMember& member, float& field) {
  // Only the float range is checked: "1e39" is refused and "1e-50" becomes 0, but a volume of 5
  // passes unchanged.
  const auto value = member.value.ToFiniteFloat();
  if (!value) return Bad(member, "a number within the range of a 32-bit float");
  field = *value;
  return std::nullopt;
}

std::optional<InputMode> InputModeFromNumber(int64_t number) {
  // The check comes before the narrowing cast, which would turn 4294967296 into 0. A number that
  // fits is kept even when no mode has it, and WriteSettingsJson can write it back as an integer.
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<InputMode>(static_cast<int>(number));
}

std::optional<Rejection> ReadInputMode(const JsonMember& member, InputMode& field) {
  const JsonValue& value = member.value;
  std::optional<InputMode> mode;
  if (value.IsNumber()) {
    // A number with a fraction or exponent, such as 1.0, leaves mode empty and is rejected below.
    if (const auto number = value.ToInt64()) mode = InputModeFromNumber(*number);
  } else if (value.IsString()) {
    // A text is tried as a name by InputModeFromName, then against the known names ignoring ASCII
    // case, and last as a number, so "1" in quotes is read like 1. Each mode in the list must have
    // a name, since the result of InputModeName is dereferenced directly.
    mode = Interop::InputModeFromName(value.Text());
    for (const InputMode known : {InputMode::VoiceActivation, InputMode::PushToTalk, InputMode::Continuous}) {
      if (!mode && JsonKeyMatches(value.Text(), *Interop::InputModeName(known), kMatch)) mode = known;
    }
    if (!mode) {
      if (const auto number = Interop::ParseInvariantLong(value.Text())) mode = InputModeFromNumber(*number);
    }
  }
  if (!mode) return Bad(member, "a mode name or an integer");
  field = *mode;
  return std::nullopt;
}

// Absent keys keep the defaults of Bookmark, and a repeated key overwrites the earlier value.
// After a rejection the bookmark may be half filled, which is why the callers pass a local one.
std::optional<Rejection> ReadBookmark(const JsonValue& object, Bookmark& bookmark) {
  for (const auto& member : object.Members()) {
    std::optional<Rejection> bad;
    if (Is(member, u"Label")) {
      bad = ReadText(member, bookmark.Label);
    } else if (Is(member, u"Host")) {
      bad = ReadText(member, bookmark.Host);
    } else if (Is(member, u"Port")) {
      const auto port = member.value.ToUInt64();
      // The limit is tested before the cast, which would turn 65536 into 0. Null, -1 and 80.0
      // already give nothing in ToUInt64.
      if (!port || *port > std::numeric_limits<uint16_t>::max()) return Bad(member, "an integer from 0 to 65535");
      bookmark.Port = static_cast<uint16_t>(*port);
    } else if (Is(member, u"Nickname")) {
      bad = ReadText(member, bookmark.Nickname);
    } else if (Is(member, u"ServerPassword")) {
      // ReadText assigns through QString&, so this bypasses SecretText's own assignment and does
      // not reset a kept stored form. That suits a new bookmark, which has none; the field holds
      // the stored text until OpenPasswords runs.
      bad = ReadText(member, bookmark.ServerPassword);
    } else if (Is(member, u"ChannelPassword")) {
      bad = ReadText(member, bookmark.ChannelPassword);
    } else if (Is(member, u"DefaultChannel")) {
      const auto channel = member.value.ToUInt64();
      if (!channel) return Bad(member, "an integer from 0 to 18446744073709551615");
      bookmark.DefaultChannel = *channel;
    }
    if (bad) return bad;
  }
  return std::nullopt;
}

std::optional<Rejection> ReadBookmarks(const JsonMember& member, QList<Bookmark>& bookmarks) {
  if (member.value.IsNull()) return std::nullopt;
  if (!member.value.IsArray()) return Bad(member, "an array of bookmarks");
  // Collecting into a local list leaves the target untouched on a rejection and makes a repeated
  // "Bookmarks" key replace the earlier list instead of adding to it.
  QList<Bookmark> read;
  for (const auto& element : member.value.Elements()) {
    // Null elements are dropped, so the numbers in password notices count the bookmarks kept: in
    // [null, {...}] the object is bookmark 1.
    if (element.IsNull()) continue;
    if (!element.IsObject()) return Bad(member, "an array of bookmark objects");
    Bookmark bookmark;
    if (auto bad = ReadBookmark(element, bookmark)) return bad;
    read.append(bookmark);
  }
  bookmarks = read;
  return std::nullopt;
}

std::optional<Rejection> ReadLastConnection(const JsonMember& member, Bookmark& last) {
  if (member.value.IsNull()) return std::nullopt;
  if (!member.value.IsObject()) return Bad(member, "a bookmark object");
  // Starting from a new Bookmark means a repeated "LastConnection" replaces the earlier one whole;
  // the keys of the two are not merged.
  Bookmark read;
  if (auto bad = ReadBookmark(member.value, read)) return bad;
  last = read;
  return std::nullopt;
}

// A bad value rejects the document even if a later duplicate of the key would be fine, and s may
// then be partly filled.
std::optional<Rejection> ReadSettings(const JsonValue& object, AppSettings& s) {
  for (const auto& member : object.Members()) {
    std::optional<Rejection> bad;
    if (Is(member, u"Theme")) {
      bad = ReadText(member, s.Theme);
    } else if (Is(member, u"Nickname")) {
      bad = ReadText(member, s.Nickname);
    } else if (Is(member, u"InputDeviceId")) {
      bad = ReadText(member, s.InputDeviceId);
    } else if (Is(member, u"OutputDeviceId")) {
      bad = ReadText(member, s.OutputDeviceId);
    } else if (Is(member, u"InputMode")) {
      bad = ReadInputMode(member, s.InputMode);
    } else if (Is(member, u"VadThresholdDb")) {
      bad = ReadFloat(member, s.VadThresholdDb);
    } else if (Is(member, u"InputVolume")) {
      bad = ReadFloat(member, s.InputVolume);
    } else if (Is(member, u"OutputVolume")) {
      bad = ReadFloat(member, s.OutputVolume);
    } else if (Is(member, u"PushToTalkKey")) {
      bad = ReadText(member, s.PushToTalkKey);
    } else if (Is(member, u"ShowTimestamps")) {
      bad = ReadBool(member, s.ShowTimestamps);
    } else if (Is(member, u"NotifyOnJoinLeave")) {
      bad = ReadBool(member, s.NotifyOnJoinLeave);
    } else if (Is(member, u"NotificationSounds")) {
      bad = ReadBool(member, s.NotificationSounds);
    } else if (Is(member, u"NotificationVolume")) {
      bad = ReadFloat(member, s.NotificationVolume);
    } else if (Is(member, u"Bookmarks")) {
      bad = ReadBookmarks(member, s.Bookmarks);
    } else if (Is(member, u"LastConnection")) {
      bad = ReadLastConnection(member, s.LastConnection);
    }
    if (bad) return bad;
  }
  return std::nullopt;
}

// Expects the fields to hold stored text as read from the file, so it runs once for each bookmark;
// the text in whose ends up in the notice shown for a password that does not open.
void OpenPasswords(Bookmark& bookmark, const QString& whose) {
  bookmark.ServerPassword =
      SecretText::FromStored(bookmark.ServerPassword, QStringLiteral("The server password of %1").arg(whose));
  bookmark.ChannelPassword =
      SecretText::FromStored(bookmark.ChannelPassword, QStringLiteral("The channel password of %1").arg(whose));
}

bool WriteBookmark(JsonWriter& out, const Bookmark& bookmark, QString* error) {
  QString protect_error;
  const auto server_password = bookmark.ServerPassword.ToStored(&protect_error);
  // Skipped when the first password failed, so protect_error still holds the reason for that
  // failure. Both are protected before BeginObject, so a failing bookmark writes nothing of its
  // own.
  const auto channel_password = server_password ? bookmark.ChannelPassword.ToStored(&protect_error) : std::nullopt;
  if (!server_password || !channel_password) {
    if (error) *error = QStringLiteral("a password cannot be protected: %1").arg(protect_error);
    return false;
  }
  out.BeginObject();
  out.Key(u"Label");
  out.String(bookmark.Label);
  out.Key(u"Host");
  out.String(bookmark.Host);
  out.Key(u"Port");
  out.UInt(bookmark.Port);
  out.Key(u"Nickname");
  out.String(bookmark.Nickname);
  out.Key(u"ServerPassword");
  out.String(*server_password);
  out.Key(u"ChannelPassword");
  out.String(*channel_password);
  out.Key(u"DefaultChannel");
  out.UInt(bookmark.DefaultChannel);
  out.EndObject();
  return true;
}

bool WriteFloat(JsonWriter& out, QStringView key, float value, QString* error) {
  // The key is already in the output when Float refuses the value, so after false the caller has
  // to drop the whole document.
  out.Key(key);
  if (out.Float(value)) return true;
  if (error) *error = QStringLiteral("%1 is not a finite number").arg(key);
  return false;
}

}  // namespace

SettingsReadResult ReadSettingsJson(const QByteArray& file_bytes) {
  SettingsReadResult result;
  const JsonDocumentRead document = ReadJsonDocument(file_bytes);
  if (!document.object) {
    result.outcome = document.outcome;
    result.error = document.error;
    return result;
  }
  AppSettings read;
  if (const auto bad = ReadSettings(*document.object, read)) {
    // The outcome keeps its default here, so that default has to stand for a rejected document.
    result.error = bad->reason;
    return result;
  }
  // Only a document that was accepted as a whole is worth opening secrets for.
  for (qsizetype i = 0; i < read.Bookmarks.size(); ++i) {
    OpenPasswords(read.Bookmarks[i], QStringLiteral("bookmark %1").arg(i + 1));
  }
  OpenPasswords(read.LastConnection, QStringLiteral("the last connection"));
  result.outcome = SettingsReadResult::Outcome::Parsed;
  result.settings = read;
  return result;
}

// Each key must match a name in ReadSettings, or in ReadBookmark for the nested objects, apart
// from ASCII case; otherwise the value is skipped at the next read.
std::optional<QByteArray> WriteSettingsJson(const AppSettings& s, QString* error) {
  JsonWriter out(JsonWriter::Layout::Indented);
  out.BeginObject();
  out.Key(u"Theme");
  out.String(s.Theme);
  out.Key(u"Nickname");
  out.String(s.Nickname);
  out.Key(u"InputDeviceId");
  out.String(s.InputDeviceId);
  out.Key(u"OutputDeviceId");
  out.String(s.OutputDeviceId);
  out.Key(u"InputMode");
  if (const auto name = Interop::InputModeName(s.InputMode)) {
    out.String(*name);
  } else {
    // A mode without a name goes out as its integer, which ReadInputMode accepts.
    out.Int(static_cast<int>(s.InputMode));
  }
  // The chain stops at the first value that is not finite, so the error names that key.
  if (!WriteFloat(out, u"VadThresholdDb", s.VadThresholdDb, error) ||
      !WriteFloat(out, u"InputVolume", s.InputVolume, error) ||
      !WriteFloat(out, u"OutputVolume", s.OutputVolume, error)) {
    return std::nullopt;
  }
  out.Key(u"PushToTalkKey");
  out.String(s.PushToTalkKey);
  out.Key(u"ShowTimestamps");
  out.Bool(s.ShowTimestamps);
  out.Key(u"NotifyOnJoinLeave");
  out.Bool(s.NotifyOnJoinLeave);
  out.Key(u"NotificationSounds");
  out.Bool(s.NotificationSounds);
  if (!WriteFloat(out, u"NotificationVolume", s.NotificationVolume, error)) return std::nullopt;
  out.Key(u"Bookmarks");
  out.BeginArray();
  for (const auto& bookmark : s.Bookmarks) {
    if (!WriteBookmark(out, bookmark, error)) return std::nullopt;
  }
  out.EndArray();
  out.Key(u"LastConnection");
  // Written even when it holds only defaults, so the object is present in each finished document.
  if (!WriteBookmark(out, s.LastConnection, error)) return std::nullopt;
  out.EndObject();
  // The bytes leave the writer only here, after the last step that can fail, so a caller never
  // gets a partial document.
  return out.Bytes();
}

}  // namespace Quorvelle::App::Services
