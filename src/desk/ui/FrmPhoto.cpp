/*
 * Runs the photographing desk form. It places its boxes in twips, lists candidates through
 * m_candidates, shows the camera in a CaptureWindow, and grabs the preview's frame into imgPhoto
 * as a still with a movable crop rectangle. Saving, ID-card lookup and the automatic upload are
 * handled by their own objects through the view interfaces this form implements. The desk opens
 * lazily on its first show or exec, where openDesk runs Form_Load and Form_Activate once;
 * Form_Activate runs again each time one of the desk's own modal windows is destroyed. A grab
 * locks the candidate choice until cancel or the save's return to waiting.
 */
#include "desk/ui/FrmPhoto.h"

#include "core/photos/PictureFit.h"
#include "core/photos/Twips.h"
#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "desk/AutomaticUpload.h"
#include "desk/CandidatePhotos.h"
#include "desk/ui/CaptureWindow.h"
#include "desk/ui/CardControlView.h"
#include "platform/capture/CaptureSourceFactory.h"
#include "ui_FrmPhoto.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QStatusBar>

namespace desk {

using core::MessageBox;

// Key of the window argument that carries the enabled sessions, read by setWindowArguments.
const QString FrmPhoto::SessionsArgument = QStringLiteral("sessions");
// Settings key whose value is handed to makeCaptureSource to choose the camera source.
const QString FrmPhoto::CameraSourceSetting = QStringLiteral("camera/source");
// The reader settings use CardLookup's own keys, exposed under the desk's name.
const QString& FrmPhoto::ReaderSerialPortsSetting = CardLookup::SerialPortsSetting;
const QString& FrmPhoto::ReaderUsbDeviceSetting = CardLookup::UsbDeviceSetting;

namespace {

// Designed boxes, in twips.
constexpr double kCameraAreaWidth = 5800;
constexpr double kCameraAreaHeight = 5100;
constexpr double kPreviewWidth = 4800;
constexpr double kPreviewHeight = 3600;
// The registration picture's box: FitSourcePicture resizes it to the picture, and a missing
// picture restores it to m_fitBox.
constexpr double kSourcePicLeft = 2850;
constexpr double kSourcePicTop = 750;
constexpr double kSourcePicWidth = 2625;
constexpr double kSourcePicHeight = 3600;
// The frame box is made this much narrower than the preview at a grab.
constexpr double kGrabNarrowing = 20;
// Milliseconds between preview frames, about fifteen frames a second.
constexpr int kPreviewRateMs = 66;

// Maps the platform's message icon to the message box's icon; None, or any value not listed, gives
// no icon.
MessageBox::Icon boxIcon(platform::MessageIcon icon)
{
    switch (icon) {
    case platform::MessageIcon::Information:
        return MessageBox::Icon::Information;
    case platform::MessageIcon::Warning:
        return MessageBox::Icon::Warning;
    case platform::MessageIcon::Critical:
        return MessageBox::Icon::Critical;
    case platform::MessageIcon::None:
        break;
    }
    return MessageBox::Icon::None;
}

} // namespace

// A null upload is replaced by one of the desk's own, so m_uploadFlow always has an upload to bind
// to.
FrmPhoto::FrmPhoto(core::AppContext& context, QWidget* parent, std::shared_ptr<AutomaticUpload> upload)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::FrmPhoto>())
    , m_store(*context.database)
    , m_candidates(m_store, *this)
    , m_cardLookup(context, m_store, m_candidates, *this)
    , m_picimg(0, 0, kCameraAreaWidth, kCameraAreaHeight)
    , m_picavi(0, 0, kPreviewWidth, kPreviewHeight)
    , m_imgPhoto(0, 0, kPreviewWidth, kPreviewHeight)
    , m_imgSourcePic(kSourcePicLeft, kSourcePicTop, kSourcePicWidth, kSourcePicHeight)
    , m_upload(upload ? std::move(upload) : std::make_shared<AutomaticUpload>(context))
    , m_uploadFlow(*m_upload, *this)
{
    ui->setupUi(this);
    setObjectName(core::WindowName::Desk);
    // The form keeps the size setupUi gave it, because its boxes are placed at fixed twip
    // positions.
    setFixedSize(size());

    // Invisible helpers of the form.
    for (QWidget* hidden : {static_cast<QWidget*>(ui->txtImageBoxHeight), static_cast<QWidget*>(ui->txtImageBoxWidth),
                            static_cast<QWidget*>(ui->txtStuIdNo), static_cast<QWidget*>(ui->Picture1),
                            static_cast<QWidget*>(ui->lblInfoEmpty), static_cast<QWidget*>(ui->Shape1)})
        hidden->hide();
    ui->Cmdsave->setEnabled(true);
    // Cancel starts disabled because no still has been grabbed yet.
    ui->cmdCancel->setEnabled(false);

    // The status bar's stretching panel, where showPhotoCountText writes the photographed count.
    m_countPanel = new QLabel(ui->StatusBar1);
    m_countPanel->setObjectName(QStringLiteral("StatusBar1Panel1"));
    ui->StatusBar1->addWidget(m_countPanel, 1);
    ui->StatusBar1->setSizeGripEnabled(false);

    // The ID-card poll and the automatic upload tick once a second; both are
    // off until their boxes switch them on.
    m_cardPollTimer = new QTimer(this);
    m_cardPollTimer->setObjectName(QStringLiteral("Timer1"));
    m_cardPollTimer->setInterval(1000);
    m_uploadTimer = new QTimer(this);
    m_uploadTimer->setObjectName(QStringLiteral("Timer2"));
    m_uploadTimer->setInterval(1000);

    // Places the boxes and gives m_crop its container size before the crop rectangle is drawn from
    // it.
    applyGeometry();
    applyCropRectangle();

    // activated fires only on a user's choice, not on the index changes listCandidates and
    // returnToWaiting make in code; chooseCandidate calls the handler itself.
    connect(ui->cboStuNo, &QComboBox::activated, this, [this] { cboStuNo_Click(); });
    // Both the combo and its line edit are filtered, since an editable combo's key presses reach
    // the edit; Enter in either runs cboStuNo_Enter.
    ui->cboStuNo->installEventFilter(this);
    if (ui->cboStuNo->lineEdit())
        ui->cboStuNo->lineEdit()->installEventFilter(this);
    // Enter in the end-digits box looks the candidate up by the typed ending.
    connect(ui->Txtwsno, &QLineEdit::returnPressed, this, &FrmPhoto::FindStudentBySerial);
    ui->Txtwsno->installEventFilter(this);

    connect(ui->cmdPhoto, &QPushButton::clicked, this, &FrmPhoto::cmdPhoto_Click);
    connect(ui->Cmdsave, &QPushButton::clicked, this, &FrmPhoto::Cmdsave_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &FrmPhoto::cmdCancel_Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->cmdSize, &QPushButton::clicked, this, &FrmPhoto::cmdSize_Click);
    connect(ui->lstPhotos, &QListWidget::itemDoubleClicked, this, &FrmPhoto::lstPhotos_DblClick);

    // The still box passes its keys and mouse events on to the crop rectangle handlers.
    connect(ui->imgPhoto, &core::FrameBox::keyDown, this, &FrmPhoto::imgPhoto_KeyDown);
    connect(ui->imgPhoto, &core::FrameBox::mouseDown, this, &FrmPhoto::imgPhoto_MouseDown);
    connect(ui->imgPhoto, &core::FrameBox::mouseMove, this, &FrmPhoto::imgPhoto_MouseMove);
    connect(ui->imgPhoto, &core::FrameBox::mouseUp, this, &FrmPhoto::imgPhoto_MouseUp);

    // toggled also fires when code changes the tick, which is why stopCardPoll blocks the box's
    // signals.
    connect(ui->CardEnable, &QCheckBox::toggled, this, &FrmPhoto::CardEnable_Click);
    connect(m_cardPollTimer, &QTimer::timeout, this, &FrmPhoto::Timer1_Timer);
    // The view's host is m_cardLookup's reader, already built in the initializer list.
    createCardView();

    // clicked, unlike toggled, fires only on a user's click, so stopUpload's unticking does not
    // reach checkUpDate_Click.
    connect(ui->checkUpDate, &QCheckBox::clicked, this, &FrmPhoto::checkUpDate_Click);
    connect(m_uploadTimer, &QTimer::timeout, this, &FrmPhoto::UploadTick);
    // Label6 has no click signal; the event filter turns a left-button release on it into
    // Label6_Click.
    ui->Label6->installEventFilter(this);
}

FrmPhoto::~FrmPhoto()
{
    // The timers stop first, so no tick reaches a desk that is being torn down.
    m_cardPollTimer->stop();
    // The upload's state outlives the desk; its request does not.
    m_uploadTimer->stop();
    m_upload->releasePoster();
    // The view drops its host, so it no longer draws through the reader from here on.
    if (m_cardView)
        m_cardView->setHost(nullptr);
    // A modal window of ours may go with our children; its end must not
    // reach a half-destroyed desk.
    if (m_ownModal)
        disconnect(m_ownModal, nullptr, this, nullptr);
}

// Only the sessions argument is read; a window opened without it keeps the sessions it had.
void FrmPhoto::setWindowArguments(const QVariantMap& arguments)
{
    if (arguments.contains(SessionsArgument))
        setEnabledSessions(arguments.value(SessionsArgument).toStringList());
}

void FrmPhoto::setEnabledSessions(const QStringList& sessions)
{
    m_candidates.setSessions(sessions);
}

bool FrmPhoto::openDesk()
{
    if (m_opened)
        return true;
    // Set before Form_Load, so the load runs at most once, whatever its outcome.
    m_opened = true;
    // Form_Load fails only when the computer number cannot be read.
    if (!Form_Load())
        return false;
    Form_Activate();
    // Focus goes to the end-digits box, ready for the first candidate.
    ui->Txtwsno->setFocus();
    return true;
}

int FrmPhoto::exec()
{
    // exec opens the desk first; a desk that cannot open ends as Rejected without entering the
    // event loop.
    if (!m_opened && !openDesk()) {
        done(Rejected);
        return Rejected;
    }
    return QDialog::exec();
}

void FrmPhoto::setVisible(bool visible)
{
    // Showing is also a first open, and the show is refused when opening fails.
    if (visible && !m_opened && !openDesk()) {
        // Closed before it was ever shown; the opener's window stays.
        done(Rejected);
        return;
    }
    QDialog::setVisible(visible);
}

// ---------------------------------------------------------------------------
// Load and activation

bool FrmPhoto::Form_Load()
{
    // The box the registration picture is fitted into, kept for a missing picture's size; the
    // hidden text boxes hold the same size, which FitSourcePicture reads.
    m_fitBox = QSizeF(kSourcePicWidth, kSourcePicHeight);
    ui->txtImageBoxHeight->setText(QString::number(kSourcePicHeight));
    ui->txtImageBoxWidth->setText(QString::number(kSourcePicWidth));
    // Both layout steps run before the candidates are read, so the boxes are in place even when
    // the listing comes back false.
    setCaptureRectangle();
    centrePreviewBox();
    // The enabled sessions joined by commas, e.g. sessions 01 and 02 show as "01,02".
    showSessions(enabledSessions().join(u','));
    if (!m_candidates.readComputerNo())
        return false;
    if (!m_candidates.listCandidates())
        return true; // open, but without camera and count
    finishLoadSteps();
    StartCameraPreview();
    return true;
}

void FrmPhoto::Form_Activate()
{
    setCaptureRectangle();
    centrePreviewBox();
    // Activation reads the enabled sessions again, so a change made in the sessions window shows
    // once that window closes; a false from either call stops the activation before the count and
    // the camera.
    if (!m_candidates.readEnabledSessions() || !m_candidates.listCandidates())
        return;
    finishLoadSteps();
    // A desk that opened without candidates gets its camera once there are some.
    if (!m_cameraStarted)
        StartCameraPreview();
}

void FrmPhoto::showSessions(const QString& text)
{
    ui->txtClsNo->setText(text);
}

void FrmPhoto::listCandidates(const QStringList& stuNos)
{
    ui->cboStuNo->clear();
    ui->cboStuNo->addItems(stuNos);
    ui->cboStuNo->setCurrentIndex(-1);
    ui->cboStuNo->clearEditText();
}

void FrmPhoto::setGrabEnabled(bool enabled)
{
    ui->cmdPhoto->setEnabled(enabled);
}

void FrmPhoto::setSaveEnabled(bool enabled)
{
    ui->Cmdsave->setEnabled(enabled);
}

void FrmPhoto::finishLoadSteps()
{
    // The upload, the count and the box centring follow only when the sessions start.
    if (!m_candidates.startSessions())
        return;
    m_uploadFlow.prepare();
    ShowPhotoCount();
    CenterPhotoBoxes();
}

void FrmPhoto::setCaptureRectangle()
{
    // The capture window's pixel size is the preview box's twips divided by TwipsPerPixel,
    // truncated: 4800 and 3600 over 15 give 320 by 240.
    m_captureRect = QRect(0, 0, int(kPreviewWidth / core::TwipsPerPixel), int(kPreviewHeight / core::TwipsPerPixel));
}

void FrmPhoto::centrePreviewBox()
{
    // Centres the preview box in the camera area: (5800 - 4800) / 2 = 500 and (5100 - 3600) / 2 =
    // 750 twips.
    m_picavi.moveTopLeft(
        QPointF(m_picimg.width() / 2 - m_picavi.width() / 2, m_picimg.height() / 2 - m_picavi.height() / 2));
    applyGeometry();
}

void FrmPhoto::CenterPhotoBoxes()
{
    // The still box is centred the same way, and the preview box moves onto its corner; after a
    // grab the still box is 4780 wide, so both sit at x = (5800 - 4780) / 2 = 510.
    m_imgPhoto.moveTopLeft(QPointF(float(m_picimg.width() / 2 - m_imgPhoto.width() / 2),
                                   float(m_picimg.height() / 2 - m_imgPhoto.height() / 2)));
    m_picavi.moveTopLeft(m_imgPhoto.topLeft());
    applyGeometry();
    // Grabbing needs a chosen candidate; an empty combo text disables it.
    ui->cmdPhoto->setEnabled(!selectedStuNo().isEmpty());
}

void FrmPhoto::applyGeometry()
{
    ui->Picavi->setGeometry(core::pixelRect(m_picavi));
    ui->imgPhoto->setGeometry(core::pixelRect(m_imgPhoto));
    ui->imgSourcePic->setGeometry(core::pixelRect(m_imgSourcePic));
    // m_crop is given the still box's size each time the geometry is applied.
    m_crop.setContainer(float(m_imgPhoto.width()), float(m_imgPhoto.height()));
}

void FrmPhoto::applyCropRectangle()
{
    // Shape1 mirrors m_crop's rectangle and border, and the still box takes the pointer m_crop
    // asks for.
    ui->Shape1->setGeometry(core::pixelRect(QRectF(m_crop.left(), m_crop.top(), m_crop.width(), m_crop.height())));
    ui->Shape1->setBorder(m_crop.border());
    ui->imgPhoto->setPointer(m_crop.pointer());
}

void FrmPhoto::StartCameraPreview()
{
    // Set first, so a later activation never makes a second window, even when the camera cannot be
    // connected.
    m_cameraStarted = true;
    m_source = platform::capture::makeCaptureSource(m_context.settings.value(CameraSourceSetting));
    // The window is a child of the preview box and shows the source's frames; a grab takes the
    // frame it is showing.
    m_captureWindow = new CaptureWindow(m_source.get(), ui->Picavi);
    m_captureWindow->setObjectName(QStringLiteral("CaptureWindow"));
    m_captureWindow->setWindowTitle(QStringLiteral("视频捕获"));
    m_captureWindow->setGeometry(m_captureRect);
    m_captureWindow->show();
    m_source->setWindowSize(m_captureRect.size());
    // Without a camera the window stays an empty box, and nothing is said.
    if (!m_source->connectDriver())
        return;
    // Scaling, rate and preview are set only once the driver is connected.
    m_source->setScale(true);
    m_source->setPreviewRate(kPreviewRateMs);
    m_source->setPreview(true);
}

// ---------------------------------------------------------------------------
// Candidate choice

QString FrmPhoto::selectedStuNo() const
{
    // The combo's current text, which for an editable combo is what was typed, in the list or not.
    return ui->cboStuNo->currentText();
}

void FrmPhoto::showCandidateLine(const QString& line)
{
    ui->lblStuInfo2->setText(line);
}

void FrmPhoto::ShowStudentInfo()
{
    m_candidates.showStudentInfo();
}

void FrmPhoto::cboStuNo_Click()
{
    ShowStudentInfo();
    ShowStudentPhotos();
    // A choice from the list hides the crop rectangle; Enter in the box leaves it as it is.
    ui->Shape1->hide();
}

void FrmPhoto::cboStuNo_Enter()
{
    // Any exam number, of any session; the crop rectangle stays as it is.
    ShowStudentInfo();
    ShowStudentPhotos();
}

bool FrmPhoto::chooseCandidate(const QString& stuNo)
{
    // The match is exact and case-sensitive; a number not in the list leaves the choice as it was
    // and returns false.
    const int index = ui->cboStuNo->findText(stuNo, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return false;
    // setCurrentIndex raises no activated, so after setting the index and the edit text the click
    // handler is called directly.
    ui->cboStuNo->setFocus();
    ui->cboStuNo->setCurrentIndex(index);
    ui->cboStuNo->setEditText(ui->cboStuNo->itemText(index));
    cboStuNo_Click();
    return true;
}

void FrmPhoto::FindStudentBySerial()
{
    // Blanks around the typed ending are dropped before the lookup.
    m_candidates.findByEnding(ui->Txtwsno->text().trimmed());
}

void FrmPhoto::clearLookup()
{
    // Clears what a lookup showed: the still, the photo list, the candidate line and the end
    // digits.
    ui->imgPhoto->clearPicture();
    ui->lstPhotos->clear();
    showCandidateLine(QString());
    ui->Txtwsno->clear();
}

void FrmPhoto::ShowPhotoCount()
{
    m_candidates.showPhotoCount();
}

void FrmPhoto::showPhotoCountText(const QString& text)
{
    m_countPanel->setText(text);
}

// ---------------------------------------------------------------------------
// The candidate's photos

void FrmPhoto::ShowStudentPhotos()
{
    ui->lstPhotos->clear();
    // lblInfoEmpty is hidden here and shown again only for a missing or unnamed registration
    // picture.
    ui->lblInfoEmpty->hide();
    const CandidatePhotos photos = CandidatePhotos::collect(m_store, m_context.tree, selectedStuNo());
    for (const PhotoEntry& entry : photos.photos) {
        auto* item = new QListWidgetItem(entry.timeText, ui->lstPhotos);
        // Two photos of one second share their text; the id tells them apart.
        item->setData(Qt::UserRole, entry.photoId);
    }

    // The newest photo goes into the still box; a failure to find or read it is told, but the card
    // and registration pictures are still filled in.
    ui->imgPhoto->clearPicture();
    if (!photos.photos.isEmpty()) {
        if (!photos.latestError.isEmpty()) {
            MessageBox::show(this, MessageBox::productTitle(), photos.latestError, MessageBox::Icon::None);
        } else if (!QFileInfo::exists(photos.latestPath)) {
            MessageBox::critical(this, MessageBox::productTitle(), photos.latestPath + QStringLiteral("找不到照片"));
        } else {
            QImageReader reader(photos.latestPath);
            const QImage latest = reader.read();
            if (latest.isNull())
                MessageBox::show(this, MessageBox::productTitle(), reader.errorString(), MessageBox::Icon::None);
            else
                ui->imgPhoto->setPicture(latest);
        }
    }

    ui->cardImage->clear();
    if (!photos.cardPath.isEmpty())
        ui->cardImage->setPixmap(QPixmap(photos.cardPath));

    ui->imgSourcePic->clear();
    // A present registration picture is fitted to the box before it is shown; a missing one resets
    // the box to m_fitBox and says so; an unnamed one puts the note in the middle of Picaviole.
    switch (photos.registration) {
    case CandidatePhotos::Registration::Present:
        FitSourcePicture(photos.registrationPath);
        ui->imgSourcePic->setPixmap(QPixmap(photos.registrationPath));
        break;
    case CandidatePhotos::Registration::Missing:
        m_imgSourcePic.setSize(m_fitBox);
        applyGeometry();
        ui->lblInfoEmpty->setText(QStringLiteral("指定位置找不到照片"));
        ui->lblInfoEmpty->show();
        break;
    case CandidatePhotos::Registration::NoName: {
        ui->lblInfoEmpty->setText(QStringLiteral("没有照片"));
        const QSize area = ui->Picaviole->size();
        const QSize label = ui->lblInfoEmpty->size();
        // Centred: for a 200 x 100 area and an 80 x 20 label, the label goes to (60, 40).
        ui->lblInfoEmpty->move((area.width() - label.width()) / 2, (area.height() - label.height()) / 2);
        ui->lblInfoEmpty->show();
        break;
    }
    }

    // Only a found candidate enables the grab and takes the focus; otherwise the button keeps
    // whatever state it had.
    if (photos.candidateFound) {
        ui->cmdPhoto->setEnabled(true);
        ui->cmdPhoto->setFocus();
    }
}

void FrmPhoto::FitSourcePicture(const QString& path)
{
    // Reads only the image's size, not its pixels; an unreadable file leaves the box as it is.
    const QSize pixels = QImageReader(path).size();
    if (!pixels.isValid())
        return;
    // The box comes from the hidden text boxes Form_Load fills (2625 by 3600 twips); the picture's
    // pixels times TwipsPerPixel are fitted into it.
    const QSizeF box(ui->txtImageBoxWidth->text().toInt(), ui->txtImageBoxHeight->text().toInt());
    m_imgSourcePic.setSize(core::fitPicture(QSizeF(pixels) * core::TwipsPerPixel, box));
    applyGeometry();
}

// ---------------------------------------------------------------------------
// Grab, cancel and the crop rectangle

QImage FrmPhoto::still() const
{
    return ui->imgPhoto->picture();
}

QPointF FrmPhoto::clipPosition() const
{
    return QPointF(m_crop.left(), m_crop.top());
}

void FrmPhoto::cmdPhoto_Click()
{
    // The still box becomes the preview's size less 20 twips of width: 4800 x 3600 gives 4780 x
    // 3600.
    m_imgPhoto.setSize(QSizeF(m_picavi.width() - kGrabNarrowing, m_picavi.height()));
    CenterPhotoBoxes();
    m_crop.setFrameGrabbed();
    ui->Shape1->show();
    // The still is the picture the preview shows at this moment, at its own
    // pixel size; an empty preview gives no picture.
    ui->imgPhoto->setPicture(m_captureWindow ? m_captureWindow->shownFrame() : QImage());
    // While a still is pending, the live picture is hidden and the candidate choice, the end
    // digits and the photo list are locked; stillPending reads the locked combo.
    ui->Picavi->hide();
    ui->cboStuNo->setEnabled(false);
    ui->Txtwsno->setEnabled(false);
    ui->Cmdsave->setEnabled(true);
    ui->cmdCancel->setEnabled(true);
    ui->cmdPhoto->setEnabled(false);
    // Focus goes to the still so that its keys reach imgPhoto_KeyDown and the crop rectangle.
    ui->imgPhoto->setFocus();
    ui->lstPhotos->setEnabled(false);
}

void FrmPhoto::cmdCancel_Click()
{
    // Cancel lifts the grab's locks but keeps the candidate, and the still is not cleared from its
    // box.
    ui->Picavi->show();
    ui->cmdPhoto->setEnabled(true);
    ui->cmdCancel->setEnabled(false);
    ui->Cmdsave->setEnabled(false);
    ui->lstPhotos->setEnabled(true);
    ui->cboStuNo->setEnabled(true);
    ui->Txtwsno->setEnabled(true);
}

void FrmPhoto::Cmdsave_Click()
{
    // The save itself runs in whatever is connected to saveRequested; the form does none of it
    // here.
    emit saveRequested();
}

void FrmPhoto::hideCropRectangle()
{
    ui->Shape1->hide();
}

void FrmPhoto::setCropSize(float width, float height)
{
    // m_crop takes the new size first, then Shape1 is redrawn from it.
    m_crop.resize(width, height);
    applyCropRectangle();
}

void FrmPhoto::returnToWaiting()
{
    // The waiting state: every lock of the grab is lifted, the choice and the candidate's pictures
    // are cleared, and the grab stays off until a new candidate is chosen.
    ui->Cmdsave->setEnabled(false);
    ui->cmdCancel->setEnabled(false);
    ui->Picavi->show();
    ui->lstPhotos->setEnabled(true);
    ui->cboStuNo->setEnabled(true);
    ui->Txtwsno->setEnabled(true);
    // Both steps together empty the combo, so selectedStuNo is empty afterwards.
    ui->cboStuNo->setCurrentIndex(-1);
    ui->cboStuNo->clearEditText();
    ui->cmdPhoto->setEnabled(false);
    ui->imgSourcePic->clear();
    ui->cardImage->clear();
    ui->lblInfoEmpty->hide();
    ui->lstPhotos->clear();
    ui->txtStuIdNo->clear();
    ui->Txtwsno->setFocus();
}

void FrmPhoto::imgPhoto_KeyDown(core::CropRectangle::Key key)
{
    // m_crop decides from the key and from whether save is enabled; Save takes the same path as
    // the button.
    switch (m_crop.keyDown(key, ui->Cmdsave->isEnabled())) {
    case core::CropRectangle::KeyResult::Moved:
        applyCropRectangle();
        break;
    case core::CropRectangle::KeyResult::Save:
        Cmdsave_Click();
        break;
    case core::CropRectangle::KeyResult::Nothing:
        break;
    }
}

void FrmPhoto::imgPhoto_MouseDown(int button, float x, float y)
{
    // Each mouse event goes to m_crop, and Shape1 is redrawn from it.
    m_crop.mouseDown(button, x, y);
    applyCropRectangle();
}

void FrmPhoto::imgPhoto_MouseMove(int buttons, float x, float y)
{
    m_crop.mouseMove(buttons, x, y);
    applyCropRectangle();
}

void FrmPhoto::imgPhoto_MouseUp()
{
    m_crop.mouseUp();
    applyCropRectangle();
}

// ---------------------------------------------------------------------------
// The desk's own windows

void FrmPhoto::cmdSize_Click()
{
    openOwnModalWindow(core::WindowName::PhotoSize);
}

void FrmPhoto::lstPhotos_DblClick()
{
    const QList<QListWidgetItem*> selected = ui->lstPhotos->selectedItems();
    // The viewer opens only for exactly one selected row.
    if (selected.size() != 1)
        return;
    // The viewer gets the exam number, the row's time text and its photo id, which tells apart two
    // photos from the same second.
    openOwnModalWindow(core::WindowName::PhotoViewer,
                       {{QStringLiteral("gStuNo"), selectedStuNo()},
                        {QStringLiteral("gPhotoTime"), selected.first()->text()},
                        {QStringLiteral("photo_id"), selected.first()->data(Qt::UserRole)}});
}

bool FrmPhoto::openOwnModalWindow(const QString& name, const QVariantMap& arguments)
{
    // The window opens modal; false when none was opened.
    QWidget* window = m_context.windows.open(name, true, arguments);
    if (!window)
        return false;
    // Opening the same window again connects it only once, so one close runs one activation.
    if (m_ownModal != window) {
        m_ownModal = window;
        // The activation runs when the window is gone, not whenever the
        // desk regains the focus: a message box or another program must not
        // drop the operator's choice.
        connect(window, &QObject::destroyed, this, [this] { Form_Activate(); });
    }
    return true;
}

// ---------------------------------------------------------------------------
// The ID-card poll

void FrmPhoto::createCardView()
{
    // The control sits on the form, out of sight: the desk shows the card
    // photo in cardImage.
    m_cardView = new CardControlView(this);
    m_cardView->setObjectName(QStringLiteral("card"));
    m_cardView->setGeometry(0, 0, 102, 126);
    m_cardView->hide();
    // The reader draws through this view, and redrawCard asks it to repaint.
    m_cardView->setHost(m_cardLookup.reader());
}

void FrmPhoto::redrawCard()
{
    if (m_cardView)
        m_cardView->update();
}

void FrmPhoto::stopCardPoll()
{
    m_cardPollTimer->stop();
    // The box unticks without CardEnable_Click running, because its signals are blocked.
    const QSignalBlocker quiet(ui->CardEnable);
    ui->CardEnable->setChecked(false);
}

void FrmPhoto::CardEnable_Click(bool ticked)
{
    // Unticking only stops the poll; ticking starts the poll only when the card lookup switches
    // on.
    if (!ticked)
        m_cardPollTimer->stop();
    else if (m_cardLookup.switchOn())
        m_cardPollTimer->start();
}

void FrmPhoto::Timer1_Timer()
{
    // One poll step of the card lookup each second.
    m_cardLookup.pollStep();
}

void FrmPhoto::FindStudentByIdCard()
{
    m_cardLookup.findByCardNumber();
}

bool FrmPhoto::stillPending() const
{
    // A grab disables the combo until cancel or the return to waiting, so a disabled combo means a
    // still is pending.
    return !ui->cboStuNo->isEnabled();
}

bool FrmPhoto::ownWindowOpen() const
{
    return !m_ownModal.isNull();
}

QString FrmPhoto::cardNumber() const
{
    // The hidden txtStuIdNo holds the card number between the poll and the lookup; returnToWaiting
    // clears it.
    return ui->txtStuIdNo->text();
}

void FrmPhoto::setCardNumber(const QString& number)
{
    ui->txtStuIdNo->setText(number);
}

void FrmPhoto::openSessionsWindow()
{
    openOwnModalWindow(core::WindowName::Sessions);
}

// ---------------------------------------------------------------------------
// The automatic upload

void FrmPhoto::checkUpDate_Click(bool ticked)
{
    // Ticking runs the switch-on test and says why when it refuses; unticking only stops the
    // timer.
    if (ticked) {
        m_uploadFlow.switchOn(true);
        return;
    }
    // The state stays: ticking the box again goes on from it.
    m_uploadTimer->stop();
}

bool FrmPhoto::uploadTicked() const
{
    return ui->checkUpDate->isChecked();
}

void FrmPhoto::startUploadTimer()
{
    m_uploadTimer->start();
}

void FrmPhoto::stopUpload()
{
    m_uploadTimer->stop();
    ui->checkUpDate->setChecked(false);
}

void FrmPhoto::showUploadCounts(const QString& text)
{
    ui->Label6->setText(text);
}

void FrmPhoto::UploadTick()
{
    m_uploadFlow.tick();
}

void FrmPhoto::Label6_Click()
{
    m_uploadFlow.showLog();
}

// ---------------------------------------------------------------------------
// Events

void FrmPhoto::keyPressEvent(QKeyEvent* event)
{
    // Escape must not close the desk in the middle of a candidate.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool FrmPhoto::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->cboStuNo || watched == ui->cboStuNo->lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter is consumed, so the dialog's default button does not fire as well.
                cboStuNo_Enter();
                return true;
            }
        }
    } else if (watched == ui->Label6) {
        // The release on Label6 is handled and still passed on, unlike Enter in the combo.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            Label6_Click();
    } else if (watched == ui->Txtwsno) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
            // Ready for the next entry: what was typed before is selected.
            QTimer::singleShot(0, ui->Txtwsno, [edit = ui->Txtwsno] {
                if (!edit->text().isEmpty())
                    edit->selectAll();
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FrmPhoto::tell(const QString& text, BoxIcon icon)
{
    // Messages told through DeskBoxes carry the product title.
    tellTitled(MessageBox::productTitle(), text, icon);
}

void FrmPhoto::tellTitled(const QString& title, const QString& text, BoxIcon icon)
{
    MessageBox::show(this, title, text, boxIcon(icon));
}

} // namespace desk
