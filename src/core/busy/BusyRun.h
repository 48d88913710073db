#pragma once

#include <QString>

namespace core {

// The one long run of the process (export, merge, cleanup, compaction,
// online report, registration upload): while one holds the claim, none of
// the others can start. A run claims it before its busy window shows and
// gives it up when the object goes.
class BusyRun {
public:
    // Claims the run for what (a caption such as "数据清理") when no run
    // holds it.
    explicit BusyRun(const QString& what);
    ~BusyRun();
    BusyRun(const BusyRun&) = delete;
    BusyRun& operator=(const BusyRun&) = delete;

    bool claimed() const { return m_claimed; }

    static bool running();
    // The caption of the run that holds the claim; empty when none does.
    static QString current();
    // What an operator is told when a run cannot start:
    // "正在进行" + current() + "，请等待其结束后再试。"
    static QString refusalText();

private:
    bool m_claimed = false;
};

} // namespace core
