#pragma once

#include "platform/archive/PackageExtract.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;

namespace core {
struct ProgramContext;
}

namespace exchange {

// What a merge shows while it runs: the form implements it, tests record it.
class MergeView {
public:
    virtual ~MergeView() = default;
    virtual QWidget* dialogParent() = 0;
    // The application-modal busy dialog.
    virtual void showBusy() = 0;
    virtual void closeBusy() = 0;
};

// The merge of another exam computer's package into this computer: the
// package is copied into the work folder, unpacked there (only its four
// members, every name checked), its tables merged into the main database in
// one transaction with the operator's answers, and its photo files copied
// into the photo folders after the commit. Each step shows its own box when
// it fails and the chain stops; the main database then stays as it was.
class MergeRun {
public:
    MergeRun(core::ProgramContext& context, MergeView& view);

    // The whole chain, from the operator's click to the closing box. True when
    // the merge finished.
    bool run(const QString& packagePath, bool overwrite);

    // The steps, in chain order; each expects the ones before it succeeded.
    bool PrepareTempFolder();
    bool CopyPackageToTemp();
    bool ExtractPackage();
    bool MergePackageData();
    bool MergePackageFiles();

    void setPackage(const QString& path, bool overwrite);
    void setExtractLimits(const platform::archive::ExtractLimits& limits) { m_limits = limits; }
    int importedCount() const { return mImportedCount; }
    // Rows of the package that were passed over, one line each.
    const QStringList& skipped() const { return m_skipped; }
    // The package copy's name in the work folder.
    const QString& packageFileName() const { return mPackageFileName; }

private:
    struct Candidate {
        QString clsNo;
        QString stuPicDir;
        QString stuPic;
        QString stuIdNo;
    };

    bool fail(const QString& text);
    bool tableStep(QString* message);
    bool asidePackage();
    void removeFilesOfWorkFolder();
    void skip(const QString& line) { m_skipped.append(line); }

    core::ProgramContext& m_context;
    MergeView& m_view;
    QString m_packagePath;
    QString m_aside; // the package moved out of the work folder before it is emptied
    bool m_overwrite = false;
    platform::archive::ExtractLimits m_limits;
    QString mPackageFileName;
    int mImportedCount = 0;
    QStringList m_skipped;
    // The package's candidates taken over, and their photo rows (stu_no, photo_name).
    QHash<QString, Candidate> m_candidates;
    QList<QPair<QString, QString>> m_photos;
};

} // namespace exchange
