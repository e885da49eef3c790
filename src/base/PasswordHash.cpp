/*
 * Makes and checks password records. Make draws a 16-byte salt from the system generator and
 * derives a 32-byte key with PBKDF2-HMAC-SHA256 at 20000 rounds. It joins scheme, count, salt and
 * key with "$". Verify parses a record strictly and recomputes the key with that record's own salt
 * and count. IsRecord runs the same parser.
 */
#include "base/PasswordHash.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

#include <optional>

namespace {
constexpr int kIterations = 20000;
// What a stored record may ask for: fewer rounds would be a weakened record, many more would
// make every login check crawl.
constexpr int kMinIterations = 10000;
constexpr int kMaxIterations = 1000000;
constexpr int kSaltLength = 16;
constexpr int kKeyLength = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

// Compares without stopping at the first difference.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are ORed into one byte across the full length, so the time taken does not show
    // where the first mismatch lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

struct sRecord
{
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

// Strict base64 of exactly length bytes; nothing otherwise.
std::optional<QByteArray> DecodeExactly(const QString& text, qsizetype length)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A decoded length other than the expected one fails, so a 15-byte salt makes the whole record
    // invalid.
    if (!decoded || decoded.decoded.size() != length)
        return std::nullopt;
    return decoded.decoded;
}

// The parts of a well-formed record of our own scheme.
std::optional<sRecord> ParseRecord(const QString& text)
{
    const QStringList parts = text.split(u'$');
    // Base64 never contains "$", so a well-formed record splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != kScheme)
        return std::nullopt;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
        return std::nullopt;
    const std::optional<QByteArray> salt = DecodeExactly(parts[2], kSaltLength);
    const std::optional<QByteArray> key = DecodeExactly(parts[3], kKeyLength);
    if (!salt || !key)
        return std::nullopt;
    return sRecord{iterations, *salt, *key};
}
} // namespace

namespace PasswordHash {

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength)
{
    QByteArray key;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    // Each block adds 32 bytes, one SHA-256 output: a 32-byte key needs block 1 only, while 40
    // bytes would take two blocks cut to 40 by left().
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
        // t holds the XOR of every round's output, and u chains each round into the next.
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
    // 16 / 4 = 4 words fill all 16 salt bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltLength / 4);
    const QByteArray key = Pbkdf2Sha256(password.toUtf8(), salt, kIterations, kKeyLength);
    return QStringLiteral("%1$%2$%3$%4").arg(kScheme).arg(kIterations).arg(QString::fromLatin1(salt.toBase64()),
                                                                           QString::fromLatin1(key.toBase64()));
}

bool IsRecord(const QString& text)
{
    return ParseRecord(text).has_value();
}

bool Verify(const QString& password, const QString& record)
{
    const std::optional<sRecord> parsed = ParseRecord(record);
    if (!parsed)
        return false;
    // The stored count is used, so a record with any count from 10000 to 1000000 still verifies.
    return SameBytes(Pbkdf2Sha256(password.toUtf8(), parsed->salt, parsed->iterations, kKeyLength), parsed->key);
}

} // namespace PasswordHash
