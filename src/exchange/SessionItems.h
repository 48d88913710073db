#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace core::db {
class Database;
}

namespace exchange {

// The session lists of the exchange windows (export, online reporting,
// cleanup) show one item per session, "第" + cls_no + "场"; the code is the
// item text without its first and last character.
QString sessionItemText(const QString& clsNo);
QString sessionOfItem(const QString& itemText);

// The sessions with at least one photographed candidate, in table order.
// nullopt with *error when the query fails.
std::optional<QStringList> sessionsWithPhotos(core::db::Database& db, QString* error);

} // namespace exchange
