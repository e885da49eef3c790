#pragma once

#include <QByteArray>
#include <QString>

// User passwords are never stored as text: a stored password is a salted PBKDF2-HMAC-SHA256
// record "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>".
namespace PasswordHash {
QString Make(const QString& password);
// True when the password matches the record; false for a record that is not well-formed.
bool Verify(const QString& password, const QString& record);
// A well-formed record: this scheme, an iteration count in the accepted range, a 16-byte salt
// and a 32-byte key in strict base64.
bool IsRecord(const QString& text);

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength);
} // namespace PasswordHash
