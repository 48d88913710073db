#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;

namespace Ui {
class Frmstart;
class FrmProgressBar;
class FrmProgressBar1;
class Frmabout;
} // namespace Ui

namespace core {

// The wait window shown while the program connects to its database.
class Frmstart : public QWidget {
    Q_OBJECT
public:
    explicit Frmstart(QWidget* parent = nullptr);
    ~Frmstart() override;
    void setText(const QString& text);

private:
    std::unique_ptr<Ui::Frmstart> ui;
};

// Busy window with one prompt line; long operations show it while they run.
class FrmProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit FrmProgressBar(QWidget* parent = nullptr);
    ~FrmProgressBar() override;

    void SetProgressTitle(const QString& text);
    void SetProgressCaption(const QString& text);
    QLabel* lblPrompt() const;

private:
    std::unique_ptr<Ui::FrmProgressBar> ui;
};

// Progress window with a prompt line and a bar; its users set the bar's
// maximum and value and the prompt directly.
class FrmProgressBar1 : public QWidget {
    Q_OBJECT
public:
    explicit FrmProgressBar1(QWidget* parent = nullptr);
    ~FrmProgressBar1() override;

    void SetProgressValue(double value);
    void SetProgressTitle(const QString& text);
    void SetProgressCaption(const QString& text);
    int GetProgressValue() const;

    QLabel* lblPrompt() const;
    QProgressBar* ProgressBar1() const;

private:
    std::unique_ptr<Ui::FrmProgressBar1> ui;
};

// The about box.
class Frmabout : public QDialog {
    Q_OBJECT
public:
    explicit Frmabout(QWidget* parent = nullptr);
    ~Frmabout() override;

private:
    std::unique_ptr<Ui::Frmabout> ui;
};

// Lets the window system paint what was just shown.
void processPendingEvents();

// Shows the window and returns once the window system has put it on the
// screen and it is painted (at most timeoutMs later): work that blocks the
// event loop next, such as opening the database, leaves it visible.
void showPainted(QWidget& window, int timeoutMs = 2000);

} // namespace core
