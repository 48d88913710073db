#pragma once

// What a component object that is a control offers its host beside its
// dispatch interface, and what the host lends it: the site, through which
// the control shows its messages, asks to be redrawn and reads the host's
// ambient values, and the surface it draws on. Every call is noexcept: no
// exception crosses the library boundary.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class MessageIcon { None, Information, Warning, Critical };

// A rectangle of 32-bit pixels the host lends for one drawing: 0xAARRGGBB
// in native byte order (what QImage::Format_RGB32 holds), rows of stride
// bytes, top row first. The control draws into (0, 0, width, height).
struct DrawSurface {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

// The host's side of a control. Texts are UTF-8.
class ControlSite {
public:
    // A modal message box owned by the host's window, with an OK button.
    virtual void showMessage(const std::string& title, const std::string& text, MessageIcon icon) noexcept = 0;
    // The control's look changed: the host draws it again.
    virtual void invalidate() noexcept = 0;
    // A value the host holds for its controls; empty when it has none.
    virtual std::string ambient(std::string_view name) const noexcept = 0;

protected:
    ~ControlSite() = default;
};

// The control's side. The site stays the host's; it is used until the host
// sets another (or none) or destroys the object.
class Control {
public:
    virtual void setSite(ControlSite* site) noexcept = 0;
    virtual void draw(const DrawSurface& surface) noexcept = 0;

protected:
    ~Control() = default;
};

} // namespace platform
