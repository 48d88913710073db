#include "verification/AutoComparison.h"

#include "core/db/Database.h"
#include "core/face/FaceComponent.h"
#include "core/paths/ProgramTree.h"
#include "core/settings/DeploymentSettings.h"
#include "core/stamps/CEncrypt.h"
#include "core/stamps/FileCheckCode.h"
#include "core/stamps/RecordStamps.h"
#include "core/stamps/StampConstants.h"
#include "verification/FaceWorkers.h"
#include "verification/VerdictRules.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <optional>

namespace verification {

namespace {

// stu_status of a candidate whose registration photo no longer matches its mark.
constexpr int kPhotoReplaced = -1;

// One photo record as the run reads it.
struct PhotoRecord {
    QVariant photoId;
    QString stuNo;
    QString photoName;
};

// A photo made ready for its comparison on the calling thread: what the
// database says about its candidate and where its files are.
struct PreparedPhoto {
    enum class Kind {
        Skipped, // no candidate row or no on-site file
        Failed,  // the candidate could not be read
        Assess,
    };
    Kind kind = Kind::Assess;
    PhotoRecord photo;
    QString stuNo;
    QString onsite;
    QString registration; // empty when the file is gone or its name unsafe
    core::StoredText storedMark;
    QString failure;
};

// What the files and the component say about a photo, worked out on a
// worker thread.
struct Assessment {
    enum class Kind {
        Skipped, // the component could not read the on-site photo
        Failed,
        Write,
    };
    Kind kind = Kind::Write;
    bool markMatches = false;
    std::optional<std::pair<int, QString>> score; // similarity and its mark
    QString failure;
};

// The file and component work of one photo, in the order that decides which
// failure is told: the registration-photo mark, the comparison, the
// similarity mark.
Assessment assess(const PreparedPhoto& photo, const core::StampConstants& constants, core::face::FaceComponent& face,
                  const QString& cascade)
{
    Assessment result;
    if (photo.registration.isEmpty())
        return result; // fails the mark and is not compared
    core::CEncrypt encrypt(constants);
    const auto check = core::RegistrationPhotoMark::check(encrypt, photo.registration, photo.stuNo, photo.storedMark,
                                                          core::MissingStamp::Fails, &result.failure);
    if (!check) {
        result.kind = Assessment::Kind::Failed;
        return result;
    }
    result.markMatches = *check == core::StampCheck::Intact;

    const core::face::FaceScore score = face.compare(photo.onsite, photo.registration, cascade);
    if (score.end != core::face::FaceScore::End::Scored) {
        result.kind = score.end == core::face::FaceScore::End::OnsiteUnreadable ? Assessment::Kind::Skipped
                                                                                : Assessment::Kind::Failed;
        result.failure = score.failure;
        return result;
    }
    const auto checkCode = core::FileCheckCode(photo.onsite, &result.failure);
    const auto mark = checkCode
        ? core::SimilarityMark::fromCheckCode(encrypt, *checkCode, score.similarity, photo.stuNo, &result.failure)
        : std::nullopt;
    if (!mark) {
        result.kind = Assessment::Kind::Failed;
        return result;
    }
    result.score.emplace(score.similarity, *mark);
    return result;
}

// The state of one pass.
class Pass {
public:
    Pass(core::db::Database& database, const core::ProgramTree& tree)
        : m_db(database)
        , m_tree(tree)
    {
    }

    bool readThreshold(QString* error);
    std::optional<QList<PhotoRecord>> readPhotos(QString* error);
    PreparedPhoto prepare(const PhotoRecord& photo);
    // Writes one photo's outcome and counts it.
    bool record(const PreparedPhoto& photo, const Assessment& assessment, QString* error);
    // Commits the photos written since the last commit.
    bool commit(QString* error);

    AutoComparisonResult result;

private:
    bool write(const QString& stuNo, bool markMatches, const PhotoRecord& photo,
               const std::optional<std::pair<int, QString>>& score, QString* error);

    core::db::Database& m_db;
    const core::ProgramTree& m_tree;
    int m_threshold = 0;
    // Photos are written in batches: a commit costs a disk sync, as much as a
    // tenth of a comparison, so one is made about once a second. Each photo
    // is a savepoint of the batch and is written whole or not at all.
    std::unique_ptr<core::db::Transaction> m_batch;
    QElapsedTimer m_sinceCommit;
};

constexpr qint64 kCommitIntervalMs = 1000;

// How many photos each worker may be given beyond the one being written.
constexpr int kAheadPerWorker = 16;

bool Pass::readThreshold(QString* error)
{
    const auto rows = m_db.query(QStringLiteral("SELECT DefaultSim FROM unit ORDER BY rowid LIMIT 1"));
    if (!rows) {
        *error = m_db.lastError();
        return false;
    }
    if (rows->isEmpty())
        return true; // no exam-site row: threshold 0
    const QVariant stored = rows->values[0][0];
    bool ok = false;
    const int threshold = stored.isNull() ? 0 : stored.toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("考点的相似度阈值无效。");
        return false;
    }
    m_threshold = threshold;
    return true;
}

std::optional<QList<PhotoRecord>> Pass::readPhotos(QString* error)
{
    const auto rows = m_db.query(
        QStringLiteral("SELECT photo_id, stu_no, photo_name FROM photo ORDER BY photo_time ASC, photo_id ASC"));
    if (!rows) {
        *error = m_db.lastError();
        return std::nullopt;
    }
    QList<PhotoRecord> photos;
    photos.reserve(rows->size());
    for (const QVariantList& row : rows->values)
        photos.append({row[0], row[1].toString(), row[2].toString()});
    return photos;
}

PreparedPhoto Pass::prepare(const PhotoRecord& photo)
{
    PreparedPhoto prepared;
    prepared.photo = photo;
    const auto candidate =
        m_db.query(QStringLiteral("SELECT stu_no, stu_pic, stu_picdir, cls_no, PhotoMark FROM student WHERE stu_no=? "
                                  "ORDER BY rowid LIMIT 1"),
                   {photo.stuNo});
    if (!candidate) {
        prepared.kind = PreparedPhoto::Kind::Failed;
        prepared.failure = m_db.lastError();
        return prepared;
    }
    if (candidate->isEmpty()) {
        prepared.kind = PreparedPhoto::Kind::Skipped;
        return prepared;
    }
    const QVariantList& row = candidate->values[0];
    prepared.stuNo = row[0].toString();

    // An on-site file that is gone, or whose name is unsafe, leaves the photo out.
    const core::SafePath onsite = m_tree.onsitePhoto(row[3].toString(), photo.photoName);
    if (!onsite.ok() || !QFileInfo(onsite.path).isFile()) {
        prepared.kind = PreparedPhoto::Kind::Skipped;
        return prepared;
    }
    prepared.onsite = onsite.path;

    // A registration photo that is gone or unsafe fails the mark and is not compared.
    const core::SafePath registration = m_tree.registrationPhoto(row[2].toString(), row[1].toString());
    if (registration.ok() && QFileInfo(registration.path).isFile())
        prepared.registration = registration.path;
    if (!row[4].isNull())
        prepared.storedMark = row[4].toString();
    return prepared;
}

bool Pass::record(const PreparedPhoto& photo, const Assessment& assessment, QString* error)
{
    if (photo.kind == PreparedPhoto::Kind::Failed || assessment.kind == Assessment::Kind::Failed) {
        *error = photo.kind == PreparedPhoto::Kind::Failed ? photo.failure : assessment.failure;
        return false;
    }
    if (photo.kind == PreparedPhoto::Kind::Skipped || assessment.kind == Assessment::Kind::Skipped) {
        ++result.missing;
        return true;
    }
    if (!write(photo.stuNo, assessment.markMatches, photo.photo, assessment.score, error))
        return false;
    if (!assessment.markMatches)
        ++result.replaced;
    else if (assessment.score->first < m_threshold)
        ++result.suspected;
    return true;
}

bool Pass::write(const QString& stuNo, bool markMatches, const PhotoRecord& photo,
                 const std::optional<std::pair<int, QString>>& score, QString* error)
{
    if (!m_batch) {
        m_batch = std::make_unique<core::db::Transaction>(m_db);
        m_sinceCommit.start();
        if (!m_batch->active()) {
            *error = m_db.lastError();
            m_batch.reset();
            return false;
        }
    }
    int status = kPhotoReplaced;
    if (markMatches)
        status = score->first < m_threshold ? Suspected : Normal;
    if (!m_db.exec(QStringLiteral("SAVEPOINT photo"))) {
        *error = m_db.lastError();
        return false;
    }
    const bool ok = m_db.exec(QStringLiteral("UPDATE student SET stu_status=? WHERE stu_no=?"), {status, stuNo})
        && (!score
            || m_db.exec(QStringLiteral("UPDATE photo SET Similarity=?, Mark_Similarity=? WHERE photo_id=?"),
                         {score->first, score->second, photo.photoId}))
        && m_db.exec(QStringLiteral("RELEASE photo"));
    if (!ok) {
        *error = m_db.lastError();
        m_db.exec(QStringLiteral("ROLLBACK TO photo"));
        m_db.exec(QStringLiteral("RELEASE photo"));
        return false;
    }
    return m_sinceCommit.elapsed() < kCommitIntervalMs || commit(error);
}

bool Pass::commit(QString* error)
{
    if (!m_batch)
        return true;
    const bool ok = m_batch->commit();
    if (!ok)
        *error = m_db.lastError();
    m_batch.reset(); // rolls back what did not commit
    return ok;
}

} // namespace

QString finishedText(int suspected, int replaced, int missing)
{
    QString counts;
    if (suspected > 0)
        counts = QStringLiteral("疑似数据%1条").arg(suspected);
    if (!counts.isEmpty())
        counts += u',';
    if (replaced > 0)
        counts += QStringLiteral("照片被替换%1条。").arg(replaced);
    if (missing > 0)
        counts += QStringLiteral("照片文件缺失%1条。").arg(missing);
    return QStringLiteral("自动比对完成！") + counts;
}

QString AutoComparisonResult::message() const
{
    switch (end) {
    case End::NoPhotos:
        return QStringLiteral("不存在摄像记录，不能进行自动比对。");
    case End::Finished:
        return finishedText(suspected, replaced, missing);
    case End::Failed:
        break;
    }
    return QStringLiteral("自动比对出错，错误：") + failure;
}

AutoComparison::AutoComparison(core::db::Database& database, const core::ProgramTree& tree,
                               const core::DeploymentSettings& settings, int workers)
    : m_database(database)
    , m_tree(tree)
    , m_settings(settings)
    , m_workers(workers)
{
}

AutoComparisonResult AutoComparison::run(const Progress& progress)
{
    AutoComparisonResult failed{AutoComparisonResult::End::Failed};
    const auto constants = core::StampConstants::fromSettings(m_settings, &failed.failure);
    if (!constants)
        return failed;

    Pass pass(m_database, m_tree);
    if (!pass.readThreshold(&failed.failure))
        return failed;
    const auto photos = pass.readPhotos(&failed.failure);
    if (!photos)
        return failed;
    if (photos->isEmpty())
        return {AutoComparisonResult::End::NoPhotos};

    // The comparisons run on the workers, a few photos ahead; the writes, the
    // progress and the counts follow the photos' order here.
    const int count = int(photos->size());
    const int workerCount = std::clamp(m_workers > 0 ? m_workers : defaultWorkers(), 1, count);
    FaceWorkers workers;
    QString error;
    bool ok = workers.start(workerCount, m_tree.componentRegistry(), &error);
    const QString cascade = m_tree.cascadeFile();
    struct Slot {
        PreparedPhoto photo;
        std::future<Assessment> assessment;
    };
    std::deque<Slot> ahead;
    int prepared = 0;
    // Photos differ a lot in cost (a picture in which the networks find no face
    // goes through the slow cascade, several times a common photo's time):
    // the workers run far enough ahead that one slow photo at the front of the
    // queue does not leave the others idle. A prepared photo is a few paths.
    const int window = kAheadPerWorker * workerCount;
    for (int index = 0; ok && index < count; ++index) {
        for (; prepared < count && prepared < index + window; ++prepared) {
            Slot slot{pass.prepare(photos->at(prepared)), {}};
            if (slot.photo.kind == PreparedPhoto::Kind::Assess) {
                auto promise = std::make_shared<std::promise<Assessment>>();
                slot.assessment = promise->get_future();
                workers.submit([promise, photo = slot.photo, &constants, &cascade](core::face::FaceComponent& face) {
                    try {
                        promise->set_value(assess(photo, *constants, face, cascade));
                    } catch (const std::exception& failure) {
                        promise->set_value({Assessment::Kind::Failed, false, {}, QString::fromUtf8(failure.what())});
                    }
                });
            }
            ahead.push_back(std::move(slot));
        }
        if (progress)
            progress(index + 1, count);
        Slot slot = std::move(ahead.front());
        ahead.pop_front();
        const Assessment assessment = slot.assessment.valid() ? slot.assessment.get() : Assessment{};
        ok = pass.record(slot.photo, assessment, &error);
    }
    workers.stop();
    // What was written before a failure stays.
    QString commitError;
    if (!pass.commit(&commitError) && ok) {
        ok = false;
        error = commitError;
    }
    AutoComparisonResult result = pass.result;
    if (!ok) {
        result.end = AutoComparisonResult::End::Failed;
        result.failure = error.isEmpty() ? QStringLiteral("未知错误") : error;
    }
    return result;
}

int AutoComparison::defaultWorkers()
{
    return std::max(1, QThread::idealThreadCount()); // the cores this process may use
}

} // namespace verification
