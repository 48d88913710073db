#include "import/CompoundFile.h"

#include "import/LittleEndian.h"

#include <QList>

#include <cstring>

namespace importer {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr int kHeaderSize = 512;
constexpr int kDirEntrySize = 128;
constexpr int kMiniSectorSize = 64;
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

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
        if (fatSectors > quint32(m_file.size() / m_sectorSize) + 1)
            return fail(error, QStringLiteral("工作簿的分配表无效"));
        QList<quint32> fatChain;
        for (int i = 0; i < 109 && quint32(fatChain.size()) < fatSectors; ++i)
            fatChain.append(u32(m_file, 0x4C + i * 4));
        quint32 difat = u32(m_file, 0x44);
        int guard = 0;
        while (quint32(fatChain.size()) < fatSectors) {
            if (!sectorInFile(difat) || ++guard > m_file.size() / m_sectorSize)
                return fail(error, QStringLiteral("工作簿的分配表无效"));
            const qsizetype at = offsetOf(difat);
            const int perSector = m_sectorSize / 4 - 1;
            for (int i = 0; i < perSector && quint32(fatChain.size()) < fatSectors; ++i)
                fatChain.append(u32(m_file, at + i * 4));
            difat = u32(m_file, at + perSector * 4);
        }
        for (quint32 sector : fatChain) {
            if (!sectorInFile(sector))
                return fail(error, QStringLiteral("工作簿的分配表无效"));
            const qsizetype at = offsetOf(sector);
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat.append(u32(m_file, at + i * 4));
        }

        const std::optional<QByteArray> directory = chain(m_fat, u32(m_file, 0x30), -1, error);
        if (!directory)
            return false;
        m_directory = *directory;
        if (m_directory.size() < kDirEntrySize)
            return fail(error, QStringLiteral("工作簿的目录无效"));

        // The mini stream is the root entry's stream; its table is a chain.
        const qint64 rootSize = entrySize(0);
        const std::optional<QByteArray> mini = chain(m_fat, u32(m_directory, 0x74), rootSize, error);
        if (!mini)
            return false;
        m_miniStream = *mini;
        const std::optional<QByteArray> miniFat = chain(m_fat, u32(m_file, 0x3C), -1, error);
        if (!miniFat)
            return false;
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
            return chain(m_fat, start, size, error);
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
        const qsizetype at = index * kDirEntrySize;
        return m_sectorSize == 512 ? qint64(u32(m_directory, at + 0x78))
                                   : qint64(u64(m_directory.constData() + at + 0x78));
    }

    qsizetype offsetOf(quint32 sector) const { return qsizetype(sector + 1) * m_sectorSize; }

    bool sectorInFile(quint32 sector) const
    {
        return sector < kEndOfChain - 4 && offsetOf(sector) + m_sectorSize <= m_file.size();
    }

    // The sectors of one chain joined; size -1 takes the whole chain.
    std::optional<QByteArray> chain(const QList<quint32>& table, quint32 start, qint64 size, QString* error) const
    {
        QByteArray data;
        quint32 sector = start;
        const qsizetype limit = table.size();
        qsizetype steps = 0;
        while (sector != kEndOfChain && sector != kFreeSector && (size < 0 || data.size() < size)) {
            if (!sectorInFile(sector) || sector >= quint32(limit) || ++steps > limit) {
                fail(error, QStringLiteral("工作簿的扇区链无效"));
                return std::nullopt;
            }
            data.append(m_file.constData() + offsetOf(sector), m_sectorSize);
            sector = table.at(sector);
        }
        if (size >= 0) {
            if (data.size() < size) {
                fail(error, QStringLiteral("工作簿不完整"));
                return std::nullopt;
            }
            data.truncate(size);
        }
        return data;
    }

    std::optional<QByteArray> miniChain(quint32 start, qint64 size, QString* error) const
    {
        QByteArray data;
        quint32 sector = start;
        qsizetype steps = 0;
        while (data.size() < size) {
            const qsizetype at = qsizetype(sector) * kMiniSectorSize;
            if (sector >= quint32(m_miniFat.size()) || at + kMiniSectorSize > m_miniStream.size()
                || ++steps > m_miniFat.size()) {
                fail(error, QStringLiteral("工作簿的扇区链无效"));
                return std::nullopt;
            }
            data.append(m_miniStream.constData() + at, kMiniSectorSize);
            sector = m_miniFat.at(sector);
        }
        data.truncate(size);
        return data;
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
