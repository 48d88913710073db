#pragma once

#include <QString>

#include <optional>

namespace core {

namespace db {
class Database;
}

// The live head counts of the main window. Status 1 is absent; every other
// status, 4 and -1 included, counts as entered.
struct HeadCounts {
    qint64 all = 0;
    qint64 entered = 0;
    qint64 absent = 0;
    qint64 normal = 0;     // status 0
    qint64 suspected = 0;  // status 3
    qint64 substitute = 0; // status 2

    // nullopt when the database fails.
    static std::optional<HeadCounts> read(db::Database& database);

    QString totalsText() const;     // Label2
    QString normalText() const;     // Label3
    QString suspectedText() const;  // Label4
    QString substituteText() const; // Label5

    friend bool operator==(const HeadCounts&, const HeadCounts&) = default;
};

} // namespace core
