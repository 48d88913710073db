/*
 * Reads the global records of a BIFF8 workbook stream into a WorkbookGlobals structure.
 * readWorkbookGlobals walks the records in order: it checks the opening BOF record, collects the
 * SST record and the CONTINUE records that follow it, and passes the other records to
 * readGlobalRecord. readGlobalRecord appends sheets, formats, XF entries and EXTERNSHEET entries,
 * and holds NAME records back as pending. After EOF the shared strings are decoded, and each
 * pending name's formula is resolved to a range against the sheets and EXTERNSHEET entries.
 * CellFormats::shapeOf later uses the XF and FORMAT data to decide whether a number cell is shown
 * as a date or a time.
 */
#include "import/WorkbookGlobals.h"

#include "import/BiffText.h"
#include "import/LittleEndian.h"

namespace importer {

namespace {

constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kFilePass = 0x002F;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kExternSheet = 0x0017;
constexpr quint16 kName = 0x0018;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kFormat = 0x041E;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kDateMode = 0x0022;
constexpr quint16 kBiff8 = 0x0600;
constexpr quint16 kBuiltinName = 0x0020;

// The range a name's formula gives when the formula is one 3-D area or
// reference token.
std::optional<NamedRange> formulaRange(const QByteArray& rgce, const WorkbookGlobals& globals)
{
    // Only a formula that is exactly one area token (11 bytes) or one reference token (7 bytes)
    // gives a range. Any longer formula, such as a union of ranges, gives nullopt.
    if (rgce.isEmpty())
        return std::nullopt;
    // The low five bits pick the token, so the token-class variants that differ only in the upper
    // bits are all accepted.
    const int token = static_cast<unsigned char>(rgce.at(0)) & 0x1F;
    NamedRange range;
    int ixti = 0;
    if (token == 0x1B && rgce.size() == 11) { // ptgArea3d
        ixti = u16(rgce, 1);
        range.firstRow = u16(rgce, 3);
        range.lastRow = u16(rgce, 5);
        // The mask keeps the low byte of the column field, which holds the column, and drops the
        // flag bits above it.
        range.firstColumn = u16(rgce, 7) & 0x00FF;
        range.lastColumn = u16(rgce, 9) & 0x00FF;
    } else if (token == 0x1A && rgce.size() == 7) { // ptgRef3d
        ixti = u16(rgce, 1);
        range.firstRow = range.lastRow = u16(rgce, 3);
        range.firstColumn = range.lastColumn = u16(rgce, 5) & 0x00FF;
    } else {
        return std::nullopt;
    }
    // ixti indexes the EXTERNSHEET entries. An entry whose first sheet is negative or past the
    // sheet list, or a range with its ends reversed, gives nullopt.
    if (ixti >= globals.referencedSheet.size())
        return std::nullopt;
    const int sheet = globals.referencedSheet.at(ixti);
    if (sheet < 0 || sheet >= globals.sheets.size() || range.lastRow < range.firstRow
        || range.lastColumn < range.firstColumn)
        return std::nullopt;
    range.sheet = globals.sheets.at(sheet);
    return range;
}

// How a number format pattern shows a number: by the letters of its date
// and time parts, wherever they stand.
NumberShape patternShape(const QString& pattern)
{
    // Letters are counted anywhere in the pattern, literal text included, and without regard to
    // case.
    int y = 0, m = 0, d = 0, h = 0, s = 0;
    for (const QChar c : pattern) {
        switch (c.toLower().unicode()) {
        case 'y':
            ++y;
            break;
        case 'm':
            ++m;
            break;
        case 'd':
            ++d;
            break;
        case 'h':
            ++h;
            break;
        case 's':
            ++s;
            break;
        default:
            break;
        }
    }
    // DateTime is tested first, because a pattern that has a year, month, day and hour also meets
    // the Date test. For example, "yyyy-mm-dd hh:mm" gives DateTime, "dd/mm" gives Date, "h:mm"
    // and "mm:ss" give Time, and "0.00" gives Number.
    if (y && m && d && h)
        return NumberShape::DateTime;
    if ((y && m) || (m && d))
        return NumberShape::Date;
    if ((h && m) || (m && s))
        return NumberShape::Time;
    return NumberShape::Number;
}

} // namespace

NumberShape CellFormats::shapeOf(quint16 xf) const
{
    // An XF index beyond the XF records that were read counts as a plain number.
    if (xf >= xfFormat.size())
        return NumberShape::Number;
    const quint16 format = xfFormat.at(xf);
    // The built-in date and time formats have no FORMAT record.
    switch (format) {
    case 14:
    case 15:
    case 16:
    case 17:
        return NumberShape::Date;
    case 18:
    case 19:
    case 20:
    case 21:
    case 45:
    case 46:
    case 47:
        return NumberShape::Time;
    case 22:
        return NumberShape::DateTime;
    default:
        break;
    }
    // A linear scan in record order, so the first FORMAT record with a given index decides its
    // shape. Indexes whose pattern was a plain number were never stored, so they fall through to
    // Number.
    for (const auto& [index, shape] : dateFormats) {
        if (index == format)
            return shape;
    }
    return NumberShape::Number;
}

std::optional<NamedRange> WorkbookGlobals::workbookRange(const QString& name) const
{
    for (const Name& n : names) {
        // Only names scoped to the workbook match, and the first match wins. The returned value
        // can still be nullopt when that name's formula was not a single range.
        if (n.scopeSheet == 0 && n.name.compare(name, Qt::CaseInsensitive) == 0)
            return n.range;
    }
    return std::nullopt;
}

namespace {

struct PendingName {
    WorkbookGlobals::Name name;
    QByteArray rgce;
};

// One record of the globals other than the stream's frame and the shared
// strings; false when it is damaged.
bool readGlobalRecord(quint16 type, const QByteArray& body, WorkbookGlobals& globals, QList<PendingName>& pending)
{
    if (type == kBoundSheet) {
        qsizetype end = 0;
        // BOUNDSHEET needs at least 8 bytes: the stream offset of the sheet's BOF at byte 0, the
        // name length at byte 6, and the name from byte 7.
        const std::optional<QString> name =
            body.size() >= 8 ? biffShortString(body, 7, static_cast<unsigned char>(body.at(6)), &end) : std::nullopt;
        if (!name)
            return false;
        globals.sheets.append(*name);
        globals.sheetOffsets.append(u32(body, 0));
    } else if (type == kFormat) {
        qsizetype end = 0;
        const std::optional<QString> pattern =
            body.size() >= 5 ? biffUnicodeString(body, 4, u16(body, 2), &end) : std::nullopt;
        if (!pattern)
            return false;
        const NumberShape shape = patternShape(*pattern);
        if (shape != NumberShape::Number)
            globals.formats.dateFormats.append({u16(body, 0), shape});
    } else if (type == kXf) {
        if (body.size() < 4)
            return false;
        // XF records are appended in order, so an XF index is the record's position in this list.
        globals.formats.xfFormat.append(u16(body, 2));
    } else if (type == kDateMode) {
        if (body.size() < 2)
            return false;
        globals.formats.dates1904 = u16(body, 0) != 0;
    } else if (type == kExternSheet) {
        // Each entry takes 6 bytes after the 2-byte count, so a count of 2 needs a body of at
        // least 14 bytes.
        if (body.size() < 2 || 2 + qsizetype(u16(body, 0)) * 6 > body.size())
            return false;
        const int count = u16(body, 0);
        for (int i = 0; i < count; ++i)
            globals.referencedSheet.append(static_cast<qint16>(u16(body, 2 + i * 6 + 2)));
    } else if (type == kName) {
        if (body.size() < 14)
            return false;
        const quint16 options = u16(body, 0);
        const int nameLength = static_cast<unsigned char>(body.at(3));
        const int formulaLength = u16(body, 4);
        PendingName n;
        n.name.scopeSheet = u16(body, 8);
        qsizetype end = 0;
        const std::optional<QString> name = biffShortString(body, 14, nameLength, &end);
        // The name and its formula are checked even for a built-in name, so a damaged built-in
        // record still fails the whole read.
        if (!name || end + formulaLength > body.size())
            return false;
        if (options & kBuiltinName)
            return true;
        n.name.name = *name;
        // The formula is kept raw, because EXTERNSHEET is not complete at this point and the range
        // cannot be resolved yet.
        n.rgce = body.mid(end, formulaLength);
        pending.append(n);
    }
    return true;
}

} // namespace

std::optional<WorkbookGlobals> readWorkbookGlobals(const QByteArray& stream, QString* error)
{
    WorkbookGlobals globals;
    QList<PendingName> pending;
    const auto damaged = [&] {
        *error = QStringLiteral("工作簿的记录已损坏");
        return std::nullopt;
    };

    QList<QByteArray> sstBodies;
    bool inSst = false;
    qsizetype at = 0;
    bool first = true;
    while (true) {
        // A stream that ends before an EOF record, including one that has no records at all, is
        // reported as damaged.
        if (at + 4 > stream.size())
            return damaged();
        const quint16 type = u16(stream, at);
        const quint16 length = u16(stream, at + 2);
        if (at + 4 + length > stream.size())
            return damaged();
        const QByteArray body = stream.mid(at + 4, length);
        at += 4 + length;
        if (first) {
            // The first record must be a BOF record carrying the BIFF8 version, or the stream is
            // rejected with its own message rather than the damaged one.
            if (type != kBof || body.size() < 2 || u16(body, 0) != kBiff8) {
                *error = QStringLiteral("不是Excel 97-2003 (BIFF8) 工作簿");
                return std::nullopt;
            }
            first = false;
            continue;
        }
        if (type == kEof)
            break;
        // A CONTINUE record belongs to the shared strings only when it directly follows the SST
        // record or one of its CONTINUE records. Any other CONTINUE record is skipped.
        if (type == kContinue) {
            if (inSst)
                sstBodies.append(body);
            continue;
        }
        inSst = false;
        if (type == kFilePass) {
            // Every record after this one is encrypted.
            globals.encrypted = true;
            // The early return leaves the shared strings and names unread. Only what came before
            // the FILEPASS record is filled in, and encrypted is true.
            return globals;
        }
        if (type == kSst) {
            // A second SST record makes the stream count as damaged.
            if (!sstBodies.isEmpty())
                return damaged();
            sstBodies.append(body);
            inSst = true;
        } else if (!readGlobalRecord(type, body, globals, pending)) {
            return damaged();
        }
    }
    if (!sstBodies.isEmpty()) {
        std::optional<QStringList> strings = biffSharedStrings(sstBodies, error);
        if (!strings)
            return std::nullopt;
        globals.sharedStrings = std::move(*strings);
    }
    // EXTERNSHEET comes before the names but after the sheets; resolve the
    // ranges once everything is read.
    for (PendingName& n : pending) {
        // formulaRange needs both the sheet list and the EXTERNSHEET entries complete. A name it
        // cannot resolve is still kept, with no range.
        n.name.range = formulaRange(n.rgce, globals);
        globals.names.append(n.name);
    }
    return globals;
}

} // namespace importer
