#include "verification/AutoComparison.h"

#include "core/db/Database.h"
#include "core/paths/ProgramTree.h"
#include "core/settings/DeploymentSettings.h"
#include "core/stamps/CEncrypt.h"
#include "core/stamps/FileCheckCode.h"
#include "core/stamps/RecordStamps.h"
#include "core/stamps/StampConstants.h"
#include "platform/component/ComponentObject.h"
#include "verification/VerdictRules.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>

namespace verification {

namespace {

const char* const kFaceCheckId = "ZorvexFace.FaceCheck";
// stu_status of a candidate whose registration photo no longer matches its mark.
constexpr int kPhotoReplaced = -1;

// The face-comparison component of one run: created once, called per photo.
class FaceComponent {
public:
    bool create(const QString& registryFile, QString* error)
    {
        try {
            m_object.emplace(
                platform::ComponentObject::create(QFile::encodeName(registryFile).toStdString(), kFaceCheckId));
            return true;
        } catch (const std::exception& failure) {
            *error = describe(failure);
        }
        return false;
    }

    // The similarity the component wrote; 0 when it wrote nothing. Its
    // result is not used.
    std::optional<int> compare(const QString& onsite, const QString& registration, const QString& cascade,
                               QString* error)
    {
        std::string onsiteArg = QFile::encodeName(onsite).toStdString();
        std::string registrationArg = QFile::encodeName(registration).toStdString();
        std::string cascadeArg = QFile::encodeName(cascade).toStdString();
        std::int32_t similarity = 0;
        try {
            m_object->call("FaceCompare",
                           {platform::Argument::ref(onsiteArg), platform::Argument::ref(registrationArg),
                            platform::Argument::ref(cascadeArg), platform::Argument::ref(similarity)});
            return similarity;
        } catch (const std::exception& failure) {
            *error = describe(failure);
        }
        return std::nullopt;
    }

private:
    static QString describe(const std::exception& failure)
    {
        const QString text = QString::fromStdString(failure.what());
        return text.isEmpty() ? QStringLiteral("未知错误") : text;
    }

    std::optional<platform::ComponentObject> m_object;
};

// One photo record as the run reads it.
struct PhotoRecord {
    QVariant photoId;
    QString stuNo;
    QString photoName;
};

// The state of one pass.
class Pass {
public:
    Pass(core::db::Database& database, const core::ProgramTree& tree, const core::StampConstants& constants)
        : m_db(database)
        , m_tree(tree)
        , m_encrypt(constants)
    {
    }

    bool readThreshold(QString* error);
    std::optional<QList<PhotoRecord>> readPhotos(QString* error);
    bool compare(const PhotoRecord& photo, QString* error);
    // Commits the photos written since the last commit.
    bool commit(QString* error);

    FaceComponent face;
    AutoComparisonResult result;

private:
    bool write(const QString& stuNo, bool markMatches, const PhotoRecord& photo,
               const std::optional<std::pair<int, QString>>& score, QString* error);

    core::db::Database& m_db;
    const core::ProgramTree& m_tree;
    core::CEncrypt m_encrypt;
    int m_threshold = 0;
    // Photos are written in batches: a commit costs a disk sync, as much as a
    // tenth of a comparison, so one is made about once a second. Each photo
    // is a savepoint of the batch and is written whole or not at all.
    std::unique_ptr<core::db::Transaction> m_batch;
    QElapsedTimer m_sinceCommit;
};

constexpr qint64 kCommitIntervalMs = 1000;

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

bool Pass::compare(const PhotoRecord& photo, QString* error)
{
    const auto candidate =
        m_db.query(QStringLiteral("SELECT stu_no, stu_pic, stu_picdir, cls_no, PhotoMark FROM student WHERE stu_no=? "
                                  "ORDER BY rowid LIMIT 1"),
                   {photo.stuNo});
    if (!candidate) {
        *error = m_db.lastError();
        return false;
    }
    if (candidate->isEmpty()) {
        ++result.missing;
        return true;
    }
    const QVariantList& row = candidate->values[0];
    const QString stuNo = row[0].toString();

    // An on-site file that is gone, or whose name is unsafe, leaves the photo out.
    const core::SafePath onsite = m_tree.onsitePhoto(row[3].toString(), photo.photoName);
    if (!onsite.ok() || !QFileInfo(onsite.path).isFile()) {
        ++result.missing;
        return true;
    }

    // A registration photo that is gone or unsafe fails the mark and is not compared.
    const core::SafePath registration = m_tree.registrationPhoto(row[2].toString(), row[1].toString());
    const bool registrationThere = registration.ok() && QFileInfo(registration.path).isFile();
    bool markMatches = false;
    if (registrationThere) {
        const core::StoredText storedMark = row[4].isNull() ? core::StoredText() : row[4].toString();
        const auto check = core::RegistrationPhotoMark::check(m_encrypt, registration.path, stuNo, storedMark,
                                                              core::MissingStamp::Fails, error);
        if (!check)
            return false;
        markMatches = *check == core::StampCheck::Intact;
    }

    std::optional<std::pair<int, QString>> score;
    if (registrationThere) {
        const std::optional<int> similarity = face.compare(onsite.path, registration.path, m_tree.cascadeFile(), error);
        if (!similarity)
            return false;
        const auto checkCode = core::FileCheckCode(onsite.path, error);
        if (!checkCode)
            return false;
        const auto mark = core::SimilarityMark::fromCheckCode(m_encrypt, *checkCode, *similarity, stuNo, error);
        if (!mark)
            return false;
        score.emplace(*similarity, *mark);
    }

    if (!write(stuNo, markMatches, photo, score, error))
        return false;
    if (!markMatches)
        ++result.replaced;
    else if (score->first < m_threshold)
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
                               const core::DeploymentSettings& settings)
    : m_database(database)
    , m_tree(tree)
    , m_settings(settings)
{
}

AutoComparisonResult AutoComparison::run(const Progress& progress)
{
    AutoComparisonResult failed{AutoComparisonResult::End::Failed};
    const auto constants = core::StampConstants::fromSettings(m_settings, &failed.failure);
    if (!constants)
        return failed;

    Pass pass(m_database, m_tree, *constants);
    if (!pass.readThreshold(&failed.failure))
        return failed;
    const auto photos = pass.readPhotos(&failed.failure);
    if (!photos)
        return failed;
    if (photos->isEmpty())
        return {AutoComparisonResult::End::NoPhotos};

    QString error;
    bool ok = pass.face.create(m_tree.componentRegistry(), &error);
    const int count = int(photos->size());
    for (int index = 0; ok && index < count; ++index) {
        if (progress)
            progress(index + 1, count);
        ok = pass.compare(photos->at(index), &error);
    }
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

} // namespace verification
