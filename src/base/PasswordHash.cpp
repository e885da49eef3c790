#include "base/PasswordHash.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace {
constexpr int kIterations = 20000;
constexpr int kSaltLength = 16;
constexpr int kKeyLength = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

// Compares without stopping at the first difference.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

namespace PasswordHash {

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength)
{
    QByteArray key;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    for (quint32 block = 1; key.size() < keyLength; ++block) {
        QByteArray blockIndex(4, '\0');
        blockIndex[0] = char(block >> 24);
        blockIndex[1] = char(block >> 16);
        blockIndex[2] = char(block >> 8);
        blockIndex[3] = char(block);
        mac.reset();
        mac.addData(salt);
        mac.addData(blockIndex);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        key += t;
    }
    return key.left(keyLength);
}

QString Make(const QString& password)
{
    QByteArray salt(kSaltLength, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltLength / 4);
    const QByteArray key = Pbkdf2Sha256(password.toUtf8(), salt, kIterations, kKeyLength);
    return QStringLiteral("%1$%2$%3$%4").arg(kScheme).arg(kIterations).arg(QString::fromLatin1(salt.toBase64()),
                                                                           QString::fromLatin1(key.toBase64()));
}

bool IsRecord(const QString& text)
{
    const QStringList parts = text.split(u'$');
    bool ok = false;
    const int iterations = parts.size() == 4 ? parts[1].toInt(&ok) : 0;
    return ok && parts[0] == kScheme && iterations > 0 && iterations <= 10000000 && !parts[2].isEmpty() && !parts[3].isEmpty();
}

bool Verify(const QString& password, const QString& record)
{
    if (!IsRecord(record))
        return false;
    const QStringList parts = record.split(u'$');
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (expected.isEmpty())
        return false;
    const QByteArray key = Pbkdf2Sha256(password.toUtf8(), salt, parts[1].toInt(), int(expected.size()));
    return SameBytes(key, expected);
}

} // namespace PasswordHash
