/*
 * Decodes BIFF8 strings in two ways: single strings at an offset in one record body, and the
 * shared string table spread over an SST body and its CONTINUE bodies. Segments presents those
 * bodies as one byte stream and steps over empty ones. The table reader also moves body by body to
 * read the option byte that starts each continued run of characters. The single-string readers
 * check that the characters fit in the buffer. The table reader reports damage when a string's
 * header, characters or trailing data run past the last body.
 */
#include "import/BiffText.h"

#include "import/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace importer {

namespace {

// Option bit: characters are UTF-16 when set, one byte each otherwise.
constexpr quint8 kWide = 0x01;
// Option bit: a four-byte extension size follows the character count and option byte.
constexpr quint8 kExtension = 0x04;
// Option bit: a two-byte count of formatting runs follows the option byte.
constexpr quint8 kRichText = 0x08;

// Reads across the SST body and its CONTINUE bodies as one run of bytes.
class Segments {
public:
    explicit Segments(const QList<QByteArray>& bodies)
        : m_bodies(bodies)
    {
    }

    // True once no bytes remain in any body; empty bodies in between are stepped over first.
    bool exhausted()
    {
        skipEmpty();
        return m_index >= m_bodies.size();
    }

    // The bytes left in the current body (0 at its end).
    qsizetype available() const { return m_index < m_bodies.size() ? m_bodies[m_index].size() - m_at : 0; }

    bool atBodyEnd() const { return available() == 0; }

    // Moves to the start of the following body even if bytes remain in this one; false once past
    // the last body.
    bool nextBody()
    {
        if (m_index >= m_bodies.size())
            return false;
        ++m_index;
        m_at = 0;
        return m_index < m_bodies.size();
    }

    // Copies count bytes across body ends. It returns false when the bodies end first; the bytes
    // copied up to then stay consumed.
    bool read(void* out, qsizetype count)
    {
        auto* target = static_cast<char*>(out);
        while (count > 0) {
            skipEmpty();
            if (m_index >= m_bodies.size())
                return false;
            const qsizetype part = std::min(count, available());
            std::memcpy(target, m_bodies[m_index].constData() + m_at, size_t(part));
            target += part;
            m_at += part;
            count -= part;
        }
        return true;
    }

    // Like read, but only moves the position; false when the bodies end before count bytes.
    bool skip(qint64 count)
    {
        while (count > 0) {
            skipEmpty();
            if (m_index >= m_bodies.size())
                return false;
            const qsizetype part = qsizetype(std::min<qint64>(count, available()));
            m_at += part;
            count -= part;
        }
        return true;
    }

    // Neither here nor advance checks bounds or crosses a body end, so callers check available()
    // first.
    const char* here() const { return m_bodies[m_index].constData() + m_at; }
    void advance(qsizetype count) { m_at += count; }

private:
    void skipEmpty()
    {
        while (m_index < m_bodies.size() && m_at >= m_bodies[m_index].size()) {
            ++m_index;
            m_at = 0;
        }
    }

    const QList<QByteArray>& m_bodies;
    qsizetype m_index = 0;
    qsizetype m_at = 0;
};

// The count characters at data[position]; nullopt when they run past the end.
std::optional<QString> charactersAt(const QByteArray& data, qsizetype position, int count, bool wide, qsizetype* end)
{
    // Example: 3 wide characters at position 10 take 6 bytes and set *end to 16. In one-byte form
    // they take 3 bytes. *end is left untouched on failure.
    const qsizetype bytes = wide ? qsizetype(count) * 2 : count;
    if (position + bytes > data.size())
        return std::nullopt;
    *end = position + bytes;
    return latin1OrUtf16(data.constData() + position, count, wide);
}

std::optional<quint8> optionsAt(const QByteArray& data, qsizetype at, int count)
{
    // A negative count is refused here, so charactersAt never sees one.
    if (at < 0 || at >= data.size() || count < 0)
        return std::nullopt;
    return static_cast<quint8>(data.at(at));
}

} // namespace

std::optional<QString> biffUnicodeString(const QByteArray& data, qsizetype at, int count, qsizetype* end)
{
    const std::optional<quint8> options = optionsAt(data, at, count);
    if (!options)
        return std::nullopt;
    // The characters start after the option byte and after whichever of the run count (2 bytes)
    // and extension size (4 bytes) its flags announce. The run and extension data themselves are
    // not read, and *end does not cover them.
    qsizetype position = at + 1;
    if (*options & kRichText)
        position += 2;
    if (*options & kExtension)
        position += 4;
    return charactersAt(data, position, count, (*options & kWide) != 0, end);
}

std::optional<QString> biffShortString(const QByteArray& data, qsizetype at, int count, qsizetype* end)
{
    const std::optional<quint8> options = optionsAt(data, at, count);
    if (!options)
        return std::nullopt;
    // Only the width bit is read, so flags that add fields in biffUnicodeString do not move the
    // characters here.
    return charactersAt(data, at + 1, count, (*options & kWide) != 0, end);
}

std::optional<QStringList> biffSharedStrings(const QList<QByteArray>& bodies, QString* error)
{
    const auto damaged = [&] {
        *error = QStringLiteral("共享字符串表已损坏");
        return std::nullopt;
    };
    // The first 8 bytes are a header whose 32-bit value at offset 4 is the number of strings to
    // read. skip(8) below cannot fail once this size is checked.
    if (bodies.isEmpty() || bodies.first().size() < 8)
        return damaged();
    const quint32 unique = u32(bodies.first(), 4);
    Segments in(bodies);
    in.skip(8);
    QStringList strings;
    while (quint32(strings.size()) < unique) {
        // A table that says more strings than it holds ends with the last
        // whole string; a reference to a missing one fails where it is made.
        if (in.exhausted())
            break;
        char countBytes[2] = {};
        quint8 options = 0;
        // Each string's header is a 16-bit character count and an option byte, read across body
        // ends like any other bytes.
        if (!in.read(countBytes, 2) || !in.read(&options, 1))
            return damaged();
        const quint16 count = u16(countBytes);
        char runs[2] = {};
        char extension[4] = {};
        if ((options & kRichText) && !in.read(runs, 2))
            return damaged();
        if ((options & kExtension) && !in.read(extension, 4))
            return damaged();
        bool wide = (options & kWide) != 0;
        QString text;
        text.reserve(count);
        qsizetype left = count;
        // Example: 5 one-byte characters with 3 bytes left in the body. Three are taken, then the
        // next body's first byte sets the width of the remaining 2.
        while (left > 0) {
            if (in.atBodyEnd()) {
                // The characters go on in the next body, behind an option
                // byte that may change their width.
                if (!in.nextBody() || in.available() < 1)
                    return damaged();
                wide = (static_cast<quint8>(*in.here()) & kWide) != 0;
                in.advance(1);
                continue;
            }
            const qsizetype width = wide ? 2 : 1;
            // Only whole characters are taken. A body that ends inside a UTF-16 character gives
            // part 0, and the table is reported damaged.
            const qsizetype part = std::min(left, in.available() / width);
            if (part == 0)
                return damaged();
            text.append(latin1OrUtf16(in.here(), part, wide));
            in.advance(part * width);
            left -= part;
        }
        // The formatting runs (4 bytes each) and the extension data follow the characters and are
        // skipped, crossing bodies if needed.
        if (!in.skip(qint64(u16(runs)) * 4 + u32(extension)))
            return damaged();
        strings.append(text);
    }
    return strings;
}

} // namespace importer
