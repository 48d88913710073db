#include "core/settings/DeploymentSettings.h"

#include "platform/files/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

namespace core {

std::optional<DeploymentSettings> DeploymentSettings::load(const QString& path, QString* error)
{
    QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        if (error)
            *error = QStringLiteral("无法读取部署设置文件 %1").arg(QFileInfo(path).fileName());
        return std::nullopt;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("部署设置文件 %1 格式错误").arg(QFileInfo(path).fileName());
        return std::nullopt;
    }
    DeploymentSettings settings;
    for (const QString& key : ini.allKeys())
        settings.m_values.insert(key, ini.value(key).toString());
    return settings;
}

bool DeploymentSettings::save(const QString& path, QString* error) const
{
    // QSettings cannot write through a temporary file, so the INI text is
    // produced here. Values are written as quoted strings with \ and " escaped,
    // which QSettings reads back verbatim.
    QMap<QString, QMap<QString, QString>> groups;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString group = slash < 0 ? QStringLiteral("General") : it.key().left(slash);
        const QString name = slash < 0 ? it.key() : it.key().mid(slash + 1);
        groups[group].insert(name, it.value());
    }
    QByteArray text;
    for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
        text += "[" + g.key().toUtf8() + "]\n";
        for (auto v = g.value().cbegin(); v != g.value().cend(); ++v) {
            QString escaped = v.value();
            escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            text += v.key().toUtf8() + "=\"" + escaped.toUtf8() + "\"\n";
        }
        text += "\n";
    }

    // The file holds secrets: readable by its owner only, whatever the umask.
    // It is on the disk before the call returns: the database it opens may
    // outlive a power cut, and without its password nothing reads it.
    platform::files::SaveFile::Options options;
    options.mode = 0600;
    options.exactMode = true;
    platform::files::SaveFile file(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString(), options);
    std::string reason;
    bool saved = file.open(&reason) && file.stream();
    if (saved) {
        // A short write shows in the stream's error state, which commit checks.
        std::fwrite(text.constData(), 1, std::size_t(text.size()), file.stream());
        saved = file.commit(&reason);
    }
    if (!saved && error)
        *error = QStringLiteral("无法写入部署设置文件 %1").arg(QFileInfo(path).fileName());
    return saved;
}

bool DeploymentSettings::removeFromFile(const QString& path, const QString& key, QString* error)
{
    std::optional<DeploymentSettings> settings = load(path, error);
    if (!settings)
        return false;
    if (!settings->contains(key))
        return true;
    settings->remove(key);
    return settings->save(path, error);
}

} // namespace core
