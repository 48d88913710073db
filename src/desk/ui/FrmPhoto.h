#pragma once

#include "core/photos/CropRectangle.h"
#include "core/shell/ui/WindowRegistry.h"
#include "desk/CardLookup.h"
#include "desk/DeskCandidates.h"
#include "desk/DeskStore.h"
#include "desk/PhotoSaveFlow.h"
#include "desk/UploadFlow.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace core {
struct AppContext;
}

namespace platform::capture {
class CaptureSource;
}

namespace Ui {
class FrmPhoto;
}

class QLabel;

namespace desk {

class CaptureWindow;
class CardControlView;

// The photographing desk (frmPhoto): the enabled sessions' candidates, the
// choice of one by list, typed exam number or typed end digits, the
// candidate's photos, the live camera picture, the still grab and the crop
// rectangle. The save itself is done by whoever handles saveRequested().
// What the desk decides lives in its plain classes (DeskCandidates,
// CardLookup, PhotoSaveFlow, UploadFlow); the form draws and wires the
// controls, and is their view.
//
// Opened by name through the window registry with the argument "sessions"
// (QStringList of the enabled sessions). Showing it runs the load and the
// first activation; when the exam-site record or the computer number is
// missing the desk closes again without being shown.
class FrmPhoto : public QDialog,
                 public core::WindowArguments,
                 public PhotoSaveView,
                 private CandidateView,
                 private CardLookupView,
                 private UploadView {
    Q_OBJECT
public:
    // The registry's name of the desk's argument.
    static const QString SessionsArgument;
    // The deployment setting that chooses the camera: "v4l2:/dev/videoN",
    // "pattern", "file:/path/picture.jpg" or "none"; unset: the first
    // video device.
    static const QString CameraSourceSetting;
    // The deployment settings of the ID-card reader (CardLookup).
    static const QString& ReaderSerialPortsSetting;
    static const QString& ReaderUsbDeviceSetting;

    // The automatic upload lives as long as the program runs and is shared by
    // every desk opened in it; without one the desk keeps its own.
    explicit FrmPhoto(core::AppContext& context, QWidget* parent = nullptr,
                      std::shared_ptr<AutomaticUpload> upload = {});
    ~FrmPhoto() override;

    void setWindowArguments(const QVariantMap& arguments) override;
    void setEnabledSessions(const QStringList& sessions);

    // The load and the first activation, once; false when the desk must not
    // be shown (its message was given).
    bool openDesk();
    int exec() override;
    void setVisible(bool visible) override;

    // Public state other windows read: the enabled sessions, the chosen
    // candidate's session and this computer's number (DeskCandidates).
    const QStringList& enabledSessions() const { return m_candidates.sessions(); }
    QString gClsNo() const override { return m_candidates.clsNo(); }
    QString computerNo() const override { return m_candidates.computerNo(); }

    // --- What the photo save works with (PhotoSaveView) ---
    // The exam number of the chosen candidate (the text of cboStuNo).
    QString selectedStuNo() const override;
    // The picture of the frame box: the grabbed still (320 x 240, exactly
    // what the preview showed), or null when there is none.
    QImage still() const override;
    // The crop rectangle in twips, relative to the frame box; its left and
    // top are the clip position that is stored with a photo.
    const core::CropRectangle& cropRectangle() const { return m_crop; }
    QPointF clipPosition() const override;
    // Hides the crop rectangle (the save hides it until the next grab).
    void hideCropRectangle() override;
    // The photo size settings apply a new size at once (twips).
    void setCropSize(float width, float height) override;
    // The waiting state after a save, stored or not: live picture, no
    // candidate, the candidate's photos emptied, focus on Txtwsno.
    void returnToWaiting() override;
    void tell(const QString& text, BoxIcon icon) override;
    void tellTitled(const QString& title, const QString& text, BoxIcon icon) override;

    // --- Desk routines ---
    void ShowStudentInfo();
    void ShowStudentPhotos() override;
    void ShowPhotoCount() override;
    void CenterPhotoBoxes();
    void FindStudentBySerial();
    // Chooses the first list item equal to stuNo as a choice from the list
    // does; false when the list has no such item.
    bool chooseCandidate(const QString& stuNo) override;
    // Runs when one of the desk's own modal windows has closed.
    void Form_Activate();
    // The ID-card poll: one step a tick of Timer1 while CardEnable is ticked.
    void Timer1_Timer();
    // Chooses the candidate of the enabled sessions whose ID number is the
    // one in txtStuIdNo.
    void FindStudentByIdCard();
    // The automatic upload: one step a tick of Timer2 while checkUpDate is
    // ticked.
    void UploadTick();
    AutomaticUpload& automaticUpload() const { return *m_upload; }
    // The ID-card reader control; null when it could not be created.
    CardReaderHost* cardReader() const { return m_cardLookup.reader(); }

    platform::capture::CaptureSource* captureSource() const { return m_source.get(); }
    CaptureWindow* captureWindow() const { return m_captureWindow; }

signals:
    // Cmdsave was clicked, or Enter was pressed on the still while the save
    // is possible.
    void saveRequested();

protected:
    virtual void Cmdsave_Click();
    // Opens one of the desk's own modal windows by name; the activation runs
    // again when it closes. False when no such window is registered.
    virtual bool openOwnModalWindow(const QString& name, const QVariantMap& arguments = {});

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // CandidateView
    void showSessions(const QString& text) override;
    void listCandidates(const QStringList& stuNos) override;
    void showCandidateLine(const QString& line) override;
    void clearLookup() override;
    void setGrabEnabled(bool enabled) override;
    void setSaveEnabled(bool enabled) override;
    void showPhotoCountText(const QString& text) override;
    // CardLookupView
    bool stillPending() const override;
    bool ownWindowOpen() const override;
    QString cardNumber() const override;
    void setCardNumber(const QString& number) override;
    void stopCardPoll() override;
    void openSessionsWindow() override;
    void redrawCard() override;
    // UploadView
    bool uploadTicked() const override;
    void startUploadTimer() override;
    void stopUpload() override;
    void showUploadCounts(const QString& text) override;

    bool Form_Load();
    void finishLoadSteps();
    void StartCameraPreview();
    void setCaptureRectangle();
    void centrePreviewBox();
    void applyGeometry();
    void applyCropRectangle();
    void FitSourcePicture(const QString& path);

    void cboStuNo_Click();
    void cboStuNo_Enter();
    void CardEnable_Click(bool ticked);
    void checkUpDate_Click(bool ticked);
    void Label6_Click();
    void createCardView();
    void cmdPhoto_Click();
    void cmdCancel_Click();
    void cmdSize_Click();
    void lstPhotos_DblClick();
    void imgPhoto_KeyDown(core::CropRectangle::Key key);
    void imgPhoto_MouseDown(int button, float x, float y);
    void imgPhoto_MouseMove(int buttons, float x, float y);
    void imgPhoto_MouseUp();

    core::AppContext& m_context;
    std::unique_ptr<Ui::FrmPhoto> ui;
    DeskStore m_store;
    DeskCandidates m_candidates;
    CardLookup m_cardLookup;
    QLabel* m_countPanel = nullptr;
    QTimer* m_cardPollTimer = nullptr;
    QTimer* m_uploadTimer = nullptr;

    bool m_opened = false;
    bool m_cameraStarted = false;
    std::unique_ptr<platform::capture::CaptureSource> m_source;
    CaptureWindow* m_captureWindow = nullptr;
    QRect m_captureRect;

    // Boxes whose geometry the desk fixes in twips.
    QRectF m_picimg;
    QRectF m_picavi;
    QRectF m_imgPhoto;
    QRectF m_imgSourcePic;
    QSizeF m_fitBox;
    core::CropRectangle m_crop;

    QPointer<QWidget> m_ownModal;

    CardControlView* m_cardView = nullptr;

    std::shared_ptr<AutomaticUpload> m_upload;
    UploadFlow m_uploadFlow;
};

} // namespace desk
