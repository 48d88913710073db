#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class Frmrecord;
}

namespace core {
struct AppContext;
}

namespace verification {

// The verdict history of one candidate: the rows of rsComrdjl. Closing the
// window closes the recordset.
class Frmrecord : public QDialog {
    Q_OBJECT
public:
    explicit Frmrecord(core::AppContext& context, QWidget* parent = nullptr);
    ~Frmrecord() override;

    // Runs the history of the candidate afresh and shows the window modally.
    // False, with the database's description, when the history cannot be read.
    static bool showHistory(core::AppContext& context, const QString& stuNo, QString* error);

    void done(int result) override;

private:
    core::AppContext& m_context;
    std::unique_ptr<Ui::Frmrecord> ui;
};

} // namespace verification
