#pragma once

namespace core {
class WindowRegistry;
}

namespace desk {

// Registers the photographing desk (frmPhoto) and the windows it opens over
// itself: the photo size settings and the photo viewer.
void registerDeskWindows(core::WindowRegistry& windows);

} // namespace desk
