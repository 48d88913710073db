#pragma once

#include "import/ImportValues.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace importer {

// The rows of a candidate list as read from its file, in the file's order.
// A Null value is a null QVariant; texts are QString, whole numbers qint64,
// other numbers double. Columns are found without regard to letter case.
struct SourceTable {
    QStringList columns;
    QList<QVariantList> rows;

    // -1 when there is no such column.
    int columnIndex(const QString& name) const;
};

// How one kind of list differs in the import: the texts it reports, the
// engine's number reading and which values lose their blanks.
struct SourceRules {
    ValRules valRules = ValRules::Jet;
    // The result when the selection cannot be made (no table, a selection
    // column missing).
    QString selectionFailure;
    // The name of the optional subject column in this kind of list.
    QString subjectColumn = QStringLiteral("Exm_Subject");
    // Every value read loses leading and trailing blanks (fixed-width fields).
    bool trimAllValues = false;
    // The photo sub-folder loses its blanks even when the others keep them.
    bool trimPicDir = true;
    // The progress prompt shown while the sessions are made.
    QString sessionsPrompt = QStringLiteral("正在导入数据...");
};

// A candidate list file. The import reads it twice: once for the count the
// operator confirms and once for the sessions and candidates it copies. Most
// sources hand out the same table both times; a workbook counts its
// worksheet but copies from the range it names.
class RowSource {
public:
    enum class Read { Count, Copy };

    virtual ~RowSource() = default;

    virtual const SourceRules& rules() const = 0;

    // Opens the file. On failure *error describes why; the import then ends
    // with "数据导入失败:" and that description.
    virtual bool open(QString* error) = 0;

    // The candidate table for one purpose. nullopt when it cannot be read
    // (missing table or sheet, unreadable file); *error may say more.
    virtual std::optional<SourceTable> read(Read purpose, QString* error) = 0;
};

} // namespace importer
