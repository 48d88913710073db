#pragma once

// Writes Excel 97-2003 workbooks (BIFF8 records in a compound file) for the
// reader's tests, benchmarks and fuzz seeds: shared strings split over
// CONTINUE records, RK and MULRK numbers, dates, booleans, formulas, blanks,
// defined names, and a DIMENSIONS record that may claim more than the cells.

#include <cstdint>
#include <string>
#include <vector>

namespace xlsgen {

struct Cell {
    enum class Kind { Empty, Shared, Label, Number, Whole, Date, Bool, Formula, Blank };
    Kind kind = Kind::Empty;
    std::u16string text; // Shared (through the SST) and Label (inline)
    double number = 0;   // Number, Whole, Date (the serial day), Bool (0 or 1), Formula (its cached result)

    static Cell shared(std::u16string t) { return {Kind::Shared, std::move(t), 0}; }
    static Cell label(std::u16string t) { return {Kind::Label, std::move(t), 0}; }
    static Cell value(double v) { return {Kind::Number, {}, v}; }
    static Cell whole(int v) { return {Kind::Whole, {}, double(v)}; }
    static Cell date(double serial) { return {Kind::Date, {}, serial}; }
    static Cell boolean(bool v) { return {Kind::Bool, {}, v ? 1.0 : 0.0}; }
    static Cell formula(double cached) { return {Kind::Formula, {}, cached}; }
    static Cell blank() { return {Kind::Blank, {}, 0}; }
};

struct Sheet {
    std::u16string name;
    std::vector<std::vector<Cell>> rows;
    // What the DIMENSIONS record claims; 0 writes the true extent.
    std::uint32_t claimedRows = 0;
    std::uint16_t claimedColumns = 0;
};

// A defined name over sheet!firstRow:lastRow x firstColumn:lastColumn (from 0).
struct Name {
    std::u16string name;
    int sheet = 0;
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    int scopeSheet = 0; // 0: the whole workbook; else the sheet's number from 1
};

struct Book {
    std::vector<Sheet> sheets;
    std::vector<Name> names;
    bool encrypted = false; // a FILEPASS record after the first BOF
};

// The BIFF8 workbook stream.
std::vector<std::uint8_t> workbookStream(const Book& book);

// The stream in a compound file, as Excel saves it.
std::vector<std::uint8_t> compoundFile(const std::vector<std::uint8_t>& stream);

// A damaged compound file of about bytes (512-byte sectors): the allocation
// table and its further index first, then the directory, whose chain runs
// once through every other sector and from its last back to its first.
std::vector<std::uint8_t> loopingCompoundFile(std::size_t bytes);

inline std::vector<std::uint8_t> xlsFile(const Book& book)
{
    return compoundFile(workbookStream(book));
}

// A realistic candidate list: a notes sheet, the sheet "student" with the
// header row and rows candidates (14 columns, shared strings, a Null seat now
// and then), a sheet of figures with formulas, dates and booleans, the
// workbook-level name "student" over the whole list, a sheet-level name and a
// print area.
Book candidateBook(int rows);

} // namespace xlsgen
