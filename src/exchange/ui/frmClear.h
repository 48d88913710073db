#pragma once

#include <QWidget>
#include <memory>

namespace core {
struct AppContext;
}

namespace Ui {
class frmClear;
}

namespace exchange {

// The cleanup window: removes the ticked sessions from this computer after
// one confirmation (SessionCleanup does the work).
class frmClear : public QWidget {
    Q_OBJECT
public:
    explicit frmClear(core::AppContext& context, QWidget* parent = nullptr);
    ~frmClear() override;

private slots:
    void Check1_Click();
    void cmdBegin_Click();

private:
    void Form_Load();
    QStringList tickedSessions() const;

    core::AppContext& m_context;
    std::unique_ptr<Ui::frmClear> ui;
};

} // namespace exchange
