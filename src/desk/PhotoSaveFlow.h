#pragma once

#include "desk/DeskBoxes.h"
#include "desk/PhotoSave.h"

#include <QImage>
#include <QPointF>
#include <QString>

namespace desk {

// What the photo save reads and changes on the desk form (FrmPhoto
// implements it; tests script it).
class PhotoSaveView : public virtual DeskBoxes {
public:
    // The grabbed still; null when there is none.
    virtual QImage still() const = 0;
    virtual void hideCropRectangle() = 0;
    // The chosen candidate's exam number and session, this computer's number
    // and the crop rectangle's top-left corner (twips), as the photo is
    // stored with them.
    virtual QString selectedStuNo() const = 0;
    virtual QString gClsNo() const = 0;
    virtual QString computerNo() const = 0;
    virtual QPointF clipPosition() const = 0;
    // The candidate's photos and the photographed count read again.
    virtual void ShowStudentPhotos() = 0;
    virtual void ShowPhotoCount() = 0;
    // The waiting state: live picture, no candidate, focus on the end digits.
    virtual void returnToWaiting() = 0;
};

// The save as the desk runs it (Cmdsave, or Enter on the still): the photo
// save of the grabbed still, its messages, and the desk back in its waiting
// state whatever the outcome.
class PhotoSaveFlow {
public:
    PhotoSaveFlow(core::ProgramContext& context, PhotoSaveServices services, PhotoSaveView& view);

    // Does nothing without a still.
    void save();

private:
    PhotoSave m_save;
    PhotoSaveView& m_view;
};

} // namespace desk
