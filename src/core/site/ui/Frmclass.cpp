/*
 * Lists the exam sessions with their candidate counts and whether photographing is allowed, and
 * lets the operator allow, forbid or toggle the session of the current row. Each button or
 * double-click builds a fresh SessionRules over the context's database, passes it the current
 * row's code and hands the outcome to report. report shows any message and, where needed, rereads
 * the list through reload, which keeps the same session selected across the reread.
 */
#include "core/site/ui/Frmclass.h"
#include "ui_Frmclass.h"

#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"

#include <QHeaderView>
#include <QStandardItemModel>

namespace core {

namespace {
const QString kTitle = QStringLiteral("场次管理");
// Holds the enabled flag as a bool beside the shown text, so currentEnabled never has to parse the
// cell text.
constexpr int kEnabledRole = Qt::UserRole + 1;
} // namespace

Frmclass::Frmclass(AppContext& context, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Frmclass>())
    , m_context(context)
    , m_model(new QStandardItemModel(this))
{
    ui->setupUi(this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("场次"), QStringLiteral("考生人数"), QStringLiteral("允许摄像")});
    ui->DataGrid1->setModel(m_model);
    ui->DataGrid1->verticalHeader()->hide();
    ui->DataGrid1->horizontalHeader()->setStretchLastSection(true);

    connect(ui->Command1, &QPushButton::clicked, this, &Frmclass::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Frmclass::Command2_Click);
    connect(ui->Command3, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->DataGrid1, &QAbstractItemView::doubleClicked, this, &Frmclass::DataGrid1_DblClick);
    // The list is filled once here; after that only report rereads it.
    reload();
}

Frmclass::~Frmclass() = default;

void Frmclass::reload()
{
    // Read before the rows are removed, because clearing the model drops the current index.
    const QString keep = currentClsNo();
    SessionRules rules(*m_context.database);
    const auto sessions = rules.sessions();
    // The rows are cleared before the error check, so a failed read leaves the grid empty behind
    // the message.
    m_model->removeRows(0, m_model->rowCount());
    if (!sessions) {
        MessageBox::critical(this, kTitle, rules.lastError());
        return;
    }
    // Row 0 becomes current unless the remembered code turns up again. For example, with rows A, B
    // and C and B remembered, row 1 becomes current. An empty list selects nothing.
    int current = sessions->isEmpty() ? -1 : 0;
    for (const SessionRow& session : *sessions) {
        auto* code = new QStandardItem(session.clsNo);
        auto* count = new QStandardItem(QString::number(session.candidates));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* enable = new QStandardItem(session.enabled ? QStringLiteral("是") : QStringLiteral("否"));
        enable->setData(session.enabled, kEnabledRole);
        // The codes are compared without case. An empty remembered code, meaning there was no
        // current row before, never matches.
        if (session.clsNo.compare(keep, Qt::CaseInsensitive) == 0 && !keep.isEmpty())
            current = m_model->rowCount();
        m_model->appendRow({code, count, enable});
    }
    if (current >= 0)
        ui->DataGrid1->setCurrentIndex(m_model->index(current, ColClsNo));
}

QString Frmclass::currentClsNo() const
{
    const QModelIndex index = ui->DataGrid1->currentIndex();
    if (!index.isValid())
        return {};
    return m_model->item(index.row(), ColClsNo)->text();
}

bool Frmclass::currentEnabled() const
{
    const QModelIndex index = ui->DataGrid1->currentIndex();
    return index.isValid() && m_model->item(index.row(), ColEnable)->data(kEnabledRole).toBool();
}

void Frmclass::report(SessionRules::Outcome outcome, const SessionRules& rules)
{
    // Nothing and Refused leave the grid as it is. Failed shows the error and then rereads like
    // Changed.
    switch (outcome) {
    case SessionRules::Outcome::Nothing:
        return;
    case SessionRules::Outcome::Refused:
        MessageBox::information(this, kTitle, SessionRules::oneSessionText);
        return;
    case SessionRules::Outcome::Failed:
        MessageBox::critical(this, kTitle, rules.lastError());
        break;
    case SessionRules::Outcome::Changed:
        break;
    }
    reload();
}

void Frmclass::Command1_Click()
{
    SessionRules rules(*m_context.database);
    report(rules.allow(currentClsNo()), rules);
}

void Frmclass::Command2_Click()
{
    SessionRules rules(*m_context.database);
    report(rules.forbid(currentClsNo()), rules);
}

void Frmclass::DataGrid1_DblClick()
{
    SessionRules rules(*m_context.database);
    // The current row's stored flag tells toggle which way to switch.
    report(rules.toggle(currentClsNo(), currentEnabled()), rules);
}

} // namespace core
