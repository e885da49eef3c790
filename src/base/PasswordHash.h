#pragma once

#include <QByteArray>
#include <QString>

// User passwords are never stored as text: a stored password is a salted PBKDF2-HMAC-SHA256
// record "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>".
namespace PasswordHash {
QString Make(const QString& password);
// True when the password matches the record; false for a record that is not of this form.
bool Verify(const QString& password, const QString& record);
bool IsRecord(const QString& text);

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength);
} // namespace PasswordHash
