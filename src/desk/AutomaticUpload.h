#pragma once

#include "core/context/ProgramContext.h"
#include "core/reporting/XmlPoster.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace desk {

// The desk's automatic upload: one candidate after the other, its ID-card
// photo and then each of its on-site photos, one message per tick, posted
// asynchronously; the answer is judged at a later tick. The outcome of a
// candidate goes into its `uploaded` flag: '1' when every message was
// accepted, '2' when one was refused.
//
// One instance lives for the whole run (the desk window comes and goes); the
// desk replaces only the poster at its load and each activation. Everything
// runs on the user-interface thread; tick() never blocks on the network.
class AutomaticUpload {
public:
    using PosterFactory = std::function<std::unique_ptr<core::XmlPoster>()>;

    // Without a factory the posts go through libcurl with the transport
    // time-out of the settings.
    explicit AutomaticUpload(core::ProgramContext& context, PosterFactory makePoster = {});
    ~AutomaticUpload();

    AutomaticUpload(const AutomaticUpload&) = delete;
    AutomaticUpload& operator=(const AutomaticUpload&) = delete;

    enum class SwitchOn {
        Allowed,
        RegistrationPending, // some candidate's registration record is not on the server yet
        Failed,              // the database could not tell: *error
    };
    // May the upload run? Only once the server holds every registration
    // record (a candidate without a value in upBMUpload does not count).
    SwitchOn switchOnTest(QString* error);

    // At the desk's load and each activation: a new poster (a request under
    // way is dropped) and the server address, current exam and exam area.
    // False with *error when the database failed; the poster is new anyway.
    bool prepare(QString* error);
    // The desk closes: a request under way is dropped.
    void releasePoster();

    enum class TickResult {
        Going,
        // No server answer, or an answer other than status 200: the upload
        // must be switched off; the candidate keeps '0'.
        ConnectionLost,
        // The database or the installation failed (*error): switched off too.
        Failed,
    };
    // One step: judges a completed answer and sends the next message, or
    // picks the next candidate. Nothing happens while a request is under way.
    TickResult tick(QString* error);

    // "成功：n,失败：m".
    QString countsText() const;
    int okCount() const { return m_okCount; }
    int failCount() const { return m_failCount; }
    // One line per refused candidate, each ended by CR LF.
    const QString& log() const { return m_log; }

    // The state as a tick sees it.
    const QString& stuNo() const { return m_stuNo; }
    bool photoPhase() const { return m_photoPhase; }
    const QString& serverUrl() const { return m_serverUrl; }
    const QString& exmNo() const { return m_exmNo; }
    const QString& areaNo() const { return m_areaNo; }

    static const QString CardPicFailed; // "身份证照片上报出错。"
    static const QString PhotoFailed;   // "摄像照片上报出错。"

private:
    void reset();
    bool pickNext(QString* error);
    bool sendNext(QString* error);
    bool sendCardPic(QString* error);
    bool sendQueuedPhoto(QString* error);
    bool post(const QString& url, const QString& xml, QString* error);
    bool refuse(QString* error);
    bool setUploaded(const QString& flag, QString* error);
    bool databaseFailure(QString* error);

    core::ProgramContext& m_context;
    PosterFactory m_makePoster;
    std::unique_ptr<core::XmlPoster> m_poster;

    QString m_serverUrl;
    QString m_exmNo;
    QString m_areaNo;
    QString m_stuNo;
    QStringList m_queue;
    bool m_photoPhase = false;
    bool m_busy = false;
    int m_okCount = 0;
    int m_failCount = 0;
    QString m_log;
};

} // namespace desk
