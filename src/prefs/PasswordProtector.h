#pragma once
// Keeps the mail password out of the settings file in readable form. The
// password is sealed with a secret key of this user (libsodium secretbox);
// the key lives in its own file beside the settings file, readable by the
// user alone. The stored form is "sodium:" + base64(nonce + sealed bytes).
//
// The key file is made on the first protect() and never replaced: a key file
// of the wrong size is an error, since replacing it would lose the password
// sealed with it. No message of this class ever contains a password.

#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace nephelon {

class PasswordProtector {
 public:
  // What starts a value in protected form.
  [[nodiscard]] static QString prefix();

  // keyFile: path of the key file, e.g. beside the settings file.
  explicit PasswordProtector(QString keyFile);

  // The key file beside settingsFile: same folder, named "Nephelon.key".
  [[nodiscard]] static QString keyFileBeside(const QString& settingsFile);

  [[nodiscard]] const QString& keyFile() const { return keyFile_; }

  // Whether a stored value is in protected form.
  [[nodiscard]] static bool isProtected(const QString& stored);

  // The stored form of password; the empty password is stored as the empty
  // text, so a user without mail never gets a key file. Makes the key file
  // when there is none.
  [[nodiscard]] Result<QString> protect(const QString& password) const;

  // The password of a stored value. A value without the prefix is a plain
  // password and comes back unchanged; a protected value that cannot be
  // opened (no key, another key, damaged) is an error.
  [[nodiscard]] Result<QString> unprotect(const QString& stored) const;

 private:
  QString keyFile_;
};

}  // namespace nephelon
