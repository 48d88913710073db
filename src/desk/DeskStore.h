#pragma once

#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

namespace core::db {
class Database;
}

namespace desk {

// A candidate as the desk's candidate line shows it.
struct CandidateRow {
    QString stuNo;
    QString name;
    QString sex;
    QString subject;
    QString room;
    QString clsNo;
};

// "姓名：… 性别：… 考试科目：… 考场：…" with the blanks the line has always had.
QString candidateLine(const CandidateRow& row);

// One on-site photo of a candidate, as the photo list carries it.
struct PhotoEntry {
    qint64 photoId = 0;
    QString timeText; // the list text, "yyyy-MM-dd HH:mm:ss"
    QString photoName;
};

// One stored on-site photo with the clip position saved with it (twips).
struct StoredPhoto {
    qint64 photoId = 0;
    QString photoName;
    double clipX = 0;
    double clipY = 0;
};

// What the desk needs to find a candidate's photo files.
struct CandidateFiles {
    QString clsNo;
    QString stuPic;
    QString stuPicDir;
    QString stuIdNo;
};

struct PhotoCount {
    qint64 photographed = 0;
    qint64 total = 0;
};

// The statements of the photographing desk on the shared connection. Every
// value goes in as a parameter; a list of sessions binds one per session,
// and an empty list matches no row. Calls that fail return false or nullopt
// and leave the reason in lastError().
class DeskStore {
public:
    enum class Site { Ready, NoSiteRecord, NoComputerNo, Failed };

    explicit DeskStore(core::db::Database& database);

    // This computer's number from the exam-site record, as stored.
    Site computerNo(QString* computerNo);

    // The sessions open for photographing, ascending (core::enabledSessions).
    std::optional<QStringList> enabledSessions();
    // Exam numbers of the candidates of the sessions, ascending.
    std::optional<QStringList> candidatesOf(const QStringList& sessions);
    // Marks the sessions enabled and stamps the start of those not yet started.
    bool markSessionsStarted(const QStringList& sessions, const QDateTime& now);
    // The crop size of the settings row (twips); nullopt inside when there is none.
    bool cropSize(std::optional<QSizeF>* size);
    // Stores the crop size (twips) in the first settings row, or adds the
    // row when there is none; there is never a second one.
    bool storeCropSize(qint64 width, qint64 height);

    // The candidate with this exam number, in any session.
    bool student(const QString& stuNo, std::optional<CandidateRow>* row);
    // The first candidate, by exam number, of the sessions whose exam number
    // ends with typed. The text is matched literally (no wildcards), without
    // regard to letter case as exam numbers are compared.
    bool findByEnding(const QStringList& sessions, const QString& typed, std::optional<CandidateRow>* row);

    // Exam numbers of the candidates of the sessions whose ID number is
    // idNumber (without regard to letter case), in table order.
    std::optional<QStringList> candidatesByIdNumber(const QStringList& sessions, const QString& idNumber);

    std::optional<PhotoCount> photoCount(const QStringList& sessions);

    // The candidate's photos in the order of taking.
    std::optional<QList<PhotoEntry>> photosOf(const QString& stuNo);
    bool filesOf(const QString& stuNo, std::optional<CandidateFiles>* files);
    // The photo with this id when it belongs to the candidate stuNo.
    bool photoOf(const QString& stuNo, qint64 photoId, std::optional<StoredPhoto>* photo);

    QString lastError() const;

private:
    core::db::Database& m_db;
};

} // namespace desk
