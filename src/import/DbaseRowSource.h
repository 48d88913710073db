#pragma once

#include "import/RowSource.h"

#include <QString>

namespace importer {

// A dBase table (.dbf) read through shapelib. Its code page comes from the
// .cpg side file or the header's language byte, GBK when neither says.
// Records marked deleted are not part of the table. Every value is trimmed;
// a blank numeric or date field is Null, a blank text field the empty text.
class DbaseRowSource final : public RowSource {
public:
    explicit DbaseRowSource(QString path);

    const SourceRules& rules() const override;
    bool open(QString* error) override;
    std::optional<SourceTable> read(Read purpose, QString* error) override;

    // The encoding the last read used.
    const QString& encoding() const { return m_encoding; }

private:
    std::optional<SourceTable> readTable(QString* error);

    QString m_path;
    QString m_encoding;
    std::optional<SourceTable> m_cache;
};

} // namespace importer
