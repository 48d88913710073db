#pragma once

#include <QWidget>

namespace desk {

class CardReaderHost;

// The surface on which the ID-card reader control draws itself: the last
// card photo stretched over the widget, or white.
class CardControlView : public QWidget {
    Q_OBJECT
public:
    explicit CardControlView(QWidget* parent = nullptr);
    void setHost(CardReaderHost* host);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardReaderHost* m_host = nullptr;
};

} // namespace desk
