#pragma once

#include "desk/AutomaticUpload.h"
#include "desk/DeskBoxes.h"

namespace desk {

// What the automatic upload shows and switches on the desk form (FrmPhoto
// implements it; tests script it).
class UploadView : public virtual DeskBoxes {
public:
    // The switch of the upload (checkUpDate) is ticked.
    virtual bool uploadTicked() const = 0;
    virtual void startUploadTimer() = 0;
    // Stops the timer and unticks the switch.
    virtual void stopUpload() = 0;
    // The running counts (Label6).
    virtual void showUploadCounts(const QString& text) = 0;
};

// The automatic upload as the desk runs it: switching it on, its ticks and
// its log, with the boxes each outcome calls for. The upload's state lives
// in AutomaticUpload, which outlives the desk.
class UploadFlow {
public:
    UploadFlow(AutomaticUpload& upload, UploadView& view);

    // At the desk's load and activations: the upload is made ready (a
    // failure is told) and goes on when its switch is ticked.
    void prepare();
    // Starts the ticks when the switch-on test passes; unticks the switch
    // otherwise, saying why (the missing registration records only when
    // sayWhy).
    void switchOn(bool sayWhy);
    // One tick: the counts as they stood, then a step of the upload; a lost
    // connection or a failure switches it off and is told.
    void tick();
    // The log of refused candidates, when there is one.
    void showLog();

private:
    AutomaticUpload& m_upload;
    UploadView& m_view;
};

} // namespace desk
