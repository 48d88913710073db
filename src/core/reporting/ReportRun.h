#pragma once

#include "core/reporting/XmlTransport.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace core {

namespace db {
class Database;
struct Rows;
} // namespace db

// What a reporting run (registration upload, online reporting) shows while it
// runs. The windows show the progress window and critical boxes; tests record.
class ReportRunView {
public:
    virtual ~ReportRunView() = default;

    // The progress window with its caption and a bar of `steps` steps at 0.
    virtual void showProgress(const QString& caption, int steps) = 0;
    // The prompt line; lets the window system paint.
    virtual void setPrompt(const QString& prompt) = 0;
    // One more step done on the bar.
    virtual void step() = 0;
    virtual void closeProgress() = 0;
    // One message was not accepted: the operator reads the text and the run
    // goes on.
    virtual void messageFailed(const QString& text) = 0;
};

// How a reporting run ended, and the closing message the window shows.
struct ReportRunEnd {
    enum class Kind {
        Completed, // "数据上传完成"
        Nothing,   // nothing to report: text is the information shown
        Failed,    // a step failed, or a message found no server: text is the reason
    };

    Kind kind = Kind::Completed;
    QString text;

    static ReportRunEnd completed() { return {Kind::Completed, {}}; }
    static ReportRunEnd nothing(const QString& text) { return {Kind::Nothing, text}; }
    static ReportRunEnd failed(const QString& reason) { return {Kind::Failed, reason}; }

    QString message() const
    {
        switch (kind) {
        case Kind::Completed:
            return QStringLiteral("数据上传完成");
        case Kind::Nothing:
            return text;
        case Kind::Failed:
            break;
        }
        return QStringLiteral("数据上传出错，错误：") + text;
    }
};

// The title of every box of a reporting run.
inline const QString ReportRunTitle = QStringLiteral("数据上报");

// The posts of one reporting run to the server address the operator gave.
// Remembers the first message that found no server: such a run ends with an
// error message rather than "数据上传完成".
class ReportPoster {
public:
    ReportPoster(QString base, std::chrono::milliseconds timeout)
        : m_base(std::move(base))
        , m_timeout(timeout)
    {
    }

    template <class Message>
    XmlReply post(const Message& message)
    {
        return note(PostXmlRequest(Message::url(m_base), message.text(), m_timeout));
    }

    // How the run ends once every message was sent.
    ReportRunEnd end() const
    {
        return m_transportFailure ? ReportRunEnd::failed(*m_transportFailure) : ReportRunEnd::completed();
    }

private:
    XmlReply note(XmlReply reply)
    {
        if (!reply.answered && !m_transportFailure)
            m_transportFailure = reply.text;
        return reply;
    }

    QString m_base;
    std::chrono::milliseconds m_timeout;
    std::optional<QString> m_transportFailure;
};

// What a kind of run shows: the information when there is nothing to report,
// the progress window's caption.
struct ReportRunTexts {
    QString nothing;
    QString caption;
};

// Reports one row of the run's query; false ends the run with *error.
using ReportRow = std::function<bool(qsizetype row, QString* error)>;

// The frame every reporting run shares, over the rows of its query on db
// (nullopt when the query failed): a failed query ends the run with the
// database's error, no rows with nothing to report; otherwise the progress
// window shows one step per row while reportRow reports the rows in order,
// and the run ends with the first failure or as the poster ends it.
ReportRunEnd runReport(ReportRunView& view, ReportPoster& poster, const db::Database& db,
                       const std::optional<db::Rows>& rows, const ReportRunTexts& texts, const ReportRow& reportRow);

} // namespace core
