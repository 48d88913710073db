/*
 * Declares the compaction window, which keeps only the application context and its generated form;
 * cmdBegin_Click does all its work, and no state outlives a click.
 */
#pragma once

#include <QWidget>
#include <memory>

namespace core {
struct AppContext;
}

namespace Ui {
class frmPack;
}

namespace exchange {

// The compaction window (DatabaseCompaction does the work).
class frmPack : public QWidget {
    Q_OBJECT
public:
    explicit frmPack(core::AppContext& context, QWidget* parent = nullptr);
    ~frmPack() override;

private slots:
    void cmdBegin_Click();

private:
    core::AppContext& m_context;
    std::unique_ptr<Ui::frmPack> ui;
};

} // namespace exchange
