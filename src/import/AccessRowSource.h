#pragma once

#include "import/RowSource.h"

#include <QString>

namespace importer {

// An Access database (.mdb) whose table `student` holds the list, read
// through mdbtools. Text columns keep their blanks; Null stays Null.
class AccessRowSource final : public RowSource {
public:
    explicit AccessRowSource(QString path, QString table = QStringLiteral("student"));
    ~AccessRowSource() override;

    const SourceRules& rules() const override;
    bool open(QString* error) override;
    std::optional<SourceTable> read(Read purpose, QString* error) override;

private:
    std::optional<SourceTable> readTable(QString* error);

    QString m_path;
    QString m_table;
    void* m_handle = nullptr; // MdbHandle
    std::optional<SourceTable> m_cache;
};

} // namespace importer
