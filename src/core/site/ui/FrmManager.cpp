/*
 * Operator list dialog. It fills a QStandardItemModel from OperatorStore::list, opens
 * FrmManagerCard modal to add and change operators, and deletes through OperatorStore::remove. The
 * right to manage operators is checked in the constructor, when the window shows, and again in
 * each button slot before anything happens.
 */
#include "core/site/ui/FrmManager.h"
#include "ui_FrmManager.h"

#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"
#include "core/site/OperatorStore.h"
#include "core/site/ui/FrmManagerCard.h"

#include <QHeaderView>
#include <QStandardItemModel>

namespace core {

namespace {
QStandardItem* rightItem(bool granted)
{
    // The model takes ownership of each item once it is appended.
    auto* item = new QStandardItem(granted ? QStringLiteral("是") : QStringLiteral("否"));
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}
} // namespace

FrmManager::FrmManager(AppContext& context, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FrmManager>())
    , m_context(context)
    , m_model(new QStandardItemModel(this))
{
    ui->setupUi(this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("用户代码"), QStringLiteral("用户姓名"),
                                        QStringLiteral("管理权"), QStringLiteral("审核权"), QStringLiteral("操作权")});
    ui->DataGrid1->setModel(m_model);
    ui->DataGrid1->verticalHeader()->hide();
    ui->DataGrid1->horizontalHeader()->setStretchLastSection(true);

    connect(ui->Cmdaddnew, &QPushButton::clicked, this, &FrmManager::Cmdaddnew_Click);
    connect(ui->cmdmodify, &QPushButton::clicked, this, &FrmManager::cmdmodify_Click);
    connect(ui->Cmddelete, &QPushButton::clicked, this, &FrmManager::Cmddelete_Click);
    connect(ui->Cmdclose, &QPushButton::clicked, this, &QDialog::close);

    // The menu item is only one guard; the window checks the right itself.
    if (permitted()) {
        // Without the right the list stays empty and the add, change and delete buttons are
        // disabled.
        reload();
    } else {
        for (QPushButton* button : {ui->Cmdaddnew, ui->cmdmodify, ui->Cmddelete})
            button->setEnabled(false);
    }
}

FrmManager::~FrmManager() = default;

bool FrmManager::permitted() const
{
    return OperatorStore::mayManageOperators(m_context.loginUserNo);
}

void FrmManager::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_refusalShown limits the refusal to the first show.
    if (permitted() || m_refusalShown)
        return;
    m_refusalShown = true;
    MessageBox::critical(this, MessageBox::productTitle(), OperatorStore::noRightText);
    // Queued so that reject runs after the show has finished, not inside the show event.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void FrmManager::reload()
{
    // Cleared first, so a failed read leaves an empty grid.
    m_model->removeRows(0, m_model->rowCount());
    const auto operators = OperatorStore(*m_context.database).list();
    if (!operators) {
        MessageBox::critical(this, MessageBox::productTitle(), m_context.database->lastError());
        return;
    }
    for (const OperatorRow& row : *operators) {
        m_model->appendRow({new QStandardItem(row.userNo), new QStandardItem(row.userName), rightItem(row.manager),
                            rightItem(row.cheaker), rightItem(row.normal)});
    }
    // The first row becomes current, so change and delete have a target.
    if (m_model->rowCount() > 0)
        ui->DataGrid1->setCurrentIndex(m_model->index(0, ColUserNo));
}

int FrmManager::currentRow() const
{
    const QModelIndex index = ui->DataGrid1->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void FrmManager::openEditor(qint16 flag, const QString& userNo)
{
    // The row number is kept, not the code. With 5 rows and row 4 current, a reload to 4 rows
    // fails the range test and leaves row 0 current, as set by reload.
    const int row = currentRow();
    {
        // The editor lives only in this scope, so it is destroyed before the list is reread.
        FrmManagerCard card(m_context, this);
        card.gManagerCardFlag = flag;
        card.gUserNo = userNo;
        card.exec();
    }
    reload();
    if (row >= 0 && row < m_model->rowCount())
        ui->DataGrid1->setCurrentIndex(m_model->index(row, ColUserNo));
}

void FrmManager::Cmdaddnew_Click()
{
    if (permitted())
        openEditor(FrmManagerCard::AddMode, QString());
}

void FrmManager::cmdmodify_Click()
{
    const int row = currentRow();
    if (permitted() && row >= 0)
        openEditor(FrmManagerCard::ChangeMode, m_model->item(row, ColUserNo)->text());
}

void FrmManager::Cmddelete_Click()
{
    const int row = currentRow();
    if (!permitted() || row < 0)
        return;
    const QString title = MessageBox::productTitle();
    if (MessageBox::show(this, title, OperatorStore::deleteQuestionText, MessageBox::Icon::Information,
                         MessageBox::Yes | MessageBox::No)
        != MessageBox::Yes)
        return;
    // On success only the model row is removed; the list is not reread.
    const auto result = OperatorStore(*m_context.database).remove(m_model->item(row, ColUserNo)->text());
    if (result.status != OperatorStore::DeleteStatus::Deleted) {
        MessageBox::critical(this, title, result.message);
        return;
    }
    m_model->removeRow(row);
}

} // namespace core
