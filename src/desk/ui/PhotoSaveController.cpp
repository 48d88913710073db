#include "desk/ui/PhotoSaveController.h"

#include "core/shell/MessageBox.h"
#include "desk/ui/FrmPhoto.h"

namespace desk {

using core::MessageBox;

PhotoSaveController::PhotoSaveController(FrmPhoto& desk, core::AppContext& context, PhotoSaveServices services)
    : QObject(&desk)
    , m_desk(desk)
    , m_save(context, std::move(services))
{
    connect(&desk, &FrmPhoto::saveRequested, this, &PhotoSaveController::save);
}

PhotoSaveController* PhotoSaveController::attach(FrmPhoto& desk, core::AppContext& context)
{
    return new PhotoSaveController(desk, context, PhotoSaveServices::standard(context));
}

void PhotoSaveController::save()
{
    PhotoSaveRequest request;
    request.still = m_desk.still();
    if (request.still.isNull())
        return;
    m_desk.hideCropRectangle();
    request.stuNo = m_desk.selectedStuNo();
    request.clsNo = m_desk.gClsNo();
    request.computerNo = m_desk.computerNo();
    request.clipX = m_desk.cropRectangle().left();
    request.clipY = m_desk.cropRectangle().top();

    const PhotoSaveOutcome outcome = m_save.run(request);
    const QString title = MessageBox::productTitle();
    if (!outcome.stored && !outcome.writingFailed) {
        MessageBox::show(&m_desk, title, outcome.photoMissing ? QStringLiteral("照片文件未找到") : outcome.failure,
                         MessageBox::Icon::None);
    }

    m_desk.ShowStudentPhotos();
    m_desk.ShowPhotoCount();

    const QString stuNo = m_desk.selectedStuNo();
    const QString message = outcome.stored ? QStringLiteral("考生%1拍照成功！").arg(stuNo)
                                           : QStringLiteral("考生%1拍照失败：%2").arg(stuNo, outcome.failure);
    MessageBox::show(&m_desk, title, message, MessageBox::Icon::Information);
    m_desk.returnToWaiting();
}

} // namespace desk
