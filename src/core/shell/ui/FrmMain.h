#pragma once

#include "core/shell/OperatorLogin.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QTimer;

namespace Ui {
class FrmMain;
}

namespace core {

struct AppContext;
struct MainWindowItem;

// The home screen after login: menus and toolbar that open every window,
// the date and the operator in the status bar, and the live head counts.
class FrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit FrmMain(AppContext& context, QWidget* parent = nullptr);
    ~FrmMain() override;

    // Written by the login.
    void setOperatorName(const QString& userName);
    void applyRights(const OperatorRights& rights);

public slots:
    // The date into the status bar.
    void Timer1_Timer();
    // The head counts; a failed read keeps the last figures.
    void Timer2_Timer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpToolbarIcons();
    void setUpStatusBar();
    void connectItems();
    void updateItems();
    void trigger(const MainWindowItem& entry);
    void entrancePhotographing();
    void openResultSearch(int queryType);
    void keepFrameAtRightEdge();

    AppContext& m_context;
    std::unique_ptr<Ui::FrmMain> ui;
    QLabel* m_welcomePanel = nullptr;
    QLabel* m_datePanel = nullptr;
    QLabel* m_operatorPanel = nullptr;
    QTimer* m_dateTimer = nullptr;
    QTimer* m_countTimer = nullptr;
    OperatorRights m_rights;
};

} // namespace core
