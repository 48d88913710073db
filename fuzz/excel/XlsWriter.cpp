/*
 * Builds Excel 97-2003 workbooks byte by byte. workbookStream turns a Book into a BIFF8 stream,
 * compoundFile wraps that stream as the single "Workbook" entry of a compound file with 512-byte
 * sectors, and loopingCompoundFile builds a damaged container whose directory chain never ends.
 * Every multi-byte value is written little-endian through put16, put32 and putDouble, and every
 * record goes through record, which puts type and length in front of the body. workbookStream
 * first collects the shared strings of all sheets, then builds each sheet stream, then writes the
 * globals twice: once to measure them and once with the sheets' real offsets.
 */
#include "XlsWriter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace xlsgen {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Largest body that record accepts; sharedStringTable splits its data into CONTINUE records to
// stay within it.
constexpr std::size_t kMaxRecordBody = 8224;
// XF indices that cells refer to. globalsStream writes 18 XF records, so indices 15 to 17 exist,
// and 16 and 17 carry the two date formats.
constexpr std::uint16_t kCellXf = 15;
constexpr std::uint16_t kDateXf = 16;
constexpr std::uint16_t kBuiltinDateXf = 17;
// Index of the one FORMAT record that globalsStream writes; XF 16 points to it.
constexpr std::uint16_t kDateFormat = 164;

// Low byte first; bits above the lowest 16 are dropped, so 0x12345 writes 45 23.
void put16(Bytes& out, unsigned value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

// Low half first, so 0x000100C1 becomes C1 00 01 00.
void put32(Bytes& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putDouble(Bytes& out, double value)
{
    // Copies the double's bit pattern and writes the low 32 bits before the high 32 bits, giving
    // its 8 little-endian bytes.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put32(out, std::uint32_t(bits));
    put32(out, std::uint32_t(bits >> 32));
}

// If any character is above 0xFF, the whole string is stored as 16-bit units; otherwise each
// character is stored as its low byte. u"K1" is narrow, and any string holding a Chinese character
// is wide.
bool wide(const std::u16string& text)
{
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
}

// Writes characters [from, from + count) in the chosen width; from + count must stay within text.
void putCharacters(Bytes& out, const std::u16string& text, std::size_t from, std::size_t count, bool isWide)
{
    for (std::size_t i = from; i < from + count; ++i) {
        if (isWide)
            put16(out, text[i]);
        else
            out.push_back(std::uint8_t(text[i]));
    }
}

// An option byte and the characters (no length).
void putString(Bytes& out, const std::u16string& text)
{
    // Callers write the character count (not bytes) ahead of this: 16-bit in LABEL and FORMAT
    // bodies, 8-bit in sheet and NAME bodies.
    const bool isWide = wide(text);
    out.push_back(isWide ? 1 : 0);
    putCharacters(out, text, 0, text.size(), isWide);
}

void record(Bytes& out, std::uint16_t type, const Bytes& body)
{
    // An oversized body throws std::length_error, so a long LABEL or NAME aborts the whole
    // workbook rather than being split.
    if (body.size() > kMaxRecordBody)
        throw std::length_error("record too long");
    put16(out, type);
    put16(out, unsigned(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

Bytes bof(std::uint16_t kind)
{
    Bytes body;
    put16(body, 0x0600);
    // The kind comes from the caller: 0x0005 for the globals, 0x0010 for each worksheet. The other
    // fields are fixed.
    put16(body, kind);
    put16(body, 0x0DBB);
    put16(body, 0x07CC);
    put32(body, 0x000100C1);
    put32(body, 0x00000406);
    return body;
}

// The shared string table in an SST record and as many CONTINUE records as
// it needs; a string's characters go on in the next record behind an
// option byte of their own.
void sharedStringTable(Bytes& out, const std::vector<std::u16string>& strings, std::uint32_t total)
{
    // The first body becomes the SST and starts with the count of all Shared cells and the count
    // of unique strings. Each later body becomes a CONTINUE record.
    std::vector<Bytes> bodies(1);
    put32(bodies[0], total);
    put32(bodies[0], std::uint32_t(strings.size()));
    std::size_t index = 0;
    for (const std::u16string& text : strings) {
        const bool isWide = wide(text);
        // Strings at indices 5, 42, 79 and every 37th after carry one formatting run. It adds a
        // 2-byte run count to the header and 4 bytes after the characters.
        const bool rich = index++ % 37 == 5;
        const std::size_t header = rich ? 5 : 3;
        // The header and two more bytes must start in the same record. If they don't fit, the
        // string starts a fresh CONTINUE body without an option byte in front.
        if (bodies.back().size() + header + 2 > kMaxRecordBody)
            bodies.emplace_back();
        Bytes& first = bodies.back();
        put16(first, unsigned(text.size()));
        first.push_back(std::uint8_t((isWide ? 0x01 : 0x00) | (rich ? 0x08 : 0x00)));
        if (rich)
            put16(first, 1);
        const std::size_t width = isWide ? 2 : 1;
        std::size_t done = 0;
        while (done < text.size()) {
            Bytes& body = bodies.back();
            // Counts whole characters, so a wide string with one byte left leaves that byte
            // unused.
            std::size_t room = (kMaxRecordBody - body.size()) / width;
            // When the body is full, the characters go on in a new body that begins with its own
            // option byte. A narrow 10,000-character first string lands at offset 11, after the 8
            // count bytes and its 3-byte header. It puts 8213 characters in the SST and the other
            // 1787 behind an option byte in the next body.
            if (room == 0) {
                bodies.emplace_back();
                bodies.back().push_back(isWide ? 1 : 0);
                continue;
            }
            const std::size_t part = std::min(room, text.size() - done);
            putCharacters(body, text, done, part, isWide);
            done += part;
        }
        if (rich) {
            // One formatting run: may itself go on in the next record.
            for (std::uint8_t b : {std::uint8_t(0), std::uint8_t(0), std::uint8_t(5), std::uint8_t(0)}) {
                if (bodies.back().size() == kMaxRecordBody)
                    bodies.emplace_back();
                bodies.back().push_back(b);
            }
        }
    }
    // Only the first body goes out as 0x00FC; every later one goes out as 0x003C.
    record(out, 0x00FC, bodies[0]);
    for (std::size_t i = 1; i < bodies.size(); ++i)
        record(out, 0x003C, bodies[i]);
}

std::uint32_t wholeRk(int value)
{
    // Shifts left by two and sets 0x02, so 5 becomes 0x16; only values within 30 signed bits keep
    // all their bits.
    return (std::uint32_t(value) << 2) | 0x02;
}

void cellHeader(Bytes& body, int row, int column, std::uint16_t xf)
{
    // Row, column and XF, 16 bits each; only the low 16 bits of row and column are kept.
    put16(body, unsigned(row));
    put16(body, unsigned(column));
    put16(body, xf);
}

// Writes BOF, DIMENSIONS, one record per non-Empty cell in row order, then EOF. sst must map every
// Shared cell's text, or at throws std::out_of_range.
Bytes sheetStream(const Sheet& sheet, const std::map<std::u16string, std::uint32_t>& sst)
{
    Bytes out;
    record(out, 0x0809, bof(0x0010));
    std::size_t columns = 0;
    for (const auto& row : sheet.rows)
        columns = std::max(columns, row.size());
    Bytes dims;
    put32(dims, 0);
    // A nonzero claimed value replaces the true extent, which is the row count and the widest
    // row's length, one past the last index: 3001 rows means rows 0 to 3000.
    put32(dims, sheet.claimedRows ? sheet.claimedRows : std::uint32_t(sheet.rows.size()));
    put16(dims, 0);
    put16(dims, sheet.claimedColumns ? sheet.claimedColumns : unsigned(columns));
    put16(dims, 0);
    record(out, 0x0200, dims);

    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const auto& row = sheet.rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            const Cell& cell = row[c];
            Bytes body;
            switch (cell.kind) {
            // Empty writes no record at all; Blank writes a record holding only row, column and
            // XF.
            case Cell::Kind::Empty:
                break;
            case Cell::Kind::Shared:
                cellHeader(body, int(r), int(c), kCellXf);
                // Writes the 32-bit SST index, not the text.
                put32(body, sst.at(cell.text));
                record(out, 0x00FD, body);
                break;
            case Cell::Kind::Label:
                cellHeader(body, int(r), int(c), kCellXf);
                put16(body, unsigned(cell.text.size()));
                putString(body, cell.text);
                record(out, 0x0204, body);
                break;
            case Cell::Kind::Number:
                cellHeader(body, int(r), int(c), kCellXf);
                putDouble(body, cell.number);
                record(out, 0x0203, body);
                break;
            case Cell::Kind::Date:
                // Odd rows use XF 16 (format 164) and even rows use XF 17 (format 14), so both
                // date formats occur. The serial day goes in a NUMBER record.
                cellHeader(body, int(r), int(c), r % 2 ? kDateXf : kBuiltinDateXf);
                putDouble(body, cell.number);
                record(out, 0x0203, body);
                break;
            case Cell::Kind::Whole: {
                // A run of whole numbers is one MULRK record.
                std::size_t end = c;
                // Extends end over the Whole cells that directly follow in the row: Whole cells at
                // columns 8 and 9 give c 8 and end 9.
                while (end + 1 < row.size() && row[end + 1].kind == Cell::Kind::Whole)
                    ++end;
                if (end == c) {
                    cellHeader(body, int(r), int(c), kCellXf);
                    put32(body, wholeRk(int(cell.number)));
                    record(out, 0x027E, body);
                    break;
                }
                // Body is row, first column, one (XF, RK) pair per cell, then the last column.
                // Columns 8 and 9 give 4 + 2×6 + 2 = 18 bytes.
                put16(body, unsigned(r));
                put16(body, unsigned(c));
                for (std::size_t i = c; i <= end; ++i) {
                    put16(body, kCellXf);
                    put32(body, wholeRk(int(row[i].number)));
                }
                put16(body, unsigned(end));
                record(out, 0x00BD, body);
                // Skips the cells just written; the loop's ++c then moves past end.
                c = end;
                break;
            }
            case Cell::Kind::Bool:
                cellHeader(body, int(r), int(c), kCellXf);
                // 1 for any nonzero number, followed by a zero byte.
                body.push_back(cell.number != 0 ? 1 : 0);
                body.push_back(0);
                record(out, 0x0205, body);
                break;
            case Cell::Kind::Formula:
                // =A1+1 with its cached number.
                cellHeader(body, int(r), int(c), kCellXf);
                // After the cached result come zero option and reserved fields, then fixed tokens.
                // Every Formula cell gets the same tokens whatever its cached number.
                putDouble(body, cell.number);
                put16(body, 0);
                put32(body, 0);
                put16(body, 7);
                body.push_back(0x24);
                put16(body, 0);
                put16(body, 0xC000);
                body.push_back(0x1E);
                put16(body, 1);
                body.push_back(0x03);
                record(out, 0x0006, body);
                break;
            case Cell::Kind::Blank:
                cellHeader(body, int(r), int(c), kCellXf);
                record(out, 0x0201, body);
                break;
            }
        }
    }
    record(out, 0x000A, {});
    return out;
}

Bytes globalsStream(const Book& book, const std::vector<std::uint32_t>& offsets,
                    const std::vector<std::u16string>& strings, std::uint32_t total)
{
    Bytes out;
    // Writes, in order, BOF, optional FILEPASS, code page, date mode, the date FORMAT, 18 XFs, one
    // sheet record per sheet, SUPBOOK, EXTERNSHEET, one NAME per Name, the SST when any string is
    // shared, and EOF.
    record(out, 0x0809, bof(0x0005));
    if (book.encrypted) {
        Bytes pass;
        put16(pass, 0);
        put16(pass, 0x1234);
        put16(pass, 0x5678);
        record(out, 0x002F, pass);
    }
    Bytes codepage;
    put16(codepage, 1200);
    record(out, 0x0042, codepage);
    Bytes datemode;
    put16(datemode, 0);
    record(out, 0x0022, datemode);
    Bytes format;
    const std::u16string pattern = u"yyyy\\-mm\\-dd";
    put16(format, kDateFormat);
    put16(format, unsigned(pattern.size()));
    putString(format, pattern);
    record(out, 0x041E, format);
    // Indices 0 to 17, each a 20-byte body with the format index in bytes 2 and 3.
    for (int i = 0; i < 18; ++i) {
        Bytes xf(20, 0);
        const std::uint16_t formatIndex = i == kDateXf ? kDateFormat : i == kBuiltinDateXf ? 14 : 0;
        xf[2] = std::uint8_t(formatIndex);
        xf[3] = std::uint8_t(formatIndex >> 8);
        // Indices 0 to 14 get other values in bytes 4 and 5 than 15 to 17, and every XF a cell
        // uses is in the second group.
        xf[4] = i < 15 ? 0xF5 : 0x01;
        xf[5] = i < 15 ? 0xFF : 0x00;
        record(out, 0x00E0, xf);
    }
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        Bytes sheet;
        // Position of the sheet's BOF within the whole workbook stream; it is zero in
        // workbookStream's measuring pass.
        put32(sheet, offsets[i]);
        sheet.push_back(0);
        sheet.push_back(0);
        // One byte, so sheet names over 255 characters keep only the low byte of their length.
        sheet.push_back(std::uint8_t(book.sheets[i].name.size()));
        putString(sheet, book.sheets[i].name);
        record(out, 0x0085, sheet);
    }
    Bytes supbook;
    put16(supbook, unsigned(book.sheets.size()));
    put16(supbook, 0x0401);
    record(out, 0x01AE, supbook);
    // Entry i holds 0 and then i twice, so a NAME can use the sheet's position as the entry index.
    Bytes extern_;
    put16(extern_, unsigned(book.sheets.size()));
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        put16(extern_, 0);
        put16(extern_, unsigned(i));
        put16(extern_, unsigned(i));
    }
    record(out, 0x0017, extern_);
    for (const Name& name : book.names) {
        Bytes body;
        // A single character below 0x20, such as candidateBook's 0x06, is written with option
        // 0x0020 as a built-in name.
        const bool builtin = name.name.size() == 1 && name.name[0] < 0x20;
        put16(body, builtin ? 0x0020 : 0);
        body.push_back(0);
        body.push_back(std::uint8_t(name.name.size()));
        // 11 is the size of the range that follows: the 0x3B byte, the sheet's entry index and
        // four 16-bit bounds.
        put16(body, 11);
        put16(body, 0);
        // 0 for workbook scope, else the sheet number counted from 1.
        put16(body, unsigned(name.scopeSheet));
        put32(body, 0);
        putString(body, name.name);
        body.push_back(0x3B);
        put16(body, unsigned(name.sheet));
        put16(body, unsigned(name.firstRow));
        put16(body, unsigned(name.lastRow));
        put16(body, unsigned(name.firstColumn));
        put16(body, unsigned(name.lastColumn));
        record(out, 0x0018, body);
    }
    if (!strings.empty())
        sharedStringTable(out, strings, total);
    record(out, 0x000A, {});
    return out;
}

} // namespace

// Unique shared texts are numbered by first appearance across all sheets, while total counts every
// Shared cell. Cells "K1", "K1", "A01" give total 3 and strings K1 and A01 with indices 0 and 1.
std::vector<std::uint8_t> workbookStream(const Book& book)
{
    std::vector<std::u16string> strings;
    std::map<std::u16string, std::uint32_t> sst;
    std::uint32_t total = 0;
    for (const Sheet& sheet : book.sheets) {
        for (const auto& row : sheet.rows) {
            for (const Cell& cell : row) {
                if (cell.kind != Cell::Kind::Shared)
                    continue;
                ++total;
                if (sst.emplace(cell.text, std::uint32_t(strings.size())).second)
                    strings.push_back(cell.text);
            }
        }
    }
    // Sheet streams come first because their sizes fix the offsets.
    std::vector<Bytes> sheets;
    for (const Sheet& sheet : book.sheets)
        sheets.push_back(sheetStream(sheet, sst));
    // The globals' size does not depend on the offsets they hold.
    std::vector<std::uint32_t> offsets(book.sheets.size(), 0);
    // Sheet i starts at the globals' size plus the earlier sheets' sizes. Globals of 2,000 bytes
    // and sheets of 300 and 50,000 bytes give offsets 2000, 2300 and 52300.
    std::uint32_t at = std::uint32_t(globalsStream(book, offsets, strings, total).size());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        offsets[i] = at;
        at += std::uint32_t(sheets[i].size());
    }
    // Same size as the measuring pass, so the offsets point at each sheet's BOF.
    Bytes out = globalsStream(book, offsets, strings, total);
    for (const Bytes& sheet : sheets)
        out.insert(out.end(), sheet.begin(), sheet.end());
    // Streams below 4,096 bytes would go to the mini stream: pad instead.
    if (out.size() < 4096)
        out.resize(4096, 0);
    return out;
}

// Lays out the header sector, then the stream in sectors from 0, then the allocation table right
// after it, then one directory sector. There is no mini stream.
std::vector<std::uint8_t> compoundFile(const std::vector<std::uint8_t>& stream)
{
    constexpr std::size_t kSector = 512;
    constexpr std::uint32_t kEnd = 0xFFFFFFFE;
    constexpr std::uint32_t kFree = 0xFFFFFFFF;
    constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
    const std::size_t streamSectors = (stream.size() + kSector - 1) / kSector;
    std::size_t fatSectors = 1;
    // Each table sector holds 128 entries and must cover the stream, the table itself and the
    // directory. 8 stream sectors need one table sector (10 entries); 200 need two (203 entries).
    while (fatSectors * 128 < streamSectors + fatSectors + 1)
        ++fatSectors;
    // The header lists at most 109 table sectors and no index sectors are written, so 13,842
    // stream sectors is the limit.
    if (fatSectors > 109)
        throw std::length_error("workbook too large for the writer");
    const std::uint32_t firstFat = std::uint32_t(streamSectors);
    // With 8 stream sectors, the table is sector 8 and the directory is sector 9.
    const std::uint32_t directory = std::uint32_t(streamSectors + fatSectors);

    Bytes out(kSector, 0);
    const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), signature, 8);
    const auto set16 = [&](std::size_t at, unsigned v) {
        out[at] = std::uint8_t(v);
        out[at + 1] = std::uint8_t(v >> 8);
    };
    const auto set32 = [&](std::size_t at, std::uint32_t v) {
        set16(at, v & 0xFFFF);
        set16(at + 2, v >> 16);
    };
    set16(0x18, 0x003E);
    set16(0x1A, 0x0003);
    set16(0x1C, 0xFFFE);
    // Sector shift 9 gives 2^9 = 512, matching kSector.
    set16(0x1E, 9);
    set16(0x20, 6);
    set32(0x2C, std::uint32_t(fatSectors));
    set32(0x30, directory);
    set32(0x38, 4096);
    // kEnd at 0x3C and 0x44: there is no mini table and there are no index sectors.
    set32(0x3C, kEnd);
    set32(0x44, kEnd);
    for (std::size_t i = 0; i < 109; ++i)
        set32(0x4C + i * 4, i < fatSectors ? firstFat + std::uint32_t(i) : kFree);

    Bytes data = stream;
    // Zero-padded to whole sectors; the directory entry still records the true size.
    data.resize(streamSectors * kSector, 0);
    out.insert(out.end(), data.begin(), data.end());

    Bytes fat;
    // Each stream sector points to the next, and the last holds kEnd; 8 sectors give 1 to 7, then
    // kEnd.
    for (std::size_t i = 0; i < streamSectors; ++i)
        put32(fat, i + 1 < streamSectors ? std::uint32_t(i + 1) : kEnd);
    for (std::size_t i = 0; i < fatSectors; ++i)
        put32(fat, kFatSector);
    // The directory's single sector ends its own chain; unused entries are filled with 0xFF bytes,
    // which read as kFree.
    put32(fat, kEnd);
    fat.resize(fatSectors * kSector, 0xFF);
    out.insert(out.end(), fat.begin(), fat.end());

    Bytes dir(kSector, 0);
    const auto entry = [&](std::size_t index, const std::u16string& name, std::uint8_t type, std::uint32_t child,
                           std::uint32_t start, std::uint32_t size) {
        // 128-byte entry: UTF-16LE name, its byte length counting a terminating zero (Workbook
        // gives (8+1)×2 = 18), type, 1 at 0x43, two kFree ids before child, then start sector and
        // size.
        std::uint8_t* e = dir.data() + index * 128;
        for (std::size_t i = 0; i < name.size(); ++i) {
            e[i * 2] = std::uint8_t(name[i]);
            e[i * 2 + 1] = std::uint8_t(name[i] >> 8);
        }
        const unsigned nameBytes = name.empty() ? 0 : unsigned(name.size() + 1) * 2;
        e[0x40] = std::uint8_t(nameBytes);
        e[0x41] = std::uint8_t(nameBytes >> 8);
        e[0x42] = type;
        e[0x43] = 1;
        std::uint32_t ids[3] = {kFree, kFree, child};
        std::memcpy(e + 0x44, ids, sizeof ids);
        std::memcpy(e + 0x74, &start, 4);
        std::memcpy(e + 0x78, &size, 4);
    };
    // The root starts at kEnd with size 0, so no mini stream exists. Its child is entry 1, the
    // stream starting at sector 0. Entries 2 and 3 stay empty.
    entry(0, u"Root Entry", 5, 1, kEnd, 0);
    entry(1, u"Workbook", 2, kFree, 0, std::uint32_t(stream.size()));
    entry(2, u"", 0, kFree, 0, 0);
    entry(3, u"", 0, kFree, 0, 0);
    out.insert(out.end(), dir.begin(), dir.end());
    return out;
}

std::vector<std::uint8_t> loopingCompoundFile(std::size_t bytes)
{
    constexpr std::size_t kSector = 512;
    constexpr std::uint32_t kEnd = 0xFFFFFFFE;
    constexpr std::uint32_t kFree = 0xFFFFFFFF;
    // Excludes the header sector. 65,536 bytes gives 127 sectors, one table sector, the directory
    // at sector 1 and the chain 1→2→…→126→1.
    const std::uint32_t sectors = std::uint32_t(std::max<std::size_t>(bytes / kSector, 2) - 1);
    const std::uint32_t fatSectors = (sectors + 127) / 128;
    // Only past 109 table sectors; each index sector lists 127. 20,000 sectors need 157 table
    // sectors and one index sector, which puts the directory at 158.
    const std::uint32_t indexSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
    const std::uint32_t directory = fatSectors + indexSectors;
    // Under 1,536 bytes no sector is left for the directory, and the call throws.
    if (directory >= sectors)
        throw std::length_error("too small for a looping directory");

    Bytes out((std::size_t(sectors) + 1) * kSector, 0);
    const auto set16 = [&](std::size_t at, unsigned v) {
        out[at] = std::uint8_t(v);
        out[at + 1] = std::uint8_t(v >> 8);
    };
    const auto set32 = [&](std::size_t at, std::uint32_t v) {
        set16(at, v & 0xFFFF);
        set16(at + 2, v >> 16);
    };
    // Sector n begins at byte (n + 1) × 512 because the header takes the first 512 bytes.
    const auto sectorAt = [&](std::uint32_t sector) { return (std::size_t(sector) + 1) * kSector; };
    const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), signature, 8);
    set16(0x18, 0x003E);
    set16(0x1A, 0x0003);
    set16(0x1C, 0xFFFE);
    set16(0x1E, 9);
    set16(0x20, 6);
    set32(0x2C, fatSectors);
    set32(0x30, directory);
    set32(0x38, 4096);
    set32(0x3C, kEnd);
    set32(0x44, indexSectors ? fatSectors : kEnd);
    set32(0x48, indexSectors);
    for (std::uint32_t i = 0; i < 109; ++i)
        set32(0x4C + i * 4, i < fatSectors ? i : kFree);
    for (std::uint32_t k = 0; k < indexSectors; ++k) {
        const std::size_t at = sectorAt(fatSectors + k);
        for (std::uint32_t i = 0; i < 127; ++i) {
            // Index sector k lists table sectors 109 + 127k onward, kFree past the last one; its
            // final slot links to the next index sector or kEnd.
            const std::uint32_t listed = 109 + k * 127 + i;
            set32(at + i * 4, listed < fatSectors ? listed : kFree);
        }
        set32(at + 127 * 4, k + 1 < indexSectors ? fatSectors + k + 1 : kEnd);
    }
    const auto setNext = [&](std::uint32_t sector, std::uint32_t next) {
        // Sector s's entry is slot s % 128 of table sector s / 128. Sector 300 is slot 44 of table
        // sector 2, at byte 3×512 + 176.
        set32(sectorAt(sector / 128) + (sector % 128) * 4, next);
    };
    // Later passes overwrite earlier ones: all entries are first cleared, then table and index
    // sectors are marked, then the directory chain is written.
    for (std::uint32_t s = 0; s < fatSectors * 128; ++s)
        setNext(s, kFree);
    for (std::uint32_t s = 0; s < fatSectors; ++s)
        setNext(s, 0xFFFFFFFD);
    for (std::uint32_t s = fatSectors; s < directory; ++s)
        setNext(s, 0xFFFFFFFC);
    for (std::uint32_t s = directory; s < sectors; ++s)
        setNext(s, s + 1 < sectors ? s + 1 : directory);
    return out;
}

Book candidateBook(int rows)
{
    static const char16_t* const surnames[] = {u"王", u"李", u"张", u"刘", u"陈", u"杨", u"赵", u"黄", u"周", u"吴"};
    static const char16_t* const given[] = {u"芳", u"伟", u"娜", u"敏", u"静", u"丽",
                                            u"强", u"磊", u"军", u"洋", u"喆"};
    static const char16_t* const schools[] = {u"市第一中学", u"市实验中学", u"县第二中学", u"外国语学校"};
    static const char16_t* const subjects[] = {u"语文", u"数学", u"英语", u"物理"};
    const auto digits = [](long long value, int width) {
        std::u16string text(std::size_t(width), u'0');
        // Keeps the lowest width digits, zero-padded: digits(42, 4) is "0042", digits(12345, 4) is
        // "2345", and zero or negative values give all zeros.
        for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10)
            text[std::size_t(i)] = char16_t(u'0' + value % 10);
        return text;
    };

    Book book;
    Sheet notes{u"说明", {}, 0, 0};
    notes.rows.push_back({Cell::label(u"考生名单（由报名系统导出）")});
    notes.rows.push_back({Cell::label(u"导出日期"), Cell::date(45291.5)});
    notes.rows.push_back({Cell::label(u"考点"), Cell::shared(u"K1")});

    Sheet list{u"student", {}, 0, 0};
    std::vector<Cell> header;
    for (const char16_t* name :
         {u"stu_sno", u"stu_no", u"stu_name", u"stu_sex", u"stu_id_no", u"unit_no", u"unit_name", u"unit_no2",
          u"cls_no", u"stu_seat", u"stu_pic0", u"stu_picdir", u"Exm_Subject", u"Test_Room"})
        header.push_back(Cell::shared(name));
    list.rows.push_back(header);
    for (int i = 0; i < rows; ++i) {
        // For i = 250, session is 3, seat 11 and stuNo "1013250"; 250 % 3 ≠ 0 makes the row
        // female, and the name is surnames[0] + given[3].
        const int session = 1 + i / 100 % 6;
        const int seat = 1 + i % 30;
        const std::u16string stuNo = digits(1010000 + session * 1000 + i, 7);
        const bool male = i % 3 == 0;
        std::u16string name = std::u16string(surnames[i % 10]) + given[(i / 10) % 11];
        if (i % 7 == 0)
            name += given[i % 11];
        std::vector<Cell> row;
        // Columns follow the header. Variations: stu_no inline when i%11 is 3, no name when i%97
        // is 10, shared class text when i%13 is 0, blank seat when i%61 is 60, NUMBER seat when
        // i%5 is 0, trailing spaces when i%17 is 0, no picture directory when i%4 is 0.
        row.push_back(Cell::shared(digits(i + 1, 4)));
        row.push_back(i % 11 == 3 ? Cell::label(stuNo) : Cell::shared(stuNo));
        row.push_back(i % 97 == 10 ? Cell{} : Cell::shared(name));
        row.push_back(Cell::shared(male ? u"男" : u"女"));
        row.push_back(Cell::shared(u"3201" + digits(200000 + i * 7, 8) + digits(i % 10000, 4) + digits(i % 10, 2)));
        row.push_back(Cell::shared(digits(1001 + i % 4, 4)));
        row.push_back(Cell::shared(schools[i % 4]));
        row.push_back(Cell::shared(i % 50 == 49 ? u"K15" : u"K1"));
        // When class and seat are both Whole, columns 8 and 9 form one MULRK. The last column is
        // always a lone RK because column 12 is shared.
        row.push_back(i % 13 == 0 ? Cell::shared(digits(session, 2)) : Cell::whole(session));
        row.push_back(i % 61 == 60 ? Cell::blank() : i % 5 == 0 ? Cell::value(seat) : Cell::whole(seat));
        row.push_back(Cell::shared(stuNo + (i % 17 == 0 ? u".jpg  " : u".jpg")));
        row.push_back(i % 4 == 0 ? Cell{} : Cell::shared(i % 4 == 1 ? u"A01" : i % 4 == 2 ? u"B02" : u"   "));
        row.push_back(Cell::shared(subjects[session % 4]));
        row.push_back(Cell::whole(session));
        list.rows.push_back(row);
    }

    Sheet figures{u"统计", {}, 0, 0};
    figures.rows.push_back({Cell::shared(u"场次"), Cell::shared(u"人数"), Cell::shared(u"比例"), Cell::shared(u"日期"),
                            Cell::shared(u"完成")});
    for (int s = 1; s <= 6; ++s)
        figures.rows.push_back({Cell::whole(s), Cell::formula(rows / 6.0), Cell::value(s / 6.0 + 0.125),
                                Cell::date(45292 + s + 0.25 * s), Cell::boolean(s % 2 == 0)});

    book.sheets = {notes, list, figures};
    // Fields are name, sheet, firstRow, lastRow, firstColumn, lastColumn, scopeSheet. "student"
    // covers rows 0 to rows and columns 0 to 13 of sheet 1 at workbook scope. The second name is
    // scoped to the third sheet, and the 0x06 name to the list.
    book.names.push_back({u"student", 1, 0, rows, 0, 13, 0});
    book.names.push_back({u"场次表", 2, 0, 6, 0, 4, 3});
    book.names.push_back({std::u16string(1, char16_t(0x06)), 1, 0, rows, 0, 13, 2});
    return book;
}

} // namespace xlsgen
