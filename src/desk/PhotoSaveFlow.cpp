/*
 * Drives one photo save from the desk form. It reads the still, candidate, session, computer
 * number and clip position from the view, runs PhotoSave, then refreshes the photo list and count
 * and tells the result. A null still ends it with nothing shown. On failure the view can show two
 * boxes: a plain one with the reason, then the information box.
 */
#include "desk/PhotoSaveFlow.h"

namespace desk {

PhotoSaveFlow::PhotoSaveFlow(core::ProgramContext& context, PhotoSaveServices services, PhotoSaveView& view)
    : m_save(context, std::move(services))
    , m_view(view)
{
}

void PhotoSaveFlow::save()
{
    PhotoSaveRequest request;
    request.still = m_view.still();
    // With no still grabbed nothing happens, and even the crop rectangle stays.
    if (request.still.isNull())
        return;
    m_view.hideCropRectangle();
    request.stuNo = m_view.selectedStuNo();
    request.clsNo = m_view.gClsNo();
    request.computerNo = m_view.computerNo();
    const QPointF clip = m_view.clipPosition();
    request.clipX = float(clip.x());
    request.clipY = float(clip.y());

    const PhotoSaveOutcome outcome = m_save.run(request);
    // Writing failures skip the plain box, because the final message carries their reason; a
    // missing photo shows its own text instead of the empty failure.
    if (!outcome.stored && !outcome.writingFailed)
        m_view.tell(outcome.photoMissing ? QStringLiteral("照片文件未找到") : outcome.failure, BoxIcon::None);

    m_view.ShowStudentPhotos();
    m_view.ShowPhotoCount();

    // The exam number is read again for the final message, which is always shown before the view
    // returns to waiting.
    const QString stuNo = m_view.selectedStuNo();
    m_view.tell(outcome.stored ? QStringLiteral("考生%1拍照成功！").arg(stuNo)
                               : QStringLiteral("考生%1拍照失败：%2").arg(stuNo, outcome.failure),
                BoxIcon::Information);
    m_view.returnToWaiting();
}

} // namespace desk
