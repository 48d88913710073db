#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace core::env {
class Connection;
}

namespace verification {

// A table of texts: the headings and the rows, as the statistics grid shows
// them and the printed statistics take them.
struct TextTable {
    QStringList headings;
    QList<QStringList> rows;
};

// The candidates of the sessions whose cls_no begins with the prefix (every
// session for an empty one), one row per session in cls_no order, on the
// shared connection. nullopt with the database's description on failure.
//
// By result: "场次", "正常", "未摄像", "替考", "疑似" (statuses 0 to 3; other
// statuses count in no column), then the row "人数合计：" with the sums.
std::optional<TextTable> statisticsByResult(core::env::Connection& connection, const QString& sessionPrefix,
                                            QString* error);

// By the similarity of each candidate's latest photo record: "场次", "未认证"
// (the candidates in no band: no photo record, no similarity, or one outside
// 0 to 100), then the bands "0-10" (0 to 10) and "11-20" to "91-100" (above
// the lower ten, up to the upper bound), then the row "总计" with the sums.
// Each row adds up to the session's candidates.
std::optional<TextTable> statisticsBySimilarity(core::env::Connection& connection, const QString& sessionPrefix,
                                                QString* error);

} // namespace verification
