#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace importer {

// A defined name's cell range: the sheet it lies on and its rows and
// columns, counted from 0, both ends included.
struct NamedRange {
    QString sheet;
    int firstRow = 0;
    int lastRow = 0;
    int firstColumn = 0;
    int lastColumn = 0;
};

// How a number cell's format shows it: a number, or a date, a date with a
// time or a time of day, which are read as text.
enum class NumberShape { Number, Date, DateTime, Time };

// The number formats of the cells: each XF record's format index and the
// FORMAT records whose pattern reads as a date or time.
struct CellFormats {
    bool dates1904 = false; // DATEMODE: days counted from 1904-01-02
    QList<quint16> xfFormat;
    QList<QPair<quint16, NumberShape>> dateFormats; // in record order, the first one of an index counts

    NumberShape shapeOf(quint16 xf) const;
};

// What the import needs from a BIFF8 workbook stream's global records
// (BOUNDSHEET, EXTERNSHEET, NAME, FILEPASS, SST, FORMAT, XF, DATEMODE).
struct WorkbookGlobals {
    bool encrypted = false;
    QList<QString> sheets;       // every sheet, in the workbook's order
    QList<quint32> sheetOffsets; // per sheet, the stream position of its BOF record
    QStringList sharedStrings;
    CellFormats formats;
    QList<int> referencedSheet; // per EXTERNSHEET entry, its first sheet

    struct Name {
        QString name;
        int scopeSheet = 0; // 0: the whole workbook; else the sheet's number from 1
        std::optional<NamedRange> range;
    };
    QList<Name> names;

    // The workbook-level name's range, compared without regard to case.
    std::optional<NamedRange> workbookRange(const QString& name) const;
};

// Reads the globals substream. nullopt with a reason when the stream is not
// a BIFF8 workbook or a record runs past its end.
std::optional<WorkbookGlobals> readWorkbookGlobals(const QByteArray& stream, QString* error);

} // namespace importer
