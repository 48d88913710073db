/*
 * Lays out a fresh deployment: the settings file, the data folders, an encrypted main database
 * filled from a JSON file, and an unencrypted package template. make() runs the steps in a fixed
 * order and stops at the first failure. prepareSettings() must come first because it fills
 * m_databasePassword and m_initialPassword, which makeMainDatabase() reads. The main database is
 * built under a temporary name and moved into place only after its transaction commits, so it
 * appears either complete or not at all, and make() refuses to start while one already exists.
 */
#include "core/deploy/DatabaseMaker.h"

#include "core/db/Database.h"
#include "core/paths/PrivateFiles.h"
#include "core/schema/Schema.h"
#include "core/security/PasswordHash.h"
#include "core/settings/DeploymentSettings.h"
#include "platform/files/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/rand.h>

namespace core {

namespace {
// Written only when the settings have no server address entry; an existing entry is kept even when
// it is empty.
const QString kDefaultServer = QStringLiteral("http://127.0.0.1:8080");

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}
} // namespace

DatabaseMaker::DatabaseMaker(ProgramTree tree)
    : m_tree(std::move(tree))
{
}

// The output is base64url without padding, so 24 bytes give 32 characters and 9 bytes give 12.
QString DatabaseMaker::randomSecret(int bytes)
{
    QByteArray raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool DatabaseMaker::make(const QString& deploymentData, QString* error)
{
    if (QFile::exists(m_tree.databaseFile()))
        return fail(error, QStringLiteral("主数据库已存在：%1").arg(m_tree.databaseFile()));
    // The data tree is delivered as the owner's alone, as the program keeps it.
    return prepareSettings(error) && makeFolders(error) && makeMainDatabase(deploymentData, error)
        && makePackageTemplate(error) && restrictToOwner(m_tree.dataDir(), error);
}

bool DatabaseMaker::prepareSettings(QString* error)
{
    if (!QDir().mkpath(m_tree.root()))
        return fail(error, QStringLiteral("无法创建程序文件夹 %1").arg(m_tree.root()));
    DeploymentSettings settings;
    if (QFile::exists(m_tree.settingsFile())) {
        auto loaded = DeploymentSettings::load(m_tree.settingsFile(), error);
        if (!loaded)
            return false;
        settings = *loaded;
    }
    // Existing values are kept and only missing secrets are generated, so a rerun after a failed
    // run reuses the same database and administrator passwords from the saved settings.
    if (settings.databasePassword().isEmpty())
        settings.setValue(DeploymentSettings::DatabasePassword, randomSecret(24));
    if (settings.value(DeploymentSettings::InitialAdminPassword).isEmpty())
        settings.setValue(DeploymentSettings::InitialAdminPassword, randomSecret(9));
    if (!settings.contains(DeploymentSettings::ServerAddress))
        settings.setValue(DeploymentSettings::ServerAddress, kDefaultServer);
    m_databasePassword = settings.databasePassword();
    m_initialPassword = settings.value(DeploymentSettings::InitialAdminPassword);
    return settings.save(m_tree.settingsFile(), error);
}

bool DatabaseMaker::makeFolders(QString* error)
{
    for (const QString& folder : {m_tree.dataDir(), m_tree.picDir(), m_tree.paizhaoDir(), m_tree.cardPicDir(),
                                  m_tree.tmpDir(), m_tree.outputDir()}) {
        if (!QDir().mkpath(folder))
            return fail(error, QStringLiteral("无法创建文件夹 %1").arg(folder));
    }
    return true;
}

bool DatabaseMaker::makeMainDatabase(const QString& deploymentData, QString* error)
{
    QFile dataFile(deploymentData);
    if (!dataFile.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("无法读取部署数据 %1").arg(deploymentData));
    QJsonParseError parseError;
    // A document that cannot be read or is not a JSON object is rejected before any database file
    // is created.
    const QJsonDocument document = QJsonDocument::fromJson(dataFile.readAll(), &parseError);
    if (!document.isObject())
        return fail(error, QStringLiteral("部署数据格式错误：%1").arg(parseError.errorString()));

    // Written under a temporary name so that a failed run leaves no half-made database.
    const QString target = m_tree.databaseFile();
    const QString temporary = QFile::decodeName(
        QByteArray::fromStdString(platform::files::temporaryBeside(QFile::encodeName(target).toStdString())));
    // Database::create refuses an existing file, so a temporary file left over from an interrupted
    // run is removed first.
    QFile::remove(temporary);
    {
        auto db = db::Database::create(temporary, m_databasePassword, error);
        if (!db)
            return false;
        db::Transaction transaction(*db);
        // Each later step runs only while ok holds, so the first failure skips the rest and leaves
        // the transaction uncommitted for its destructor to roll back.
        bool ok = transaction.active();
        for (const QString& statement : schema::createStatements(false))
            ok = ok && db->exec(statement);

        // An empty hash counts as a failure, so no administrator row is written without a
        // password.
        const QString adminHash = PasswordHash::make(m_initialPassword);
        ok = ok && !adminHash.isEmpty()
            && db->exec(QStringLiteral("INSERT INTO users(user_no, user_name, user_password, user_manager, "
                                       "user_cheaker, user_normal) VALUES(?,?,?,1,1,1)"),
                        {QStringLiteral("system"), QStringLiteral("系统管理员"), adminHash});
        ok = ok && db->exec(QStringLiteral("INSERT INTO system(photowidth, photoheight) VALUES(2250, 3150)"));

        const QJsonObject root = document.object();
        // A missing "exams" or "areas" key yields an empty array and therefore no rows; a missing
        // field becomes empty text or 0.
        for (const QJsonValue& exam : root.value(QStringLiteral("exams")).toArray()) {
            const QJsonObject row = exam.toObject();
            ok = ok
                && db->exec(QStringLiteral("INSERT INTO exam(exm_no, exm_name, exm_status) VALUES(?,?,?)"),
                            {row.value(QStringLiteral("exm_no")).toString(),
                             row.value(QStringLiteral("exm_name")).toString(),
                             row.value(QStringLiteral("exm_status")).toInt(0)});
        }
        for (const QJsonValue& area : root.value(QStringLiteral("areas")).toArray()) {
            const QJsonObject row = area.toObject();
            ok = ok
                && db->exec(QStringLiteral("INSERT INTO ExamArea(areano, areaname, enabled) VALUES(?,?,?)"),
                            {row.value(QStringLiteral("areano")).toString(),
                             row.value(QStringLiteral("areaname")).toString(),
                             row.value(QStringLiteral("enabled")).toInt(0)});
        }
        ok = ok && transaction.commit();
        if (!ok) {
            const QString message = db->lastError();
            // The connection is closed, which releases its lock and file handle, before the
            // temporary file is deleted.
            db.reset();
            QFile::remove(temporary);
            return fail(error, QStringLiteral("无法创建主数据库：%1").arg(message));
        }
    }
    // The inner scope has already closed the database, so the finished file is unlocked when it is
    // moved into place.
    std::string reason;
    if (!platform::files::replace(QFile::encodeName(temporary).toStdString(), QFile::encodeName(target).toStdString(),
                                  &reason, platform::files::Existing::Keep))
        return fail(error, QStringLiteral("无法创建主数据库 %1").arg(target));
    return true;
}

bool DatabaseMaker::makePackageTemplate(QString* error)
{
    const QString target = m_tree.packageTemplate();
    // Any earlier template is deleted first because create() does not overwrite a file; the
    // template is built with no key, from the schema variant selected by true.
    QFile::remove(target);
    auto db = db::Database::create(target, QString(), error);
    if (!db)
        return false;
    for (const QString& statement : schema::createStatements(true)) {
        if (!db->exec(statement))
            return fail(error, QStringLiteral("无法创建数据模版：%1").arg(db->lastError()));
    }
    return true;
}

} // namespace core
