/*
 * Runs the desk's candidate steps against the store and reports each outcome through the view. The
 * computer number and enabled sessions are read first, and the session list kept in m_sessions
 * then scopes the candidate list, the start mark, the lookup by ending and the photo count. Each
 * database failure shows the store's last error as a critical box and ends the step.
 */
#include "desk/DeskCandidates.h"

#include <QDateTime>

namespace desk {

namespace {

const QString kNoCandidates = QStringLiteral("本场次没有任何考生,无法拍照！");

} // namespace

DeskCandidates::DeskCandidates(DeskStore& store, CandidateView& view)
    : m_store(store)
    , m_view(view)
{
}

void DeskCandidates::tellDatabaseFailure()
{
    m_view.tell(m_store.lastError(), BoxIcon::Critical);
}

bool DeskCandidates::readComputerNo()
{
    // Each Site outcome other than Ready is told with its own box and returns false; the return
    // after the switch covers values outside the enum.
    switch (m_store.computerNo(&m_computerNo)) {
    case DeskStore::Site::Ready:
        return true;
    case DeskStore::Site::NoSiteRecord:
        m_view.tell(QStringLiteral("没有设置考点信息，无法拍照，请先设置！"), BoxIcon::Critical);
        return false;
    case DeskStore::Site::NoComputerNo:
        m_view.tell(QStringLiteral("没有设置此机的摄像机号！无法拍照！请在考点信息中设置！"), BoxIcon::Warning);
        return false;
    case DeskStore::Site::Failed:
        // Without the computer number no photo could be named.
        tellDatabaseFailure();
        return false;
    }
    return false;
}

bool DeskCandidates::readEnabledSessions()
{
    // Cleared first, so after a failure or an empty result every later query runs with no
    // sessions.
    m_sessions.clear();
    const auto sessions = m_store.enabledSessions();
    if (!sessions) {
        tellDatabaseFailure();
        return false;
    }
    if (sessions->isEmpty()) {
        // The old lists stay on show, but nothing matches any more.
        m_view.tell(QStringLiteral("请首先开启要拍照的场次！"), BoxIcon::Warning);
        return false;
    }
    m_sessions = *sessions;
    // Shown comma-joined: sessions 01 and 02 appear as "01,02".
    m_view.showSessions(m_sessions.join(u','));
    return true;
}

bool DeskCandidates::listCandidates()
{
    const auto candidates = m_store.candidatesOf(m_sessions);
    if (!candidates) {
        tellDatabaseFailure();
        return false;
    }
    // With no candidates both grab and save are disabled; with some only save is, as grab waits
    // for a chosen candidate in showStudentInfo.
    if (candidates->isEmpty()) {
        m_view.tell(kNoCandidates, BoxIcon::None);
        m_view.setGrabEnabled(false);
        m_view.setSaveEnabled(false);
        return false;
    }
    m_view.listCandidates(*candidates);
    m_view.setSaveEnabled(false);
    return true;
}

bool DeskCandidates::startSessions()
{
    // The start time is the current local time; a failure here leaves the crop size unread.
    if (!m_store.markSessionsStarted(m_sessions, QDateTime::currentDateTime())) {
        tellDatabaseFailure();
        return false;
    }
    std::optional<QSizeF> cropSize;
    if (!m_store.cropSize(&cropSize)) {
        tellDatabaseFailure();
        return false;
    }
    // Taken out by value: reading through the optional makes GCC's -O3 see
    // a dangling pointer that is not there (-Wdangling-pointer).
    if (const QSizeF size = cropSize.value_or(QSizeF()); cropSize)
        m_view.setCropSize(float(size.width()), float(size.height()));
    return true;
}

void DeskCandidates::showStudentInfo()
{
    std::optional<CandidateRow> row;
    if (!m_store.student(m_view.selectedStuNo(), &row)) {
        tellDatabaseFailure();
        return;
    }
    // A selection with no row clears the line and disables grabbing; m_clsNo keeps its last value.
    if (!row) {
        m_view.showCandidateLine(QString());
        m_view.setGrabEnabled(false);
        return;
    }
    m_view.showCandidateLine(candidateLine(*row));
    m_clsNo = row->clsNo;
    m_view.setGrabEnabled(true);
}

void DeskCandidates::findByEnding(const QString& typed)
{
    std::optional<CandidateRow> row;
    if (!m_store.findByEnding(m_sessions, typed, &row)) {
        tellDatabaseFailure();
        return;
    }
    if (!row) {
        m_view.tellTitled(QStringLiteral("入场摄像"), QStringLiteral("找不到此序号对应的考生！"), BoxIcon::Critical);
        m_view.clearLookup();
        m_view.setGrabEnabled(false);
        return;
    }
    m_view.showCandidateLine(candidateLine(*row));
    m_clsNo = row->clsNo;
    m_view.chooseCandidate(row->stuNo);
}

void DeskCandidates::showPhotoCount()
{
    const auto count = m_store.photoCount(m_sessions);
    if (!count) {
        tellDatabaseFailure();
        return;
    }
    // 12 photographed of 30 shows "已拍照人数：12   总人数：30".
    m_view.showPhotoCountText(QStringLiteral("已拍照人数：") + QString::number(count->photographed)
                              + QStringLiteral("   总人数：") + QString::number(count->total));
}

} // namespace desk
