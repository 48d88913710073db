#pragma once

#include "platform/component/Control.h"

#include <QString>

namespace desk {

using BoxIcon = platform::MessageIcon;

// The desk's boxes: a message with an OK button, returning once it is
// closed. The desk form shows them; tests record them.
class DeskBoxes {
public:
    virtual ~DeskBoxes() = default;

    // Under the product's title.
    virtual void tell(const QString& text, BoxIcon icon) = 0;
    virtual void tellTitled(const QString& title, const QString& text, BoxIcon icon) = 0;
};

} // namespace desk
