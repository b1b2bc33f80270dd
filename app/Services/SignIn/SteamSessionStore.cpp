/*
 * Keeps the session in one JSON file. Save goes through FilePath, WithUnopenedTokenKept and
 * Serialize before it writes; Load reads the file back through Parse and then asks for a token and
 * an id. Both use the same size cap, so a file that Save accepts is not too large for Load. Parse
 * is also used while saving, to look at the token already on disk.
 */
#include "app/Services/SignIn/SteamSessionStore.h"

#include <QFile>
#include <QFileInfo>

#include "app/Services/Settings/AppSettings.h"
#include "app/Services/Settings/JsonFile.h"
#include "app/Services/Settings/JsonWriter.h"
#include "app/Services/Settings/SecretText.h"
#include "app/Services/Shared/Notices.h"

namespace Quorvelle::App::Services {

namespace {

const QString kFileName = QStringLiteral("steam.json");

// A stored token that does not open now is the session's only copy of it:
// an empty token never overwrites it (a new sign-in's token, and sign-out,
// still do).
SteamSession WithUnopenedTokenKept(const SteamSession& session, const QString& path) {
  // Only a session with neither a token nor an unopened stored form needs the file; one that has
  // either is saved as it is.
  if (!session.Token.isEmpty() || session.Token.UnopenedStoredForm() || !QFileInfo::exists(path)) return session;
  const auto bytes = ReadCappedFile(path, SteamSessionStore::kMaxFileBytes, nullptr);
  SteamSession stored;
  // A file that cannot be read or parsed, or whose token opens, has nothing to preserve, so the
  // caller's session goes on unchanged.
  if (!bytes || SteamSessionStore::Parse(*bytes, stored) != SteamSessionStore::ParseOutcome::Parsed ||
      !stored.Token.UnopenedStoredForm()) {
    return session;
  }
  SteamSession kept = session;
  // Only the token is taken from disk; SteamId, Name and Avatar stay those of the session being
  // saved.
  kept.Token = stored.Token;
  return kept;
}

}  // namespace

std::optional<QString> SteamSessionStore::FilePath(QString* error) {
  const auto folder = AppSettings::DirectoryPath(error);
  if (!folder) return std::nullopt;
  return *folder + u'/' + kFileName;
}

std::optional<QByteArray> SteamSessionStore::Serialize(const SteamSession& session, QString* error) {
  QString protect_error;
  // The token is converted before any JSON is written, so a failure here yields no bytes at all
  // and Save leaves the file alone.
  const auto token = session.Token.ToStored(&protect_error);
  if (!token) {
    if (error) *error = QStringLiteral("the token cannot be protected: %1").arg(protect_error);
    return std::nullopt;
  }
  JsonWriter out(JsonWriter::Layout::Compact);
  out.BeginObject();
  out.Key(u"Token");
  out.String(*token);
  out.Key(u"SteamId");
  out.String(session.SteamId);
  out.Key(u"Name");
  out.String(session.Name);
  out.Key(u"Avatar");
  out.String(session.Avatar);
  out.EndObject();
  return out.Bytes();
}

SteamSessionStore::ParseOutcome SteamSessionStore::Parse(const QByteArray& file_bytes, SteamSession& session,
                                                         QString* error) {
  const auto fail = [&](const QString& reason) {
    if (error) *error = reason;
    return ParseOutcome::Rejected;
  };
  const JsonDocumentRead document = ReadJsonDocument(file_bytes);
  if (!document.object) {
    if (error) *error = document.error;
    // The reader's own outcome is passed on, so callers compare with Parsed and do not look for
    // Rejected alone.
    return document.outcome;
  }

  // Fields are gathered in a local session and copied out only at the end, so a failed parse
  // leaves the caller's session as it was.
  SteamSession read;
  const std::pair<QStringView, QString*> fields[] = {
      {u"Token", &read.Token}, {u"SteamId", &read.SteamId}, {u"Name", &read.Name}, {u"Avatar", &read.Avatar}};
  for (const auto& member : document.object->Members()) {
    for (const auto& [name, field] : fields) {
      if (!JsonKeyMatches(member.key, name, JsonKeyMatch::Exact)) continue;
      // A null text keeps its empty default, as in "settings.json".
      if (member.value.IsNull()) continue;
      if (!member.value.IsString()) return fail(QStringLiteral("\"%1\" must be a string").arg(member.key));
      *field = member.value.Text();
    }
  }
  // Until here Token holds the text exactly as the file has it; an empty one is skipped, as there
  // is nothing to open.
  if (!read.Token.isEmpty()) read.Token = SecretText::FromStored(read.Token, QStringLiteral("The sign-in token"));
  session = read;
  return ParseOutcome::Parsed;
}

std::optional<SteamSession> SteamSessionStore::Load() {
  const auto path = FilePath();
  if (!path) return std::nullopt;
  if (!QFileInfo::exists(*path)) return std::nullopt;
  const auto bytes = ReadCappedFile(*path, kMaxFileBytes, nullptr);
  SteamSession session;
  if (!bytes || Parse(*bytes, session) != ParseOutcome::Parsed) return std::nullopt;
  // Parse accepts absent keys, so this is where a session without a token or an id is turned away.
  if (session.Token.isEmpty() || session.SteamId.isEmpty()) return std::nullopt;
  return session;
}

bool SteamSessionStore::Save(const SteamSession& session, QString* error) {
  QString reason;
  const auto path = FilePath(&reason);
  // With no path, bytes stays empty and the test below stops before *path is read. Whichever step
  // fails first leaves its text in reason, which serves both the notice and *error.
  const auto bytes = path ? Serialize(WithUnopenedTokenKept(session, *path), &reason) : std::nullopt;
  if (!bytes || !WriteCappedFile(*path, *bytes, kMaxFileBytes, &reason)) {
    Notices::Add(QStringLiteral("The sign-in session was not saved: %1").arg(reason));
    if (error) *error = reason;
    return false;
  }
  return true;
}

void SteamSessionStore::Clear() {
  if (const auto path = FilePath()) QFile::remove(*path);
}

}  // namespace Quorvelle::App::Services
