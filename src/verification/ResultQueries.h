#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace core::env {
class DataEnvironment;
}

namespace verification {

// An SQL statement with the values of its "?" parameters.
struct BoundQuery {
    QString sql;
    QVariantList params;
};

// The status items of the result search's status box, in list order; the
// first is the empty item (no condition).
const QStringList& resultStatusItems();
// The status an item selects; nullopt for the empty item and for any text
// that is not an item.
std::optional<int> resultStatusOf(const QString& item);

// The status a preset query type selects: 1 normal (0), 2 suspected (3),
// 3 substitute (2); nullopt for any other value.
std::optional<int> presetStatus(int queryType);

// A similarity bound as typed: a whole number from 0 to 100 (blanks around
// it allowed); nullopt otherwise.
std::optional<int> similarityBound(const QString& text);
// What a bound that is not a whole number from 0 to 100 shows.
extern const QString SimilarityBoundText; // "相似度范围必须是0到100之间的整数！"

// A LIKE pattern that finds the keyword anywhere in a text, "%" and "_" of
// the keyword taken literally (escaped with "\").
QString containsPattern(const QString& keyword);

// The filters of the result search.
struct ResultFilter {
    QString session;           // empty: every session
    std::optional<int> status; // none: every result
    QString keyword;           // empty: none
    int lower = 0;             // similarity bounds, both inclusive
    int upper = 100;
};

// The result list: every candidate with the similarity of the latest photo
// record (the highest photo_id; 0 without one or when it holds none) and the
// result text, filtered, by session and exam number.
BoundQuery resultStatement(const ResultFilter& filter);

// The verdict changes the audit query lists.
enum class ChangeKind {
    Any,             // empty text: every change
    NormalToFlagged, // "正常—>替考/疑似": previous 0, new above 1
    FlaggedToNormal, // "替考/疑似—>正常": previous above 1, new 0
    None,            // any other text: nothing
};
const QStringList& changeKindItems();
ChangeKind changeKindOf(const QString& text);

struct AuditFilter {
    QString session; // empty: every session; else the whole cls_no
    ChangeKind kind = ChangeKind::Any;
    QString keyword;
};

// The verdict-log rows joined to their candidates, by exam number and time.
BoundQuery auditStatement(const AuditFilter& filter);

// Replaces the text of the shared result command (Comxxcx) and runs it,
// closing its recordset first. False with the database's description.
bool runResultCommand(core::env::DataEnvironment& environment, const BoundQuery& statement, QString* error);

// "student LEFT JOIN photo latest ON ...": every candidate, once, with the
// latest photo record of its exam number (the highest photo_id), whose
// Similarity is latest.Similarity (Null without a photo record). The one
// rule of "latest photo" for the result search and the statistics.
QString latestPhotoJoin();

} // namespace verification
