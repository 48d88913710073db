#include "desk/ui/FrmPhoto.h"

#include "core/photos/PictureFit.h"
#include "core/photos/Twips.h"
#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "desk/AutomaticUpload.h"
#include "desk/CandidatePhotos.h"
#include "desk/CardReaderHost.h"
#include "desk/PhotoSave.h"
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
#include <QScopeGuard>
#include <QStatusBar>

namespace desk {

using core::MessageBox;

const QString FrmPhoto::SessionsArgument = QStringLiteral("sessions");
const QString FrmPhoto::CameraSourceSetting = QStringLiteral("camera/source");
const QString FrmPhoto::ReaderSerialPortsSetting = QStringLiteral("reader/serial_ports");
const QString FrmPhoto::ReaderUsbDeviceSetting = QStringLiteral("reader/usb_device");

namespace {

// Designed boxes, in twips.
constexpr double kCameraAreaWidth = 5800;
constexpr double kCameraAreaHeight = 5100;
constexpr double kPreviewWidth = 4800;
constexpr double kPreviewHeight = 3600;
constexpr double kSourcePicLeft = 2850;
constexpr double kSourcePicTop = 750;
constexpr double kSourcePicWidth = 2625;
constexpr double kSourcePicHeight = 3600;
// The frame box is made this much narrower than the preview at a grab.
constexpr double kGrabNarrowing = 20;
constexpr int kPreviewRateMs = 66;

const QString kNoCandidates = QStringLiteral("本场次没有任何考生,无法拍照！");
const QString kCardScanTitle = QStringLiteral("身份证扫描");
const QString kCardNotFound = QStringLiteral("考生库中未找到对应的考生信息！");
const QString kRegistrationPending = QStringLiteral("考生报名数据尚未上传到服务器，请上传数据后再使用此功能");
const QString kUploadConnectionLost = QStringLiteral("服务器链接错误，无法自动上报！");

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

FrmPhoto::FrmPhoto(core::AppContext& context, QWidget* parent, std::shared_ptr<AutomaticUpload> upload)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::FrmPhoto>())
    , m_store(*context.database)
    , m_picimg(0, 0, kCameraAreaWidth, kCameraAreaHeight)
    , m_picavi(0, 0, kPreviewWidth, kPreviewHeight)
    , m_imgPhoto(0, 0, kPreviewWidth, kPreviewHeight)
    , m_imgSourcePic(kSourcePicLeft, kSourcePicTop, kSourcePicWidth, kSourcePicHeight)
    , m_upload(upload ? std::move(upload) : std::make_shared<AutomaticUpload>(context))
{
    ui->setupUi(this);
    setObjectName(core::WindowName::Desk);
    setFixedSize(size());

    // Invisible helpers of the form.
    for (QWidget* hidden : {static_cast<QWidget*>(ui->txtImageBoxHeight), static_cast<QWidget*>(ui->txtImageBoxWidth),
                            static_cast<QWidget*>(ui->txtStuIdNo), static_cast<QWidget*>(ui->Picture1),
                            static_cast<QWidget*>(ui->lblInfoEmpty), static_cast<QWidget*>(ui->Shape1)})
        hidden->hide();
    ui->Cmdsave->setEnabled(true);
    ui->cmdCancel->setEnabled(false);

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

    applyGeometry();
    applyCropRectangle();

    connect(ui->cboStuNo, &QComboBox::activated, this, [this] { cboStuNo_Click(); });
    ui->cboStuNo->installEventFilter(this);
    if (ui->cboStuNo->lineEdit())
        ui->cboStuNo->lineEdit()->installEventFilter(this);
    connect(ui->Txtwsno, &QLineEdit::returnPressed, this, &FrmPhoto::FindStudentBySerial);
    ui->Txtwsno->installEventFilter(this);

    connect(ui->cmdPhoto, &QPushButton::clicked, this, &FrmPhoto::cmdPhoto_Click);
    connect(ui->Cmdsave, &QPushButton::clicked, this, &FrmPhoto::Cmdsave_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &FrmPhoto::cmdCancel_Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->cmdSize, &QPushButton::clicked, this, &FrmPhoto::cmdSize_Click);
    connect(ui->lstPhotos, &QListWidget::itemDoubleClicked, this, &FrmPhoto::lstPhotos_DblClick);

    connect(ui->imgPhoto, &core::FrameBox::keyDown, this, &FrmPhoto::imgPhoto_KeyDown);
    connect(ui->imgPhoto, &core::FrameBox::mouseDown, this, &FrmPhoto::imgPhoto_MouseDown);
    connect(ui->imgPhoto, &core::FrameBox::mouseMove, this, &FrmPhoto::imgPhoto_MouseMove);
    connect(ui->imgPhoto, &core::FrameBox::mouseUp, this, &FrmPhoto::imgPhoto_MouseUp);

    connect(ui->CardEnable, &QCheckBox::toggled, this, &FrmPhoto::CardEnable_Click);
    connect(m_cardPollTimer, &QTimer::timeout, this, &FrmPhoto::Timer1_Timer);
    createCardReader();

    connect(ui->checkUpDate, &QCheckBox::clicked, this, &FrmPhoto::checkUpDate_Click);
    connect(m_uploadTimer, &QTimer::timeout, this, &FrmPhoto::UploadTick);
    ui->Label6->installEventFilter(this);
}

FrmPhoto::~FrmPhoto()
{
    m_cardPollTimer->stop();
    // The upload's state outlives the desk; its request does not.
    m_uploadTimer->stop();
    m_upload->releasePoster();
    if (m_cardView)
        m_cardView->setHost(nullptr);
    // A modal window of ours may go with our children; its end must not
    // reach a half-destroyed desk.
    if (m_ownModal)
        disconnect(m_ownModal, nullptr, this, nullptr);
}

void FrmPhoto::setWindowArguments(const QVariantMap& arguments)
{
    if (arguments.contains(SessionsArgument))
        setEnabledSessions(arguments.value(SessionsArgument).toStringList());
}

void FrmPhoto::setEnabledSessions(const QStringList& sessions)
{
    m_selClass = sessions;
}

bool FrmPhoto::openDesk()
{
    if (m_opened)
        return true;
    m_opened = true;
    if (!Form_Load())
        return false;
    Form_Activate();
    ui->Txtwsno->setFocus();
    return true;
}

int FrmPhoto::exec()
{
    if (!m_opened && !openDesk()) {
        done(Rejected);
        return Rejected;
    }
    return QDialog::exec();
}

void FrmPhoto::setVisible(bool visible)
{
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
    m_fitBox = QSizeF(kSourcePicWidth, kSourcePicHeight);
    ui->txtImageBoxHeight->setText(QString::number(kSourcePicHeight));
    ui->txtImageBoxWidth->setText(QString::number(kSourcePicWidth));
    setCaptureRectangle();
    centrePreviewBox();
    ui->txtClsNo->setText(m_selClass.join(u','));

    switch (m_store.computerNo(&m_computerNo)) {
    case DeskStore::Site::Ready:
        break;
    case DeskStore::Site::NoSiteRecord:
        MessageBox::critical(this, MessageBox::productTitle(),
                             QStringLiteral("没有设置考点信息，无法拍照，请先设置！"));
        return false;
    case DeskStore::Site::NoComputerNo:
        MessageBox::warning(this, MessageBox::productTitle(),
                            QStringLiteral("没有设置此机的摄像机号！无法拍照！请在考点信息中设置！"));
        return false;
    case DeskStore::Site::Failed:
        // Without the computer number no photo could be named.
        showDatabaseFailure();
        return false;
    }

    if (!loadCandidateList())
        return true; // open, but without camera and count
    finishLoadSteps();
    StartCameraPreview();
    return true;
}

void FrmPhoto::Form_Activate()
{
    setCaptureRectangle();
    centrePreviewBox();

    m_selClass.clear();
    const auto sessions = m_store.enabledSessions();
    if (!sessions) {
        showDatabaseFailure();
        return;
    }
    if (sessions->isEmpty()) {
        // The old lists stay on show, but nothing matches any more.
        MessageBox::warning(this, MessageBox::productTitle(), QStringLiteral("请首先开启要拍照的场次！"));
        return;
    }
    setEnabledSessions(*sessions);
    ui->txtClsNo->setText(m_selClass.join(u','));

    if (!loadCandidateList())
        return;
    finishLoadSteps();
    // A desk that opened without candidates gets its camera once there are some.
    if (!m_cameraStarted)
        StartCameraPreview();
}

bool FrmPhoto::loadCandidateList()
{
    const auto candidates = m_store.candidatesOf(m_selClass);
    if (!candidates) {
        showDatabaseFailure();
        return false;
    }
    if (candidates->isEmpty()) {
        MessageBox::show(this, MessageBox::productTitle(), kNoCandidates, MessageBox::Icon::None);
        ui->cmdPhoto->setEnabled(false);
        ui->Cmdsave->setEnabled(false);
        return false;
    }
    ui->cboStuNo->clear();
    ui->cboStuNo->addItems(*candidates);
    ui->cboStuNo->setCurrentIndex(-1);
    ui->cboStuNo->clearEditText();
    ui->Cmdsave->setEnabled(false);
    return true;
}

void FrmPhoto::finishLoadSteps()
{
    if (!m_store.markSessionsStarted(m_selClass, QDateTime::currentDateTime())) {
        showDatabaseFailure();
        return;
    }
    std::optional<QSizeF> cropSize;
    if (!m_store.cropSize(&cropSize)) {
        showDatabaseFailure();
        return;
    }
    // Taken out by value: reading through the optional makes GCC's -O3 see
    // a dangling pointer that is not there (-Wdangling-pointer).
    if (const QSizeF size = cropSize.value_or(QSizeF()); cropSize)
        setCropSize(float(size.width()), float(size.height()));
    prepareAutomaticUpload();
    ShowPhotoCount();
    CenterPhotoBoxes();
}

void FrmPhoto::setCaptureRectangle()
{
    m_captureRect = QRect(0, 0, int(kPreviewWidth / core::TwipsPerPixel), int(kPreviewHeight / core::TwipsPerPixel));
}

void FrmPhoto::centrePreviewBox()
{
    m_picavi.moveTopLeft(
        QPointF(m_picimg.width() / 2 - m_picavi.width() / 2, m_picimg.height() / 2 - m_picavi.height() / 2));
    applyGeometry();
}

void FrmPhoto::CenterPhotoBoxes()
{
    m_imgPhoto.moveTopLeft(QPointF(float(m_picimg.width() / 2 - m_imgPhoto.width() / 2),
                                   float(m_picimg.height() / 2 - m_imgPhoto.height() / 2)));
    m_picavi.moveTopLeft(m_imgPhoto.topLeft());
    applyGeometry();
    ui->cmdPhoto->setEnabled(!selectedStuNo().isEmpty());
}

void FrmPhoto::applyGeometry()
{
    ui->Picavi->setGeometry(core::pixelRect(m_picavi));
    ui->imgPhoto->setGeometry(core::pixelRect(m_imgPhoto));
    ui->imgSourcePic->setGeometry(core::pixelRect(m_imgSourcePic));
    m_crop.setContainer(float(m_imgPhoto.width()), float(m_imgPhoto.height()));
}

void FrmPhoto::applyCropRectangle()
{
    ui->Shape1->setGeometry(core::pixelRect(QRectF(m_crop.left(), m_crop.top(), m_crop.width(), m_crop.height())));
    ui->Shape1->setBorder(m_crop.border());
    ui->imgPhoto->setPointer(m_crop.pointer());
}

void FrmPhoto::StartCameraPreview()
{
    m_cameraStarted = true;
    m_source = platform::capture::makeCaptureSource(m_context.settings.value(CameraSourceSetting));
    m_captureWindow = new CaptureWindow(m_source.get(), ui->Picavi);
    m_captureWindow->setObjectName(QStringLiteral("CaptureWindow"));
    m_captureWindow->setWindowTitle(QStringLiteral("视频捕获"));
    m_captureWindow->setGeometry(m_captureRect);
    m_captureWindow->show();
    m_source->setWindowSize(m_captureRect.size());
    // Without a camera the window stays an empty box, and nothing is said.
    if (!m_source->connectDriver())
        return;
    m_source->setScale(true);
    m_source->setPreviewRate(kPreviewRateMs);
    m_source->setPreview(true);
}

// ---------------------------------------------------------------------------
// Candidate choice

QString FrmPhoto::selectedStuNo() const
{
    return ui->cboStuNo->currentText();
}

void FrmPhoto::setStudentLine(const QString& text)
{
    ui->lblStuInfo2->setText(text);
}

void FrmPhoto::ShowStudentInfo()
{
    std::optional<CandidateRow> row;
    if (!m_store.student(selectedStuNo(), &row)) {
        showDatabaseFailure();
        return;
    }
    if (!row) {
        setStudentLine(QString());
        ui->cmdPhoto->setEnabled(false);
        return;
    }
    setStudentLine(candidateLine(*row));
    m_clsNo = row->clsNo;
    ui->cmdPhoto->setEnabled(true);
}

void FrmPhoto::cboStuNo_Click()
{
    ShowStudentInfo();
    ShowStudentPhotos();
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
    const int index = ui->cboStuNo->findText(stuNo, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return false;
    ui->cboStuNo->setFocus();
    ui->cboStuNo->setCurrentIndex(index);
    ui->cboStuNo->setEditText(ui->cboStuNo->itemText(index));
    cboStuNo_Click();
    return true;
}

void FrmPhoto::FindStudentBySerial()
{
    const QString typed = ui->Txtwsno->text().trimmed();
    std::optional<CandidateRow> row;
    if (!m_store.findByEnding(m_selClass, typed, &row)) {
        showDatabaseFailure();
        return;
    }
    if (!row) {
        MessageBox::critical(this, QStringLiteral("入场摄像"), QStringLiteral("找不到此序号对应的考生！"));
        ui->imgPhoto->clearPicture();
        ui->lstPhotos->clear();
        setStudentLine(QString());
        ui->cmdPhoto->setEnabled(false);
        ui->Txtwsno->clear();
        return;
    }
    setStudentLine(candidateLine(*row));
    m_clsNo = row->clsNo;
    chooseCandidate(row->stuNo);
}

void FrmPhoto::ShowPhotoCount()
{
    const auto count = m_store.photoCount(m_selClass);
    if (!count) {
        showDatabaseFailure();
        return;
    }
    m_countPanel->setText(QStringLiteral("已拍照人数：") + QString::number(count->photographed)
                          + QStringLiteral("   总人数：") + QString::number(count->total));
}

// ---------------------------------------------------------------------------
// The candidate's photos

void FrmPhoto::ShowStudentPhotos()
{
    ui->lstPhotos->clear();
    ui->lblInfoEmpty->hide();
    const CandidatePhotos photos = CandidatePhotos::collect(m_store, m_context.tree, selectedStuNo());
    for (const PhotoEntry& entry : photos.photos) {
        auto* item = new QListWidgetItem(entry.timeText, ui->lstPhotos);
        // Two photos of one second share their text; the id tells them apart.
        item->setData(Qt::UserRole, entry.photoId);
    }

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
        ui->lblInfoEmpty->move((area.width() - label.width()) / 2, (area.height() - label.height()) / 2);
        ui->lblInfoEmpty->show();
        break;
    }
    }

    if (photos.candidateFound) {
        ui->cmdPhoto->setEnabled(true);
        ui->cmdPhoto->setFocus();
    }
}

void FrmPhoto::FitSourcePicture(const QString& path)
{
    const QSize pixels = QImageReader(path).size();
    if (!pixels.isValid())
        return;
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

void FrmPhoto::cmdPhoto_Click()
{
    m_imgPhoto.setSize(QSizeF(m_picavi.width() - kGrabNarrowing, m_picavi.height()));
    CenterPhotoBoxes();
    m_crop.setFrameGrabbed();
    ui->Shape1->show();
    // The still is the picture the preview shows at this moment, at its own
    // pixel size; an empty preview gives no picture.
    ui->imgPhoto->setPicture(m_captureWindow ? m_captureWindow->shownFrame() : QImage());
    ui->Picavi->hide();
    ui->cboStuNo->setEnabled(false);
    ui->Txtwsno->setEnabled(false);
    ui->Cmdsave->setEnabled(true);
    ui->cmdCancel->setEnabled(true);
    ui->cmdPhoto->setEnabled(false);
    ui->imgPhoto->setFocus();
    ui->lstPhotos->setEnabled(false);
}

void FrmPhoto::cmdCancel_Click()
{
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
    emit saveRequested();
}

void FrmPhoto::hideCropRectangle()
{
    ui->Shape1->hide();
}

void FrmPhoto::setCropSize(float width, float height)
{
    m_crop.resize(width, height);
    applyCropRectangle();
}

void FrmPhoto::returnToWaiting()
{
    ui->Cmdsave->setEnabled(false);
    ui->cmdCancel->setEnabled(false);
    ui->Picavi->show();
    ui->lstPhotos->setEnabled(true);
    ui->cboStuNo->setEnabled(true);
    ui->Txtwsno->setEnabled(true);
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
    if (selected.size() != 1)
        return;
    openOwnModalWindow(core::WindowName::PhotoViewer,
                       {{QStringLiteral("gStuNo"), selectedStuNo()},
                        {QStringLiteral("gPhotoTime"), selected.first()->text()},
                        {QStringLiteral("photo_id"), selected.first()->data(Qt::UserRole)}});
}

bool FrmPhoto::openOwnModalWindow(const QString& name, const QVariantMap& arguments)
{
    QWidget* window = m_context.windows.open(name, true, arguments);
    if (!window)
        return false;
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

void FrmPhoto::createCardReader()
{
    // The control sits on the form, out of sight: the desk shows the card
    // photo in cardImage.
    m_cardView = new CardControlView(this);
    m_cardView->setObjectName(QStringLiteral("card"));
    m_cardView->setGeometry(0, 0, 102, 126);
    m_cardView->hide();
    m_card = CardReaderHost::create(m_context.tree.componentRegistry(), &m_cardError);
    if (!m_card)
        return;
    m_card->onMessage = [this](const QString& title, const QString& text, platform::MessageIcon icon) {
        MessageBox::show(this, title, text, boxIcon(icon));
    };
    m_card->onInvalidate = [view = QPointer<CardControlView>(m_cardView)] {
        if (view)
            view->update();
    };
    m_card->ambients.insert(CardReaderHost::SerialPortsAmbient, m_context.settings.value(ReaderSerialPortsSetting));
    m_card->ambients.insert(CardReaderHost::UsbDeviceAmbient, m_context.settings.value(ReaderUsbDeviceSetting));
    m_cardView->setHost(m_card.get());
}

void FrmPhoto::stopCardPoll()
{
    m_cardPollTimer->stop();
    const QSignalBlocker quiet(ui->CardEnable);
    ui->CardEnable->setChecked(false);
}

void FrmPhoto::CardEnable_Click(bool ticked)
{
    if (!ticked) {
        m_cardPollTimer->stop();
        return;
    }
    if (!m_card) {
        // Without the control there is nothing to poll.
        stopCardPoll();
        MessageBox::critical(this, MessageBox::productTitle(), m_cardError);
        return;
    }
    m_cardPollTimer->start();
}

void FrmPhoto::Timer1_Timer()
{
    // No step while one is under way (its read, its message box) or while a
    // window the desk opened over itself is still open.
    if (m_polling || m_ownModal || !m_card)
        return;
    // A grabbed still is pending: the candidate controls are disabled.
    if (!ui->cboStuNo->isEnabled())
        return;
    if (!ui->txtStuIdNo->text().isEmpty()) {
        ui->txtStuIdNo->clear();
        return;
    }
    m_polling = true;
    const auto done = qScopeGuard([this] { m_polling = false; });

    QString error;
    const QString number = m_card->readCardNumber(m_context.tree.cardPicDir() + QStringLiteral("/"), &error);
    if (!error.isEmpty()) {
        stopCardPoll();
        MessageBox::critical(this, MessageBox::productTitle(), error);
        return;
    }
    if (number.isEmpty())
        return;
    ui->txtStuIdNo->setText(number);
    // The number names files only when it is a safe name; the lookup runs
    // either way.
    const auto bmp = m_context.tree.cardPhoto(number, QStringLiteral(".bmp"));
    const auto jpg = m_context.tree.cardPhoto(number, QStringLiteral(".jpg"));
    if (bmp.ok() && jpg.ok()) {
        QString ignored;
        convertBmpToJpg(m_context.tree, bmp.path, jpg.path, &ignored);
    }
    FindStudentByIdCard();
}

void FrmPhoto::FindStudentByIdCard()
{
    const QString number = ui->txtStuIdNo->text();
    const auto stuNos = m_store.candidatesByIdNumber(m_selClass, number);
    if (!stuNos) {
        showDatabaseFailure();
        return;
    }
    if (stuNos->isEmpty()) {
        MessageBox::information(this, kCardScanTitle, kCardNotFound);
        return;
    }
    if (stuNos->size() == 1) {
        if (!stuNos->first().isEmpty())
            chooseCandidate(stuNos->first());
        return;
    }
    MessageBox::show(this, MessageBox::productTitle(),
                     QStringLiteral("身份证") + number + QStringLiteral("找到多条记录，请禁止无关场次摄像！"),
                     MessageBox::Icon::None);
    openOwnModalWindow(core::WindowName::Sessions);
}

// ---------------------------------------------------------------------------
// The automatic upload

void FrmPhoto::prepareAutomaticUpload()
{
    QString error;
    if (!m_upload->prepare(&error))
        MessageBox::critical(this, MessageBox::productTitle(), error);
    if (ui->checkUpDate->isChecked())
        switchOnAutomaticUpload(false);
}

void FrmPhoto::checkUpDate_Click(bool ticked)
{
    if (ticked) {
        switchOnAutomaticUpload(true);
        return;
    }
    // The state stays: ticking the box again goes on from it.
    m_uploadTimer->stop();
}

void FrmPhoto::switchOnAutomaticUpload(bool sayWhy)
{
    QString error;
    switch (m_upload->switchOnTest(&error)) {
    case AutomaticUpload::SwitchOn::Allowed:
        m_uploadTimer->start();
        break;
    case AutomaticUpload::SwitchOn::RegistrationPending:
        stopAutomaticUpload();
        if (sayWhy)
            MessageBox::information(this, MessageBox::productTitle(), kRegistrationPending);
        break;
    case AutomaticUpload::SwitchOn::Failed:
        stopAutomaticUpload();
        MessageBox::critical(this, MessageBox::productTitle(), error);
        break;
    }
}

void FrmPhoto::stopAutomaticUpload()
{
    m_uploadTimer->stop();
    ui->checkUpDate->setChecked(false);
}

void FrmPhoto::UploadTick()
{
    ui->Label6->setText(m_upload->countsText());
    QString error;
    switch (m_upload->tick(&error)) {
    case AutomaticUpload::TickResult::Going:
        break;
    // Switched off before the box: its event loop must not run more ticks.
    case AutomaticUpload::TickResult::ConnectionLost:
        stopAutomaticUpload();
        MessageBox::show(this, MessageBox::productTitle(), kUploadConnectionLost, MessageBox::Icon::None);
        break;
    case AutomaticUpload::TickResult::Failed:
        stopAutomaticUpload();
        MessageBox::critical(this, MessageBox::productTitle(), error);
        break;
    }
}

void FrmPhoto::Label6_Click()
{
    if (!m_upload->log().isEmpty())
        MessageBox::show(this, MessageBox::productTitle(), m_upload->log(), MessageBox::Icon::None);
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
                cboStuNo_Enter();
                return true;
            }
        }
    } else if (watched == ui->Label6) {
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

void FrmPhoto::showDatabaseFailure()
{
    MessageBox::critical(this, MessageBox::productTitle(), m_store.lastError());
}

} // namespace desk
