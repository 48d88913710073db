/*
 * Turns session codes into list labels and back, and reads from the database the codes of sessions
 * that have at least one photographed candidate.
 */
#include "exchange/SessionItems.h"

#include "core/db/Database.h"

namespace exchange {

QString sessionItemText(const QString& clsNo)
{
    return QStringLiteral("第") + clsNo + QStringLiteral("场");
}

QString sessionOfItem(const QString& itemText)
{
    // Strips one character from each end: labels under 2 characters give a null QString, and a
    // 2-character label gives an empty one.
    return itemText.size() < 2 ? QString() : itemText.mid(1, itemText.size() - 2);
}

std::optional<QStringList> sessionsWithPhotos(core::db::Database& db, QString* error)
{
    // EXISTS lists a session once however many photos it has.
    const auto rows = db.query(QStringLiteral(
        "SELECT cls_no FROM class WHERE EXISTS (SELECT 1 FROM student s JOIN photo p ON p.stu_no=s.stu_no "
        "WHERE s.cls_no=class.cls_no) ORDER BY rowid"));
    if (!rows) {
        if (error)
            *error = db.lastError();
        return std::nullopt;
    }
    QStringList sessions;
    for (const QVariantList& row : rows->values)
        sessions.append(row.at(0).toString());
    return sessions;
}

} // namespace exchange
