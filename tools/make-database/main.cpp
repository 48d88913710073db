// Deployment tool: writes the delivered main database and package template
// into a program folder.
//
//   make-database --program-folder DIR --deployment-data FILE.json
//
// The database password and the initial password of the administrator
// "system" are read from the folder's Candicam.ini ([database] password,
// [admin] initial_password); missing ones are generated and written there.
#include "core/deploy/DatabaseMaker.h"
#include "core/paths/PrivateFiles.h"
#include "core/settings/DeploymentSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    core::restrictNewFilesToOwner();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the delivered databases of a program folder."));
    parser.addHelpOption();
    const QCommandLineOption folderOption(QStringLiteral("program-folder"), QStringLiteral("Program folder."),
                                          QStringLiteral("dir"));
    const QCommandLineOption dataOption(QStringLiteral("deployment-data"),
                                        QStringLiteral("Exams and exam areas (JSON)."), QStringLiteral("file"));
    parser.addOption(folderOption);
    parser.addOption(dataOption);
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(folderOption) || !parser.isSet(dataOption)) {
        err << parser.helpText();
        return 2;
    }
    const core::ProgramTree tree(parser.value(folderOption));
    core::DatabaseMaker maker{tree};
    QString error;
    if (!maker.make(parser.value(dataOption), &error)) {
        err << "make-database: " << error << "\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "Program folder ready: " << parser.value(folderOption) << "\n";
    // What the operator types at the first login; the file keeps it in
    // quotes, which are not part of it.
    const auto settings = core::DeploymentSettings::load(tree.settingsFile());
    const QString initialPassword =
        settings ? settings->value(QString::fromLatin1(core::DeploymentSettings::InitialAdminPassword)) : QString();
    if (initialPassword.isEmpty()) {
        out << "The initial password of \"system\" is in Candicam.ini ([admin] initial_password).\n";
    } else {
        out << "Log in with operator code: system\n"
            << "and initial password:      " << initialPassword << "\n"
            << "(also in Candicam.ini, [admin] initial_password, without the quotes)\n";
    }
    return 0;
}
