#pragma once

#include "core/shell/ui/WindowRegistry.h"

#include <QDialog>
#include <memory>

namespace Ui {
class frmCandicam;
}

namespace core {
struct AppContext;
}

namespace desk {

// The photo viewer (frmCandicam): one stored on-site photo at its own pixel
// size with the crop rectangle where it was saved, the candidate's exam
// number and name and the photo time. It only reads.
//
// Opened by the desk through the window registry with the arguments
// "gStuNo" (the chosen candidate), "gPhotoTime" (the list text) and
// "photo_id" (the photo the list entry stands for); it loads when shown.
class frmCandicam : public QDialog, public core::WindowArguments {
    Q_OBJECT
public:
    static const QString StuNoArgument;
    static const QString PhotoTimeArgument;
    static const QString PhotoIdArgument;

    explicit frmCandicam(core::AppContext& context, QWidget* parent = nullptr);
    ~frmCandicam() override;

    void setWindowArguments(const QVariantMap& arguments) override;
    void setVisible(bool visible) override;

private:
    void Form_Load();

    core::AppContext& m_context;
    std::unique_ptr<Ui::frmCandicam> ui;
    QString m_stuNo;
    QString m_photoTime;
    qint64 m_photoId = 0;
    bool m_loaded = false;
};

} // namespace desk
