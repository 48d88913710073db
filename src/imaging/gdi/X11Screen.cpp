// The screen through Xlib: images are read with XGetImage and written with
// XPutImage; window geometry comes from the server. Every request that can
// fail on a bad window id runs inside an error trap, so that a stale id gives
// a failure instead of Xlib's default handler ending the process.
#include "imaging/gdi/Screen.h"

#include "imaging/gdi/PixelRows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace imvertia::gdi {

namespace {

// XSetErrorHandler is process-wide: one trap at a time.
std::mutex g_trapMutex;
// Error code that recordError saw while a trap was active; 0 means none. Traps reset and read it
// while holding g_trapMutex.
int g_trappedError = 0;

// Keeps the code instead of letting the default handler end the process; a later error in the same
// trap overwrites an earlier one.
int recordError(Display*, XErrorEvent* event)
{
    g_trappedError = event->error_code;
    return 0;
}

// Guards one stretch of X requests and holds g_trapMutex for its whole life. The mutex is not
// recursive, so a second trap on the same thread would block: traps must never nest.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display)
        : m_lock(g_trapMutex)
        , m_display(display)
    {
        // Flushes requests made before the trap, so their errors reach the previous handler and
        // not this one.
        XSync(m_display, False);
        g_trappedError = 0;
        m_previous = XSetErrorHandler(recordError);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    ~ErrorTrap()
    {
        // Syncs before restoring, so errors of the trapped requests still land in recordError.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }

    bool failed()
    {
        // X errors arrive asynchronously; the round trip makes the error of every request sent so
        // far reach the handler before the check.
        XSync(m_display, False);
        return g_trappedError != 0;
    }

private:
    // Declared first, so the lock is taken before the handler is swapped and released only after
    // the destructor has restored it.
    std::lock_guard<std::mutex> m_lock;
    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

// Frame sizes are added to window coordinates in 64 bits; a result outside int32 sticks at the
// nearer limit.
std::int32_t clampToInt32(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

class X11Screen final : public Screen {
public:
    explicit X11Screen(Display* display)
        : m_display(display)
        , m_screen(DefaultScreen(display))
        , m_root(RootWindow(display, m_screen))
        , m_visual(DefaultVisual(display, m_screen))
        , m_depth(DefaultDepth(display, m_screen))
    {
    }
    // Each X11Screen owns its connection.
    ~X11Screen() override { XCloseDisplay(m_display); }

    Size size() override { return {DisplayWidth(m_display, m_screen), DisplayHeight(m_display, m_screen)}; }
    int bitsPerPixel() override { return m_depth; }

    std::optional<Size> drawableSize(WindowId window) override
    {
        // Window 0 is the root, whose size is the screen's.
        if (window == 0)
            return size();
        const std::optional<XWindowAttributes> attributes = attributesOf(window);
        if (!attributes)
            return std::nullopt;
        return Size{attributes->width, attributes->height};
    }

    bool read(WindowId window, const Rect& area, std::uint32_t* out) override
    {
        // Palette visuals are refused, because pixels are converted only through the red, green
        // and blue masks.
        if (!trueColour() || area.empty())
            return false;
        ErrorTrap trap(m_display);
        // The area is in the window's coordinates; out must hold width * height pixels, in rows of
        // width.
        ImagePtr image(XGetImage(m_display, drawable(window), area.left, area.top, unsigned(area.width()),
                                 unsigned(area.height()), AllPlanes, ZPixmap));
        if (trap.failed() || !image)
            return false;
        const int width = int(area.width()), height = int(area.height());
        // Fast path: words already laid out as 0x00RRGGBB are copied. Otherwise each pixel goes
        // through XGetPixel and the visual's masks.
        const bool plain = plainImage(*image);
        for (int y = 0; y < height; ++y) {
            std::uint32_t* row = out + std::size_t(y) * std::size_t(width);
            if (plain) {
                const char* line = image->data + std::ptrdiff_t(y) * image->bytes_per_line;
                for (int x = 0; x < width; ++x) {
                    std::uint32_t pixel;
                    std::memcpy(&pixel, line + 4 * x, 4);
                    // The top byte holds padding or alpha, not colour, and is cleared.
                    row[x] = pixel & 0xFFFFFF;
                }
            } else {
                for (int x = 0; x < width; ++x) {
                    const unsigned long pixel = XGetPixel(image.get(), x, y);
                    row[x] = rgb(maskedChannel(std::uint32_t(pixel), std::uint32_t(m_visual->red_mask)),
                                 maskedChannel(std::uint32_t(pixel), std::uint32_t(m_visual->green_mask)),
                                 maskedChannel(std::uint32_t(pixel), std::uint32_t(m_visual->blue_mask)));
                }
            }
        }
        return true;
    }

    bool write(WindowId window, const Rect& area, const std::uint32_t* pixels) override
    {
        if (!trueColour() || area.empty())
            return false;
        const int width = int(area.width()), height = int(area.height());
        // XDestroyImage frees the data with free().
        auto* data = static_cast<char*>(std::calloc(std::size_t(width) * std::size_t(height), 4));
        if (!data)
            return false;
        // Offset 0 and 32-bit row padding; a bytes_per_line of 0 lets Xlib compute the stride from
        // the width and bits per pixel.
        ImagePtr image(XCreateImage(m_display, m_visual, unsigned(m_depth), ZPixmap, 0, data, unsigned(width),
                                    unsigned(height), 32, 0));
        if (!image) {
            std::free(data);
            return false;
        }
        for (int y = 0; y < height; ++y) {
            const std::uint32_t* row = pixels + std::size_t(y) * std::size_t(width);
            // Fast path: a row of 0x00RRGGBB words is copied as it stands; other layouts are
            // packed pixel by pixel through toPixel.
            if (plainImage(*image)) {
                char* line = image->data + std::ptrdiff_t(y) * image->bytes_per_line;
                std::memcpy(line, row, std::size_t(width) * 4);
            } else {
                for (int x = 0; x < width; ++x)
                    XPutPixel(image.get(), x, y, toPixel(row[x]));
            }
        }
        // The trap covers only the put request, because building the image sends nothing to the
        // server.
        ErrorTrap trap(m_display);
        XPutImage(m_display, drawable(window), DefaultGC(m_display, m_screen), image.get(), 0, 0, area.left, area.top,
                  unsigned(width), unsigned(height));
        return !trap.failed();
    }

    std::optional<Rect> windowRect(WindowId window) override
    {
        const std::optional<Rect> client = clientRect(window);
        const std::optional<XWindowAttributes> attributes = attributesOf(window);
        if (!client || !attributes)
            return std::nullopt;
        // The border width is added on each side and the frame extents widen it further. Example:
        // client {100,50,740,530}, border 1, frame left 2, right 2, top 30, bottom 2 gives
        // {97,19,743,533}.
        std::int64_t left = attributes->border_width, right = left, top = left, bottom = left;
        if (const std::optional<std::array<long, 4>> frame = frameExtents(window)) {
            left += (*frame)[0];
            right += (*frame)[1];
            top += (*frame)[2];
            bottom += (*frame)[3];
        }
        return Rect{clampToInt32(client->left - left), clampToInt32(client->top - top),
                    clampToInt32(client->right + right), clampToInt32(client->bottom + bottom)};
    }

    std::optional<Rect> clientRect(WindowId window) override
    {
        // The root has no client area here, so windowRect of 0 is nullopt as well.
        if (window == 0)
            return std::nullopt;
        const std::optional<XWindowAttributes> attributes = attributesOf(window);
        if (!attributes)
            return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        ErrorTrap trap(m_display);
        // Maps the window's own origin to root coordinates, which gives its client area's top-left
        // on the screen; False when the window is on another screen.
        const Bool sameScreen = XTranslateCoordinates(m_display, Window(window), m_root, 0, 0, &x, &y, &child);
        if (trap.failed() || !sameScreen)
            return std::nullopt;
        return rectOf(x, y, attributes->width, attributes->height);
    }

private:
    // Pixels stored as little-endian 0x00RRGGBB words.
    static bool plainImage(const XImage& image)
    {
        return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000
            && image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
    }

    Drawable drawable(WindowId window) const { return window ? Window(window) : m_root; }

    bool trueColour() const
    {
        return (m_visual->c_class == TrueColor || m_visual->c_class == DirectColor) && m_visual->red_mask
            && m_visual->green_mask && m_visual->blue_mask;
    }

    unsigned long toPixel(std::uint32_t colour) const
    {
        // Scales an 8-bit channel to the mask's width and moves it into place. Example: when bits
        // is 5, 0xFF becomes 0x1F before the shift; when bits is 10, 0xFF becomes 0x3FC.
        const auto place = [](unsigned value, unsigned long mask) -> unsigned long {
            const int shift = MaskShift(std::uint32_t(mask));
            const int bits = 8 - MaskScaleShift(std::uint32_t(mask));
            const unsigned scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
            return (static_cast<unsigned long>(scaled) << shift) & mask;
        };
        return place(redOf(colour), m_visual->red_mask) | place(greenOf(colour), m_visual->green_mask)
            | place(blueOf(colour), m_visual->blue_mask);
    }

    std::optional<XWindowAttributes> attributesOf(WindowId window)
    {
        XWindowAttributes attributes{};
        ErrorTrap trap(m_display);
        const Status status = XGetWindowAttributes(m_display, drawable(window), &attributes);
        if (trap.failed() || !status)
            return std::nullopt;
        return attributes;
    }

    // Left, right, top and bottom of the frame a window manager drew.
    std::optional<std::array<long, 4>> frameExtents(WindowId window)
    {
        // True asks only for an existing atom: None means no client ever registered the name, so
        // no window manager supplies frame extents.
        const Atom property = XInternAtom(m_display, "_NET_FRAME_EXTENTS", True);
        if (property == None)
            return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ErrorTrap trap(m_display);
        // Reads at most 4 values of type CARDINAL; a property of another type, format or length is
        // ignored.
        const int status = XGetWindowProperty(m_display, Window(window), property, 0, 4, False, XA_CARDINAL, &type,
                                              &format, &count, &after, &data);
        std::optional<std::array<long, 4>> extents;
        if (!trap.failed() && status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data) {
            const long* values = reinterpret_cast<const long*>(data); // format 32 arrives as longs
            extents = std::array<long, 4>{};
            for (int i = 0; i < 4; ++i)
                (*extents)[std::size_t(i)] = std::clamp<long>(values[i], 0, 65535);
        }
        // Freed whether or not the values were used.
        if (data)
            XFree(data);
        return extents;
    }

    Display* m_display;
    int m_screen;
    Window m_root;
    Visual* m_visual;
    int m_depth;
};

} // namespace

std::shared_ptr<Screen> openX11Screen()
{
    const char* name = std::getenv("DISPLAY");
    // An unset or empty DISPLAY gives null at once.
    if (!name || !*name)
        return nullptr;
    Display* display = XOpenDisplay(name);
    if (!display)
        return nullptr;
    // The screen takes over the connection and closes it when the last shared owner lets go.
    return std::make_shared<X11Screen>(display);
}

} // namespace imvertia::gdi
