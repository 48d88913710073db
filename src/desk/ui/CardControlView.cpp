/*
 * Hands its painting to the CardReaderHost set on it, which renders at the widget's current size;
 * without a host it paints white.
 */
#include "desk/ui/CardControlView.h"

#include "desk/CardReaderHost.h"

#include <QPainter>

namespace desk {

CardControlView::CardControlView(QWidget* parent)
    : QWidget(parent)
{
}

void CardControlView::setHost(CardReaderHost* host)
{
    m_host = host;
    update();
}

void CardControlView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_host)
        painter.drawImage(0, 0, m_host->render(size()));
    else
        painter.fillRect(rect(), Qt::white);
}

} // namespace desk
