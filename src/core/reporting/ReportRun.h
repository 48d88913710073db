#pragma once

#include <QString>

namespace core {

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

} // namespace core
