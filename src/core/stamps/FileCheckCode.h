#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace core {

// The 16-bit check code of a file's content: one blank followed by the
// decimal value (" 0" to " 65535"). The blank is part of the code: stamps made
// from a check code have one digit per character, blank included.
//
// nullopt when the file is missing or cannot be read; *error then holds the
// failure's description for the caller to show.
std::optional<QString> FileCheckCode(const QString& path, QString* error = nullptr);

// The same code of bytes already in memory.
QString checkCodeOfBytes(const QByteArray& bytes);

} // namespace core
