#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace core {
struct AppContext;
} // namespace core

namespace Ui {
class Frmimportpic;
}

namespace importer {

class ImportFormView;

// The photo lookup import: the folder of the photo files (Text1, filled by
// the folder picker) and the lookup database (Text2). Command1 runs
// PhotoLookupImport; one run at a time, and the window does not close
// while it runs.
class Frmimportpic : public QWidget {
    Q_OBJECT
public:
    explicit Frmimportpic(core::AppContext& context, QWidget* parent = nullptr);
    ~Frmimportpic() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

private:
    void setControlsEnabled(bool enabled);

    core::AppContext& m_context;
    std::unique_ptr<Ui::Frmimportpic> ui;
    std::unique_ptr<ImportFormView> m_view;
    QString m_dialogFileName;
    bool m_running = false;
};

} // namespace importer
