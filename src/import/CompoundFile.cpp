#include "import/CompoundFile.h"

#include "import/LittleEndian.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace importer {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr int kHeaderSize = 512;
constexpr int kDirEntrySize = 128;
constexpr int kMiniSectorSize = 64;
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

// The sectors a walk has been to. A chain that comes back to a sector would
// go round without end; one that never does is no longer than the sectors
// there are, so every walk ends within that many steps.
class Visited {
public:
    explicit Visited(qsizetype sectors)
        : m_seen(size_t(sectors), false)
    {
    }

    // Whether sector (below the count) is visited for the first time.
    bool first(quint32 sector)
    {
        if (m_seen[sector])
            return false;
        m_seen[sector] = true;
        return true;
    }

private:
    std::vector<bool> m_seen;
};

class Container {
public:
    explicit Container(const QByteArray& file)
        : m_file(file)
    {
    }

    bool load(QString* error)
    {
        if (m_file.size() < kHeaderSize || std::memcmp(m_file.constData(), kSignature, 8) != 0)
            return fail(error, QStringLiteral("不是Excel 97-2003工作簿"));
        const int shift = u16(m_file, 0x1E);
        if (shift != 9 && shift != 12)
            return fail(error, QStringLiteral("工作簿的扇区大小无效"));
        m_sectorSize = 1 << shift;
        m_miniCutoff = u32(m_file, 0x38);

        // The sectors of the allocation table: 109 in the header, the rest in
        // a chain of further index sectors.
        const quint32 fatSectors = u32(m_file, 0x2C);
        if (fatSectors > quint32(sectorCount()))
            return fail(error, QStringLiteral("工作簿的分配表无效"));
        QList<quint32> fatChain;
        for (int i = 0; i < 109 && quint32(fatChain.size()) < fatSectors; ++i)
            fatChain.append(u32(m_file, 0x4C + i * 4));
        quint32 difat = u32(m_file, 0x44);
        Visited difatVisited(sectorCount());
        while (quint32(fatChain.size()) < fatSectors) {
            if (!sectorInFile(difat))
                return fail(error, QStringLiteral("工作簿的分配表无效"));
            if (!difatVisited.first(difat))
                return fail(error, QStringLiteral("工作簿的分配表出现循环"));
            const qsizetype at = offsetOf(difat);
            const int perSector = m_sectorSize / 4 - 1;
            for (int i = 0; i < perSector && quint32(fatChain.size()) < fatSectors; ++i)
                fatChain.append(u32(m_file, at + i * 4));
            difat = u32(m_file, at + perSector * 4);
        }
        // Each sector of the table covers its own part of the file.
        m_fat.reserve(fatChain.size() * (m_sectorSize / 4));
        Visited fatVisited(sectorCount());
        for (quint32 sector : fatChain) {
            if (!sectorInFile(sector) || !fatVisited.first(sector))
                return fail(error, QStringLiteral("工作簿的分配表无效"));
            const qsizetype at = offsetOf(sector);
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat.append(u32(m_file, at + i * 4));
        }

        const std::optional<QByteArray> directory = chain(u32(m_file, 0x30), -1, error);
        if (!directory)
            return false;
        m_directory = *directory;
        if (m_directory.size() < kDirEntrySize)
            return fail(error, QStringLiteral("工作簿的目录无效"));

        // The mini stream is the root entry's stream; its table is a chain.
        const qint64 rootSize = entrySize(0);
        const std::optional<QByteArray> mini = chain(u32(m_directory, 0x74), rootSize, error);
        if (!mini)
            return false;
        m_miniStream = *mini;
        const std::optional<QByteArray> miniFat = chain(u32(m_file, 0x3C), -1, error);
        if (!miniFat)
            return false;
        m_miniFat.reserve(miniFat->size() / 4);
        for (qsizetype at = 0; at + 4 <= miniFat->size(); at += 4)
            m_miniFat.append(u32(*miniFat, at));
        return true;
    }

    std::optional<QByteArray> stream(const QString& name, QString* error) const
    {
        for (qsizetype at = 0; at + kDirEntrySize <= m_directory.size(); at += kDirEntrySize) {
            const int type = static_cast<unsigned char>(m_directory.at(at + 0x42));
            const int nameBytes = u16(m_directory, at + 0x40);
            if (type != 2 || nameBytes < 2 || nameBytes > 64)
                continue;
            const QString entryName =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(m_directory.constData() + at), nameBytes / 2 - 1);
            if (entryName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const qint64 size = entrySize(at / kDirEntrySize);
            const quint32 start = u32(m_directory, at + 0x74);
            if (size < m_miniCutoff)
                return miniChain(start, size, error);
            return chain(start, size, error);
        }
        fail(error, QStringLiteral("工作簿中没有%1数据流").arg(name));
        return std::nullopt;
    }

private:
    static bool fail(QString* error, const QString& text)
    {
        *error = text;
        return false;
    }

    qint64 entrySize(qsizetype index) const
    {
        // Version 3 files keep only the low half; the high half may be junk.
        // A size beyond any file stays a size (not a negative number) and is
        // refused as such.
        const qsizetype at = index * kDirEntrySize;
        if (m_sectorSize == 512)
            return qint64(u32(m_directory, at + 0x78));
        return qint64(std::min<quint64>(u64(m_directory.constData() + at + 0x78), std::numeric_limits<qint64>::max()));
    }

    qsizetype offsetOf(quint32 sector) const { return qsizetype(sector + 1) * m_sectorSize; }

    bool sectorInFile(quint32 sector) const
    {
        return sector < kEndOfChain - 4 && offsetOf(sector) + m_sectorSize <= m_file.size();
    }

    // The sectors there is room for in the file after the header.
    qsizetype sectorCount() const { return std::max<qsizetype>(m_file.size() / m_sectorSize - 1, 0); }

    // The sectors of one chain of the allocation table joined; size -1 takes
    // the whole chain.
    std::optional<QByteArray> chain(quint32 start, qint64 size, QString* error) const
    {
        const std::optional<std::vector<quint32>> sectors = chainSectors(start, size, error);
        if (!sectors)
            return std::nullopt;
        return join(m_file, m_sectorSize, m_sectorSize, *sectors,
                    size < 0 ? qint64(sectors->size()) * m_sectorSize : size);
    }

    // The sector numbers of one chain, each checked before a byte is copied:
    // a chain that goes round is refused on its numbers alone, however much
    // of the file it runs through first. With a size the walk stops at the
    // sectors that hold it.
    std::optional<std::vector<quint32>> chainSectors(quint32 start, qint64 size, QString* error) const
    {
        // Distinct sectors of the file cannot hold more than the file.
        if (size > m_file.size())
            return incomplete(error);
        const qint64 wanted = size < 0 ? std::numeric_limits<qint64>::max() : (size + m_sectorSize - 1) / m_sectorSize;
        std::vector<quint32> sectors;
        if (size >= 0)
            sectors.reserve(size_t(wanted));
        Visited visited(sectorCount());
        quint32 sector = start;
        while (sector != kEndOfChain && sector != kFreeSector && qint64(sectors.size()) < wanted) {
            if (!sectorInFile(sector) || sector >= quint32(m_fat.size()))
                return invalidChain(error);
            if (!visited.first(sector))
                return loopingChain(error);
            sectors.push_back(sector);
            sector = m_fat.at(sector);
        }
        if (size >= 0 && qint64(sectors.size()) < wanted)
            return incomplete(error);
        return sectors;
    }

    // The 64-byte sectors of one chain of the mini stream joined, walked and
    // checked like the chains of the file before a byte is copied.
    std::optional<QByteArray> miniChain(quint32 start, qint64 size, QString* error) const
    {
        if (size > m_miniStream.size())
            return incomplete(error);
        const qint64 wanted = (size + kMiniSectorSize - 1) / kMiniSectorSize;
        std::vector<quint32> sectors;
        sectors.reserve(size_t(wanted));
        Visited visited(m_miniStream.size() / kMiniSectorSize);
        quint32 sector = start;
        while (qint64(sectors.size()) < wanted) {
            const qsizetype at = qsizetype(sector) * kMiniSectorSize;
            if (sector >= quint32(m_miniFat.size()) || at + kMiniSectorSize > m_miniStream.size())
                return invalidChain(error);
            if (!visited.first(sector))
                return loopingChain(error);
            sectors.push_back(sector);
            sector = m_miniFat.at(sector);
        }
        return join(m_miniStream, 0, kMiniSectorSize, sectors, size);
    }

    // The first size bytes of the given sectors of from (each checked to lie
    // in it, together holding at least size), in one allocation. Sector n
    // starts at base + n * sectorSize.
    static QByteArray join(const QByteArray& from, qsizetype base, int sectorSize, const std::vector<quint32>& sectors,
                           qint64 size)
    {
        QByteArray data(size, Qt::Uninitialized);
        char* to = data.data();
        qint64 left = size;
        for (const quint32 sector : sectors) {
            const qint64 part = std::min<qint64>(sectorSize, left);
            std::memcpy(to, from.constData() + base + qsizetype(sector) * sectorSize, size_t(part));
            to += part;
            left -= part;
        }
        return data;
    }

    static std::nullopt_t incomplete(QString* error)
    {
        fail(error, QStringLiteral("工作簿不完整"));
        return std::nullopt;
    }

    static std::nullopt_t invalidChain(QString* error)
    {
        fail(error, QStringLiteral("工作簿的扇区链无效"));
        return std::nullopt;
    }

    static std::nullopt_t loopingChain(QString* error)
    {
        fail(error, QStringLiteral("工作簿的扇区链出现循环"));
        return std::nullopt;
    }

    const QByteArray& m_file;
    int m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QByteArray m_directory;
    QByteArray m_miniStream;
};

} // namespace

std::optional<QByteArray> readCompoundStream(const QByteArray& file, const QString& streamName, QString* error)
{
    Container container(file);
    if (!container.load(error))
        return std::nullopt;
    return container.stream(streamName, error);
}

} // namespace importer
