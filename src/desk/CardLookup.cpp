/*
 * Ties the card reader control to the desk view. The constructor wires the control's messages and
 * redraws to the view and passes the reader settings as ambients. pollStep reads one card and
 * converts its photo, and findByCardNumber maps the number shown to a candidate of the enabled
 * sessions.
 */
#include "desk/CardLookup.h"

#include "core/context/ProgramContext.h"
#include "desk/CardReaderHost.h"
#include "desk/PhotoSave.h"

#include <QScopeGuard>

namespace desk {

const QString CardLookup::SerialPortsSetting = QStringLiteral("reader/serial_ports");
const QString CardLookup::UsbDeviceSetting = QStringLiteral("reader/usb_device");

CardLookup::CardLookup(core::ProgramContext& context, DeskStore& store, const DeskCandidates& candidates,
                       CardLookupView& view)
    : m_context(context)
    , m_store(store)
    , m_candidates(candidates)
    , m_view(view)
{
    m_reader = CardReaderHost::create(context.tree.componentRegistry(), &m_readerError);
    // Without a control the error stays in m_readerError for switchOn to show, and no callbacks
    // are wired.
    if (!m_reader)
        return;
    m_reader->onMessage = [this](const QString& title, const QString& text, BoxIcon icon) {
        m_view.tellTitled(title, text, icon);
    };
    m_reader->onInvalidate = [this] { m_view.redrawCard(); };
    m_reader->ambients.insert(CardReaderHost::SerialPortsAmbient, context.settings.value(SerialPortsSetting));
    m_reader->ambients.insert(CardReaderHost::UsbDeviceAmbient, context.settings.value(UsbDeviceSetting));
}

CardLookup::~CardLookup() = default;

bool CardLookup::switchOn()
{
    if (m_reader)
        return true;
    // Without the control there is nothing to poll.
    m_view.stopCardPoll();
    m_view.tell(m_readerError, BoxIcon::Critical);
    return false;
}

void CardLookup::pollStep()
{
    if (m_polling || m_view.ownWindowOpen() || !m_reader || m_view.stillPending())
        return;
    if (!m_view.cardNumber().isEmpty()) {
        m_view.setCardNumber(QString());
        return;
    }
    // m_polling guards the step while the reader call runs; the scope guard below clears it on
    // every return.
    m_polling = true;
    const auto done = qScopeGuard([this] { m_polling = false; });

    QString error;
    const QString number = m_reader->readCardNumber(m_context.tree.cardPicDir() + QStringLiteral("/"), &error);
    // A failed read stops the poll, so the error box is not shown again each second.
    if (!error.isEmpty()) {
        m_view.stopCardPoll();
        m_view.tell(error, BoxIcon::Critical);
        return;
    }
    if (number.isEmpty())
        return;
    m_view.setCardNumber(number);
    // The number names files only when it is a safe name; the lookup runs
    // either way.
    const auto bmp = m_context.tree.cardPhoto(number, QStringLiteral(".bmp"));
    const auto jpg = m_context.tree.cardPhoto(number, QStringLiteral(".jpg"));
    // The bitmap is converted only when both names are safe; a failed conversion is ignored and
    // the lookup still runs.
    if (bmp.ok() && jpg.ok()) {
        QString ignored;
        convertBmpToJpg(m_context.tree, bmp.path, jpg.path, &ignored);
    }
    findByCardNumber();
}

void CardLookup::findByCardNumber()
{
    const QString number = m_view.cardNumber();
    const auto stuNos = m_store.candidatesByIdNumber(m_candidates.sessions(), number);
    if (!stuNos) {
        m_view.tell(m_store.lastError(), BoxIcon::Critical);
        return;
    }
    if (stuNos->isEmpty()) {
        m_view.tellTitled(QStringLiteral("身份证扫描"), QStringLiteral("考生库中未找到对应的考生信息！"),
                          BoxIcon::Information);
        return;
    }
    if (stuNos->size() == 1) {
        // One match with an empty student number chooses nothing.
        if (!stuNos->first().isEmpty())
            m_view.chooseCandidate(stuNos->first());
        return;
    }
    // With more than one match the user is told, and the sessions window opens so that unrelated
    // sessions can be switched off.
    m_view.tell(QStringLiteral("身份证") + number + QStringLiteral("找到多条记录，请禁止无关场次摄像！"),
                BoxIcon::None);
    m_view.openSessionsWindow();
}

} // namespace desk
