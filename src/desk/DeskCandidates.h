#pragma once

#include "desk/DeskBoxes.h"
#include "desk/DeskStore.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

namespace desk {

// What the candidate state of the desk shows and reads on the desk form
// (FrmPhoto implements it; tests script it).
class CandidateView : public virtual DeskBoxes {
public:
    // The enabled sessions as the desk shows them (txtClsNo).
    virtual void showSessions(const QString& text) = 0;
    // Replaces the candidate list (exam numbers) and empties the choice.
    virtual void listCandidates(const QStringList& stuNos) = 0;
    // The exam number of the choice (the text of cboStuNo).
    virtual QString selectedStuNo() const = 0;
    // Chooses stuNo in the candidate list as a click there does; false when
    // the list does not hold it.
    virtual bool chooseCandidate(const QString& stuNo) = 0;
    virtual void showCandidateLine(const QString& line) = 0;
    // What the typed end digits showed goes: the frame box, the photo list,
    // the candidate line and the digits themselves.
    virtual void clearLookup() = 0;
    virtual void setGrabEnabled(bool enabled) = 0;
    virtual void setSaveEnabled(bool enabled) = 0;
    virtual void setCropSize(float width, float height) = 0;
    virtual void showPhotoCountText(const QString& text) = 0;
};

// The candidate state of the photographing desk: the enabled sessions it
// works on (gSelClass), this computer's number and the chosen candidate's
// session (gClsNo), with the lookups that change them. Each step says its
// own failures on the view; a failed statement is told with the database's
// description in a critical box and never read as "no row".
class DeskCandidates {
public:
    DeskCandidates(DeskStore& store, CandidateView& view);

    const QStringList& sessions() const { return m_sessions; }
    void setSessions(const QStringList& sessions) { m_sessions = sessions; }
    const QString& clsNo() const { return m_clsNo; }
    const QString& computerNo() const { return m_computerNo; }

    // The exam-site record's computer number; false (told) when the desk
    // cannot photograph without one.
    bool readComputerNo();
    // The activation's sessions: false (told) when none is enabled or the
    // sessions could not be read; the sessions are empty then, so that
    // every lookup restricted to them finds nothing.
    bool readEnabledSessions();
    // Lists the candidates of the sessions; false when there are none (told;
    // grab and save disabled) or the list could not be read (told).
    bool listCandidates();
    // Marks the sessions started and applies the stored crop size; false
    // (told) when a statement failed.
    bool startSessions();

    // The choice's candidate line; the choice's session when it is found.
    void showStudentInfo();
    // Chooses the first candidate of the sessions whose exam number ends
    // with the typed text, or says there is none.
    void findByEnding(const QString& typed);
    void showPhotoCount();

    // Tells the failure of the last statement.
    void tellDatabaseFailure();

private:
    DeskStore& m_store;
    CandidateView& m_view;
    QStringList m_sessions;
    QString m_clsNo;
    QString m_computerNo;
};

} // namespace desk
