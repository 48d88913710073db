/*
 * Makes keyed stamps, which are runs of decimal digits derived from a code text and a key text.
 * The code's leading number plus an exclusive-or fold of the key seeds a small linear congruential
 * generator whose constants come from StampConstants. Each draw of the generator yields one digit.
 * GetResponseCode reseeds the state at its start, so a result depends only on the code, the key
 * and the constants.
 */
#include "core/stamps/CEncrypt.h"

#include <cstdint>
#include <cstdlib>

namespace core {

namespace {

const QString ConversionError = QStringLiteral("类型不匹配");

// The code's leading characters as a decimal integer: blanks around it are
// ignored and a leading minus sign is allowed; anything else does not convert.
std::optional<std::int32_t> seedNumber(const QString& code)
{
    // Only the first LeadingCharacters characters are read. For example, "123456789" gives
    // 12345678, " 17" gives 17, "-12" gives -12, while "1 2" and a lone "-" do not convert.
    QStringView text = QStringView(code).left(CEncrypt::LeadingCharacters);
    while (!text.isEmpty() && text.front() == u' ')
        text = text.mid(1);
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);

    bool negative = false;
    if (!text.isEmpty() && text.front() == u'-') {
        negative = true;
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    std::int32_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // At most eight digits remain, so value stays below 10^8 and cannot overflow.
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

qint16 foldOf(const QString& key)
{
    quint16 fold = 0;
    // Exclusive-or of the UTF-16 units: "12" gives 0x31 ^ 0x32 = 3. A result of 0x8000 or more
    // turns negative once read as qint16.
    for (QChar c : key)
        fold ^= c.unicode();
    return static_cast<qint16>(fold);
}

} // namespace

CEncrypt::CEncrypt(const StampConstants& constants)
    : m_constants(constants)
{
}

qint16 CEncrypt::NextRand()
{
    // C++ % truncates, so each remainder keeps the sign of its dividend.
    std::int64_t next = (std::int64_t(m_state) * m_constants.multiplier) % m_constants.modulus;
    // With the default constants and state 82: 82 * 16807 = 1378174, and 1378174 % 32749 = 2716;
    // adding 12345 gives 15061, which is below the modulus. A negative state stays negative or
    // zero. For example, -5 gives -84035 % 32749 = -18537, then -6192.
    next = (next + m_constants.addend) % m_constants.modulus;
    m_state = static_cast<qint16>(next);
    return m_state;
}

std::optional<QString> CEncrypt::GetResponseCode(const QString& code, const QString& key, QString* error)
{
    // The constants are checked before any arithmetic, because isValid is what keeps the products
    // within 64-bit and the state within qint16.
    if (!m_constants.isValid()) {
        if (error)
            *error = QStringLiteral("印记常数超出允许范围");
        return std::nullopt;
    }
    const std::optional<std::int32_t> number = seedNumber(code);
    if (!number) {
        if (error)
            *error = ConversionError;
        return std::nullopt;
    }

    // The sum is reduced into (-modulus, modulus), and since the modulus is at most 32768 the seed
    // fits qint16.
    SetSeed(static_cast<qint16>((std::int64_t(*number) + foldOf(key)) % m_constants.modulus));

    QString stamp;
    stamp.reserve(code.size());
    for (qsizetype i = 0; i < code.size(); ++i)
        stamp += QChar(u'0' + std::abs(NextRand()) % 10);
    return stamp;
}

} // namespace core
