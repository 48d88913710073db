#pragma once

#include "core/paths/ProgramTree.h"

#include <QString>

namespace core {

// Lays out a new program folder: the deployment settings (created with a
// random database password when none is set), the data folders, the
// encrypted main database with its delivered rows, and the plain package
// template. Used by the deployment tool and by tests.
class DatabaseMaker {
public:
    explicit DatabaseMaker(ProgramTree tree);

    // deploymentData: a JSON file with the delivered "exams" and "areas".
    // Fails when the main database exists already.
    bool make(const QString& deploymentData, QString* error);

    // The initial password of "system" (from the settings, or generated).
    QString initialAdminPassword() const { return m_initialPassword; }

    static QString randomSecret(int bytes);

private:
    bool prepareSettings(QString* error);
    bool makeFolders(QString* error);
    bool makeMainDatabase(const QString& deploymentData, QString* error);
    bool makePackageTemplate(QString* error);

    ProgramTree m_tree;
    QString m_databasePassword;
    QString m_initialPassword;
};

} // namespace core
