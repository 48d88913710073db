#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace importer {

// Reads one stream of a compound document (the container of Excel 97-2003
// workbooks). Every offset, chain and size is checked against the file: a
// damaged container gives nullopt and a reason, never a read outside it; a
// chain that comes back to a sector is refused there, on its sector numbers
// before any of its bytes are copied, so the time and memory a container
// takes grow with its size alone.
// streamName is compared without regard to case.
std::optional<QByteArray> readCompoundStream(const QByteArray& file, const QString& streamName, QString* error);

} // namespace importer
