#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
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

// What the import needs from a BIFF8 workbook stream's global records
// (BOUNDSHEET, EXTERNSHEET, NAME, FILEPASS), which the cell reader does not
// give.
struct WorkbookGlobals {
    bool encrypted = false;
    QList<QString> sheets;      // every sheet, in the workbook's order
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
