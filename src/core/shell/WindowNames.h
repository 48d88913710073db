#pragma once

#include <QString>

namespace core {

// The name of every window of the system, as the window registry, the main
// window's items and the windows themselves know it. Each subsystem's ui
// folder registers its windows under these names in one function
// (registerShellWindows, registerSiteWindows, registerDeskWindows,
// registerImportWindows, registerVerificationWindows,
// registerExchangeWindows).
namespace WindowName {
// The shell.
inline const QString Login = QStringLiteral("frmLogin");
inline const QString Main = QStringLiteral("frmMain");
inline const QString About = QStringLiteral("Frmabout");
// Exam site, sessions and operators.
inline const QString ExamSite = QStringLiteral("frmUnitInfo2");
inline const QString Sessions = QStringLiteral("Frmclass");
inline const QString Operators = QStringLiteral("frmManager");
inline const QString ChangePassword = QStringLiteral("Fchangepass");
// The photographing desk and the windows it opens.
inline const QString Desk = QStringLiteral("frmPhoto");
inline const QString PhotoSize = QStringLiteral("FrmSize");
inline const QString PhotoViewer = QStringLiteral("frmCandicam");
// Import.
inline const QString Import = QStringLiteral("frmImport");
inline const QString PhotoImport = QStringLiteral("Frmimportpic");
// Maintenance.
inline const QString Clear = QStringLiteral("frmClear");
inline const QString Pack = QStringLiteral("frmPack");
// Verification, queries and reports.
inline const QString AutoCompare = QStringLiteral("frmAutoPicComp");
inline const QString CheckSession = QStringLiteral("Frmselcognclass");
inline const QString VerificationScreen = QStringLiteral("FrmfiguresCogn");
inline const QString Finder = QStringLiteral("frmfind");
inline const QString VerdictHistory = QStringLiteral("Frmrecord");
inline const QString ResultSearch = QStringLiteral("Frmresultsearch");
inline const QString CandidateViewer = QStringLiteral("FrmfiguresCogn2");
inline const QString Statistics = QStringLiteral("Frmstat");
inline const QString Audit = QStringLiteral("frmQryAuditing");
// Exchange.
inline const QString UploadOnline = QStringLiteral("frmUploadOnline");
inline const QString Output = QStringLiteral("frmOutput");
inline const QString Merge = QStringLiteral("Frmsjhb");
} // namespace WindowName

} // namespace core
