/*
 * Shows the view's questions and failures as message boxes under the product title, parented to
 * dialogParent().
 */
#include "import/ImportView.h"

#include "core/shell/MessageBox.h"

namespace importer {

using core::MessageBox;

bool ImportView::confirm(const QString& question)
{
    // Only Yes counts; any other button reads as no.
    return MessageBox::show(dialogParent(), MessageBox::productTitle(), question, MessageBox::Icon::Information,
                            MessageBox::Buttons(MessageBox::Yes) | MessageBox::No)
        == MessageBox::Yes;
}

void ImportView::showFailure(const QString& message)
{
    MessageBox::show(dialogParent(), MessageBox::productTitle(), message, MessageBox::Icon::Critical);
}

} // namespace importer
