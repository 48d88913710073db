#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace core {

// The deployment settings file of the program folder: an INI file, mode 0600,
// that holds the values an exam site sets once when it installs a computer
// (the database password, the default server address, the stamp constants).
// Values are secrets or close to it: never log them, never put them into an
// error text.
class DeploymentSettings {
public:
    // Keys ("group/name").
    static constexpr const char* DatabasePassword = "database/password";
    static constexpr const char* ServerAddress = "server/address";
    static constexpr const char* ServerTimeoutSeconds = "server/timeout_seconds";
    static constexpr const char* InitialAdminPassword = "admin/initial_password";

    DeploymentSettings() = default;

    // Reads the file; nullopt with a message in *error when it is missing or
    // cannot be read (the message names the file, never a value).
    static std::optional<DeploymentSettings> load(const QString& path, QString* error = nullptr);

    // Writes the file through a temporary name, mode 0600.
    bool save(const QString& path, QString* error = nullptr) const;

    // Removes key from the file at path, keeping everything else as the file
    // has it now. True when the key is gone (or was never there).
    static bool removeFromFile(const QString& path, const QString& key, QString* error = nullptr);

    bool contains(const QString& key) const { return m_values.contains(key); }
    QString value(const QString& key, const QString& fallback = {}) const { return m_values.value(key, fallback); }
    void setValue(const QString& key, const QString& value) { m_values.insert(key, value); }
    void remove(const QString& key) { m_values.remove(key); }

    QString databasePassword() const { return value(DatabasePassword); }
    QString serverAddress() const { return value(ServerAddress); }

private:
    QMap<QString, QString> m_values;
};

} // namespace core
