#pragma once

#include <QStringList>

#include <optional>

namespace core {

namespace db {
class Database;
}

// The codes of the sessions open for photographing, in code order; nullopt
// when the database fails. The list travels as it is: readers bind one
// placeholder per code.
std::optional<QStringList> enabledSessions(db::Database& database);

} // namespace core
