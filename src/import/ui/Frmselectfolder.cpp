#include "import/ui/Frmselectfolder.h"

#include "ui_Frmselectfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTimer>

namespace importer {

namespace {

// The folder the picker opens at: the box's folder when it names one that
// exists, else the fallback, else the process's current folder.
QString startFolder(const QLineEdit* folderBox, const QString& fallbackFolder)
{
    for (const QString& candidate : {folderBox ? folderBox->text().trimmed() : QString(), fallbackFolder}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    }
    return QDir::currentPath();
}

// Whether path is folder or lies below it.
bool within(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

} // namespace

Frmselectfolder::Frmselectfolder(QLineEdit* folderBox, const QString& fallbackFolder, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Frmselectfolder>())
    , m_model(new QFileSystemModel(this))
    , m_folderBox(folderBox)
{
    ui->setupUi(this);
    setModal(true);

    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    ui->Dir1->setModel(m_model);
    ui->Dir1->setSortingEnabled(true);
    ui->Dir1->sortByColumn(0, Qt::AscendingOrder);
    for (int column = 1; column < m_model->columnCount(); ++column)
        ui->Dir1->hideColumn(column);

    // The drives of this computer are its mounted volumes.
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots.append(volume.rootPath());
    }
    roots.sort();
    const QString current = startFolder(folderBox, fallbackFolder);
    const QString currentRoot = QStorageInfo(current).rootPath();
    if (!roots.contains(currentRoot))
        roots.prepend(currentRoot);
    ui->Drive1->addItems(roots);
    m_driveIndex = static_cast<int>(roots.indexOf(currentRoot));
    ui->Drive1->setCurrentIndex(m_driveIndex);

    m_model->setRootPath(currentRoot);
    ui->Dir1->setRootIndex(m_model->index(currentRoot));
    openFolder(current);
    // The model reads folders in the background: the tree can show and
    // scroll to the opened folder only once its parents are read.
    // A highlight the operator moved elsewhere meanwhile stays.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        const QModelIndex highlighted = ui->Dir1->currentIndex();
        const QString at = highlighted.isValid() ? m_model->filePath(highlighted) : loaded;
        if (within(m_currentFolder, loaded) && within(m_currentFolder, at))
            openFolder(m_currentFolder);
    });

    // The model also inserts and sorts the folders above the opened one after
    // it was scrolled to, which pushes it out of sight: it is kept in sight
    // until the operator scrolls, clicks or types in the tree.
    const auto keep = [this] { QTimer::singleShot(0, this, &Frmselectfolder::keepInSight); };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, keep);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, keep);
    connect(ui->Dir1->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_following = false; });
    ui->Dir1->installEventFilter(this);
    ui->Dir1->viewport()->installEventFilter(this);

    connect(ui->Drive1, &QComboBox::currentIndexChanged, this, &Frmselectfolder::Drive1_Change);
    connect(ui->Dir1, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { openFolder(m_model->filePath(index)); });
    connect(ui->Command1, &QPushButton::clicked, this, &Frmselectfolder::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Frmselectfolder::Command2_Click);
}

Frmselectfolder::~Frmselectfolder() = default;

void Frmselectfolder::openFolder(const QString& path)
{
    m_currentFolder = path;
    const QModelIndex index = m_model->index(path);
    ui->Dir1->setCurrentIndex(index);
    ui->Dir1->expand(index);
    if (m_following)
        ui->Dir1->scrollTo(index);
}

void Frmselectfolder::keepInSight()
{
    const QModelIndex highlighted = ui->Dir1->currentIndex();
    if (m_following && highlighted.isValid() && m_model->filePath(highlighted) == m_currentFolder)
        ui->Dir1->scrollTo(highlighted);
}

bool Frmselectfolder::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        m_following = false;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void Frmselectfolder::Drive1_Change(int index)
{
    const QString root = ui->Drive1->itemText(index);
    if (!QDir(root).isReadable()) {
        // A drive that cannot be read: the folder tree stays where it was.
        const QSignalBlocker blocker(ui->Drive1);
        ui->Drive1->setCurrentIndex(m_driveIndex);
        return;
    }
    m_driveIndex = index;
    m_model->setRootPath(root);
    ui->Dir1->setRootIndex(m_model->index(root));
    m_following = true;
    openFolder(root);
}

void Frmselectfolder::Command1_Click()
{
    const QModelIndex highlighted = ui->Dir1->currentIndex();
    if (highlighted.isValid())
        m_currentFolder = m_model->filePath(highlighted);
    QString folder = QDir::toNativeSeparators(m_currentFolder);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    if (m_folderBox)
        m_folderBox->setText(folder);
    accept();
}

void Frmselectfolder::Command2_Click()
{
    reject();
}

} // namespace importer
