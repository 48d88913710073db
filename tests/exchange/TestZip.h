#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <array>
#include <optional>

// Writes zip archives byte by byte for the tests, so that a test can make
// what no archiver would: unsafe names, links, members whose headers declare
// another size than their data gives.
namespace testzip {

struct Member {
    QByteArray name; // as stored; folders end in "/"
    QByteArray data;
    bool deflate = false;
    bool symlink = false;
    // The uncompressed size the headers declare; the data's own when unset.
    std::optional<quint64> declaredSize;
};

inline quint32 crc32Of(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Raw deflate: qCompress gives a 4-byte length, a 2-byte zlib header and a
// 4-byte check around it.
inline QByteArray rawDeflate(const QByteArray& data)
{
    const QByteArray zlib = qCompress(data, 6);
    return zlib.mid(6, zlib.size() - 10);
}

class Bytes {
public:
    Bytes& u16(quint32 v)
    {
        const quint16 le = qToLittleEndian(quint16(v));
        m_data.append(reinterpret_cast<const char*>(&le), 2);
        return *this;
    }
    Bytes& u32(quint32 v)
    {
        const quint32 le = qToLittleEndian(v);
        m_data.append(reinterpret_cast<const char*>(&le), 4);
        return *this;
    }
    Bytes& u64(quint64 v)
    {
        const quint64 le = qToLittleEndian(v);
        m_data.append(reinterpret_cast<const char*>(&le), 8);
        return *this;
    }
    Bytes& raw(const QByteArray& bytes)
    {
        m_data.append(bytes);
        return *this;
    }
    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

// The whole archive. Sizes of 4 GiB and more go into zip64 fields.
inline QByteArray build(const QList<Member>& members)
{
    Bytes out;
    Bytes central;
    for (const Member& member : members) {
        const QByteArray stored = member.deflate ? rawDeflate(member.data) : member.data;
        const quint64 size = member.declaredSize.value_or(quint64(member.data.size()));
        const bool zip64 = size >= 0xFFFFFFFFu;
        Bytes extra;
        if (zip64)
            extra.u16(0x0001).u16(16).u64(size).u64(quint64(stored.size()));
        const quint32 offset = quint32(out.data().size());
        const quint32 crc = crc32Of(member.data);
        const auto header = [&](Bytes& to) {
            to.u16(zip64 ? 45 : 20).u16(0x0800).u16(member.deflate ? 8 : 0).u16(0).u16(0x5921).u32(crc);
            to.u32(zip64 ? 0xFFFFFFFFu : quint32(stored.size())).u32(zip64 ? 0xFFFFFFFFu : quint32(size));
            to.u16(quint32(member.name.size())).u16(quint32(extra.data().size()));
        };
        out.u32(0x04034b50);
        header(out);
        out.raw(member.name).raw(extra.data()).raw(stored);

        const bool folder = member.name.endsWith('/');
        const quint32 mode = member.symlink ? 0120777 : folder ? 040755 : 0100644;
        central.u32(0x02014b50).u16((3 << 8) | 45);
        header(central);
        central.u16(0).u16(0).u16(0).u32(mode << 16).u32(offset);
        central.raw(member.name).raw(extra.data());
    }
    const quint32 centralOffset = quint32(out.data().size());
    out.raw(central.data());
    out.u32(0x06054b50).u16(0).u16(0).u16(quint32(members.size())).u16(quint32(members.size()));
    out.u32(quint32(central.data().size())).u32(centralOffset).u16(0);
    return out.data();
}

} // namespace testzip
