#pragma once
// A secret kept in a file protected for the current user: a bookmark's
// passwords, the sign-in token. In memory it is the clear text. A stored
// value that cannot be opened now (the key is missing, replaced, unreadable
// or damaged) reads as "" but keeps its stored form, and saving writes that
// form back unchanged, so restoring the right key later brings the secret
// back. Assigning any text, "" included, replaces the stored form; copying
// the field keeps it.

#include <QString>
#include <optional>
#include <utility>

namespace Quorvelle::App::Services {

class SecretText : public QString {
 public:
  SecretText() = default;
  // Implicit, so the field takes a text wherever a QString field would.
  SecretText(const QString& clear) : QString(clear) {}
  SecretText(QString&& clear) : QString(std::move(clear)) {}

  SecretText& operator=(const QString& clear) {
    QString::operator=(clear);
    unopened_.reset();
    return *this;
  }
  SecretText& operator=(QString&& clear) {
    QString::operator=(std::move(clear));
    unopened_.reset();
    return *this;
  }
  void clear() {
    QString::clear();
    unopened_.reset();
  }

  // The value as a file stores it: a clear value from an older file is
  // taken as it is, a protected one is opened. One that does not open gives
  // "" with its stored form kept, and a notice naming `what` (never the
  // secret).
  static SecretText FromStored(const QString& stored, const QString& what);

  // What a file gets: the stored form kept from reading, or the text
  // protected for the current user ("" stays ""). Nothing, with *error, when
  // the text cannot be protected.
  std::optional<QString> ToStored(QString* error = nullptr) const;

  // The stored form that did not open, while no text has replaced it.
  const std::optional<QString>& UnopenedStoredForm() const { return unopened_; }

  // Equal texts and equal kept stored forms.
  bool SameAs(const SecretText& other) const {
    return static_cast<const QString&>(*this) == other && unopened_ == other.unopened_;
  }

 private:
  std::optional<QString> unopened_;
};

}  // namespace Quorvelle::App::Services
