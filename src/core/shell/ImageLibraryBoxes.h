#pragma once

namespace core {

// Shows the image library's JPEG messages as message boxes owned by the
// active window: "JPEG Fatal Error" with the critical icon, "JPEG Error"
// with none; each with an OK button. The converting thread waits for the
// box, shown on the user-interface thread.
void showImageLibraryMessagesAsBoxes();

} // namespace core
