#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace importer {

// A BIFF8 string of count characters at data[at]: an option byte (low bit:
// UTF-16, else one byte per character; 0x08: a run count follows; 0x04: an
// extension size follows), those fields, then the characters. nullopt when
// it runs past the end; *end is the position after the characters.
std::optional<QString> biffUnicodeString(const QByteArray& data, qsizetype at, int count, qsizetype* end);

// The short form that sheet and defined names use: the option byte's low
// bit gives the width, its other bits are not read and no fields follow it.
std::optional<QString> biffShortString(const QByteArray& data, qsizetype at, int count, qsizetype* end);

// The shared string table: the body of the SST record and those of the
// CONTINUE records after it. A string's characters may go on in the next
// body behind an option byte of their own. nullopt with a reason when a
// string runs past the last body.
std::optional<QStringList> biffSharedStrings(const QList<QByteArray>& bodies, QString* error);

} // namespace importer
