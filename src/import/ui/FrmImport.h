#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace core {
struct AppContext;
} // namespace core

namespace Ui {
class FrmImport;
}

namespace importer {

struct ImportEntries;
class ImportFormView;

// The import form: brings the site's candidate list, its sessions and the
// registration photos into the main database. The run itself is ImportRun;
// the form holds the entries, the log and the progress window.
class FrmImport : public QWidget {
    Q_OBJECT
public:
    explicit FrmImport(core::AppContext& context, QWidget* parent = nullptr);
    ~FrmImport() override;

    bool running() const { return m_running; }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void chkDb_Click();
    void chkPic_Click();
    void cmdBrow1_Click();
    void cmdBrow2_Click();
    void cmdClose_Click();
    void cmdLoad_Click();
    void cmdUploadData_Click();

private:
    void Form_Load();
    ImportEntries entries() const;
    void setControlsEnabled(bool enabled);
    // Runs an import or the upload with the controls off.
    void runAlone(const std::function<void()>& run);

    core::AppContext& m_context;
    std::unique_ptr<Ui::FrmImport> ui;
    std::unique_ptr<ImportFormView> m_view;
    QString m_dialogFileName;
    bool m_running = false;
};

} // namespace importer
