#pragma once

#include <QString>

namespace core {

// The long runs of the program (export, merge, cleanup, compaction, online
// report, registration upload) exclude one another: while one is under way
// none of the others starts. A run takes the guard before it changes
// anything and keeps it until it ends; the guard is released when the object
// goes out of scope.
//
//     core::LongRun run(QStringLiteral("export"));
//     if (!run.taken()) { MessageBox::information(..., LongRun::refusalText()); return; }
//
// The busy dialog that such a run shows is application-modal (core/shell/ui
// BusyDialog), so the operator cannot reach another window meanwhile; the
// guard also holds against runs started without the operator.
class LongRun {
public:
    explicit LongRun(const QString& name);
    ~LongRun();
    LongRun(const LongRun&) = delete;
    LongRun& operator=(const LongRun&) = delete;

    // False when another run held the guard already.
    bool taken() const { return m_taken; }

    // Whether a run is under way, and its name (empty when none).
    static bool underWay();
    static QString current();

    // The text shown to an operator whose run was refused.
    static QString refusalText();

private:
    bool m_taken = false;
};

} // namespace core
