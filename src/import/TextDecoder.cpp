/*
 * Decodes a dBase table's text into QString through iconv, and works out which encoding to use
 * from what shapelib reports about the table. dbaseEncoding turns a .cpg text or an "LDID/n"
 * language-byte name into an encoding name. TextDecoder opens one iconv handle for that name and
 * reuses it for every decode call, resetting its shift state each time. Any name that cannot be
 * resolved or opened falls back to GBK. UTF-8 never goes through iconv.
 */
#include "import/TextDecoder.h"

#include <QRegularExpression>

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace importer {

namespace {

// The one fallback shared by the constructor and by every unresolved branch of dbaseEncoding.
const QString kDefaultEncoding = QStringLiteral("GBK");

// iconv converts into UTF-8 here, so decode turns each chunk it produces back into a QString with
// fromUtf8.
iconv_t openDecoder(const QString& encoding)
{
    return iconv_open("UTF-8", encoding.toLatin1().constData());
}

// Language driver ids of dBase headers and the Windows code page each names.
int codePageOfLanguageDriver(int id)
{
    struct Pair {
        int id;
        int codePage;
    };
    static const Pair pairs[] = {
        {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x08, 865},  {0x09, 437},  {0x0A, 850},  {0x0B, 437},  {0x0D, 437},
        {0x0E, 850},  {0x0F, 437},  {0x10, 850},  {0x11, 437},  {0x12, 850},  {0x13, 932},  {0x14, 850},  {0x15, 437},
        {0x16, 850},  {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},  {0x1B, 437},  {0x1C, 863},  {0x1D, 850},
        {0x1F, 852},  {0x22, 852},  {0x23, 852},  {0x24, 860},  {0x25, 850},  {0x26, 866},  {0x37, 850},  {0x40, 852},
        {0x4D, 936},  {0x4E, 949},  {0x4F, 950},  {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252}, {0x64, 852},
        {0x65, 866},  {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},  {0x6C, 863},  {0x78, 950},  {0x79, 949},
        {0x7A, 936},  {0x7B, 932},  {0x7C, 874},  {0x7D, 1255}, {0x7E, 1256}, {0x86, 737},  {0x87, 852},  {0x88, 857},
        {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257},
    };
    // A linear scan over a small table. A miss returns 0, which dbaseEncoding treats as an unknown
    // driver and maps to GBK.
    for (const Pair& pair : pairs) {
        if (pair.id == id)
            return pair.codePage;
    }
    return 0;
}

QString encodingOfCodePage(int codePage)
{
    switch (codePage) {
    case 936:
        return QStringLiteral("GBK");
    case 950:
        return QStringLiteral("BIG5");
    case 65001:
        return QStringLiteral("UTF-8");
    default:
        // Any other page becomes an iconv-style name, for example 1252 gives "CP1252". No check is
        // made here that iconv knows the name; the TextDecoder constructor handles that by falling
        // back.
        return QStringLiteral("CP%1").arg(codePage);
    }
}

} // namespace

TextDecoder::TextDecoder(const QString& encoding)
    : m_encoding(encoding)
{
    // Both spellings of UTF-8, in any case, skip iconv entirely, and decode then uses
    // QString::fromUtf8 directly.
    m_utf8 = encoding.compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0
        || encoding.compare(QStringLiteral("UTF8"), Qt::CaseInsensitive) == 0;
    if (m_utf8)
        return;
    iconv_t handle = openDecoder(m_encoding);
    // If iconv does not know the name, GBK is tried instead, and m_encoding is changed so that
    // encoding() reports the name that was actually opened.
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        m_encoding = kDefaultEncoding;
        handle = openDecoder(m_encoding);
    }
    // If even GBK cannot be opened, m_handle stays null. decode then reads the bytes as UTF-8,
    // although encoding() still says GBK.
    if (handle != reinterpret_cast<iconv_t>(-1))
        m_handle = handle;
}

TextDecoder::~TextDecoder()
{
    if (m_handle)
        iconv_close(static_cast<iconv_t>(m_handle));
}

QString TextDecoder::decode(const char* bytes, qsizetype size) const
{
    if (m_utf8 || !m_handle)
        return QString::fromUtf8(bytes, size);

    iconv_t handle = static_cast<iconv_t>(m_handle);
    // Resets the handle's shift state, so that a stateful encoding left mid-sequence by an earlier
    // call does not affect this one.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    QString result;
    // This is only a first-guess buffer size: an E2BIG result flushes what was converted and loops
    // again with the same buffer.
    std::vector<char> out(static_cast<size_t>(size) * 4 + 16);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = static_cast<size_t>(size);
    while (inLeft > 0) {
        char* outPtr = out.data();
        size_t outLeft = out.size();
        const size_t rc = iconv(handle, &in, &inLeft, &outPtr, &outLeft);
        // Output is appended after every iconv call, both when a chunk fills the buffer and before
        // handling an error, so nothing converted so far is lost.
        result += QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size() - outLeft));
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // An undefined or cut-off sequence: mark it and go on after its first byte.
        result += QChar(QChar::ReplacementCharacter);
        // Skips one byte and resets the state, then converts the rest. A cut-off sequence at the
        // end therefore yields one U+FFFD per leftover byte.
        ++in;
        --inLeft;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    return result;
}

QString dbaseEncoding(const char* codePage)
{
    // A null pointer is treated like an empty text and gives GBK.
    const QString text = QString::fromLatin1(codePage ? codePage : "").trimmed();
    if (text.isEmpty())
        return kDefaultEncoding;

    static const QRegularExpression ldid(QStringLiteral("^LDID/(\\d+)$"));
    const auto ldidMatch = ldid.match(text);
    if (ldidMatch.hasMatch()) {
        // The id is read in decimal. "LDID/77" looks up 0x4D, which the table maps to 936, which
        // gives "GBK".
        const int codePage = codePageOfLanguageDriver(ldidMatch.captured(1).toInt());
        return codePage ? encodingOfCodePage(codePage) : kDefaultEncoding;
    }

    // .cpg side files: "936", "ANSI 1252", "OEM 866", "88591", "UTF-8", "GBK".
    static const QRegularExpression numbered(QStringLiteral("^(?:ANSI |OEM )?(\\d+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto numberedMatch = numbered.match(text);
    if (numberedMatch.hasMatch()) {
        const QString digits = numberedMatch.captured(1);
        // "88591" gives "ISO-8859-1". A bare "8859" has no part number, so it falls through and
        // becomes "CP8859".
        if (digits.startsWith(QStringLiteral("8859")) && digits.size() > 4)
            return QStringLiteral("ISO-8859-") + digits.mid(4);
        // The prefix is dropped, so "ANSI 1252" and "OEM 1252" both give "CP1252", and "65001"
        // gives "UTF-8".
        return encodingOfCodePage(digits.toInt());
    }

    // Any other text is returned exactly as written if iconv can open it, and is otherwise
    // replaced by GBK. The probe handle is closed right away.
    iconv_t probe = openDecoder(text);
    if (probe == reinterpret_cast<iconv_t>(-1))
        return kDefaultEncoding;
    iconv_close(probe);
    return text;
}

} // namespace importer
