/*
 * Captures frames from a Linux video device through libv4l2 using memory-mapped streaming buffers.
 * openDevice checks the device, negotiates RGB24, maps and queues the buffers and starts
 * streaming. readFrame drains the filled buffers and requeues them, and closeDevice undoes all of
 * it. fail records errno and calls closeDevice. describe works with or without an open device, and
 * videoDevices lists the candidate nodes.
 */
#include "platform/capture/V4l2Source.h"

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::capture {

namespace {

constexpr int kRequestedWidth = 640;
constexpr int kRequestedHeight = 480;
constexpr unsigned kBufferCount = 4;

// Retries calls interrupted by a signal, so EINTR never reaches the callers as a failure.
int xioctl(int fd, unsigned long request, void* arg)
{
    int result;
    do {
        result = v4l2_ioctl(fd, request, arg);
    } while (result == -1 && errno == EINTR);
    return result;
}

} // namespace

V4l2Source::V4l2Source(QString devicePath, QObject* parent)
    : CaptureSource(parent)
    , m_path(std::move(devicePath))
{
}

V4l2Source::~V4l2Source()
{
    release();
}

DriverDescription V4l2Source::describe() const
{
    // When the source is not connected, describe opens and closes its own descriptor, so it can
    // name a camera before connectDriver.
    const bool own = m_fd < 0;
    const int fd = own ? ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : m_fd;
    if (fd < 0)
        return {};
    DriverDescription description;
    v4l2_capability cap{};
    if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
        description.name = QString::fromUtf8(reinterpret_cast<const char*>(cap.card));
        // The version field packs three bytes; 0x050F02 reads as "5.15.2".
        description.version = QStringLiteral("%1.%2.%3")
                                  .arg((cap.version >> 16) & 0xff)
                                  .arg((cap.version >> 8) & 0xff)
                                  .arg(cap.version & 0xff);
    }
    if (own)
        ::close(fd);
    return description;
}

bool V4l2Source::fail(const char* step)
{
    m_error =
        QStringLiteral("%1: %2: %3").arg(m_path, QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
    // closeDevice does nothing while m_fd is still -1, so failures before v4l2_fd_open leave only
    // m_error behind.
    closeDevice();
    return false;
}

bool V4l2Source::openDevice()
{
    m_error.clear();
    // Non-blocking, so that a preview tick never waits for the camera.
    // The capabilities are asked for before libv4l2 takes the descriptor over,
    // so that a file that is no video device is refused without its noise.
    const int fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail("open");
    v4l2_capability cap{};
    if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) {
        // errno is saved around close so that fail reports the ioctl's error, not close's.
        const int error = errno;
        ::close(fd);
        errno = error;
        return fail("not a video device");
    }
    m_fd = v4l2_fd_open(fd, 0);
    if (m_fd < 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return fail("libv4l2");
    }
    // When device_caps is present, it describes this node rather than the whole physical device.
    const quint32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        errno = ENODEV;
        return fail("no streaming capture");
    }

    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = kRequestedWidth;
    format.fmt.pix.height = kRequestedHeight;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(m_fd, VIDIOC_S_FMT, &format) != 0)
        return fail("set format");
    // The driver may change the requested size or format. Only RGB24 with a nonzero size is
    // accepted, and the size the driver settled on is kept.
    if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24 || format.fmt.pix.width == 0 || format.fmt.pix.height == 0) {
        errno = EINVAL;
        return fail("RGB24 not available");
    }
    m_width = int(format.fmt.pix.width);
    m_height = int(format.fmt.pix.height);
    // A driver reporting 0 bytes per line for a 640-pixel width still gets 1920, a tightly packed
    // RGB24 row.
    m_bytesPerLine = int(qMax<quint32>(format.fmt.pix.bytesperline, format.fmt.pix.width * 3));

    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(m_fd, VIDIOC_REQBUFS, &request) != 0)
        return fail("request buffers");
    // The driver may grant a different number of buffers than the four asked for; zero is treated
    // as out of memory.
    if (request.count == 0) {
        errno = ENOMEM;
        return fail("request buffers");
    }
    for (unsigned i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (xioctl(m_fd, VIDIOC_QUERYBUF, &buffer) != 0)
            return fail("query buffer");
        void* start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
        if (start == MAP_FAILED)
            return fail("map buffer");
        // Each mapping is recorded before queueing, so closeDevice still unmaps it if QBUF fails.
        m_buffers.push_back({start, buffer.length});
        if (xioctl(m_fd, VIDIOC_QBUF, &buffer) != 0)
            return fail("queue buffer");
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(m_fd, VIDIOC_STREAMON, &type) != 0)
        return fail("start streaming");
    m_streaming = true;
    return true;
}

Capabilities V4l2Source::deviceCapabilities() const
{
    return {QSize(m_width, m_height), QStringLiteral("RGB24")};
}

QImage V4l2Source::readFrame()
{
    if (m_fd < 0 || !m_streaming)
        return {};
    // Drain what has arrived and keep only the newest frame.
    QImage newest;
    for (;;) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (xioctl(m_fd, VIDIOC_DQBUF, &buffer) != 0)
            break; // EAGAIN: nothing more for now
        // A buffer is used only if its index is known, it holds a full frame of bytesPerLine x
        // height, and the driver flagged no error; other buffers are requeued unread.
        if (buffer.index < m_buffers.size()
            && size_t(m_bytesPerLine) * size_t(m_height) <= m_buffers[buffer.index].length
            && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
            const auto* data = static_cast<const uchar*>(m_buffers[buffer.index].start);
            // copy() is needed because the mapped memory goes back to the driver just below and
            // will be overwritten.
            newest = QImage(data, m_width, m_height, m_bytesPerLine, QImage::Format_RGB888).copy();
        }
        if (xioctl(m_fd, VIDIOC_QBUF, &buffer) != 0)
            break;
    }
    // Null when no frame arrived since the last call; refresh then keeps the previous picture.
    return newest;
}

void V4l2Source::unmapAll()
{
    for (const Buffer& buffer : m_buffers)
        v4l2_munmap(buffer.start, buffer.length);
    m_buffers.clear();
}

void V4l2Source::closeDevice()
{
    if (m_fd < 0)
        return;
    if (m_streaming) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(m_fd, VIDIOC_STREAMOFF, &type);
        m_streaming = false;
    }
    unmapAll();
    v4l2_close(m_fd);
    // With m_fd at -1, repeated calls, such as from release and then the destructor, do nothing.
    m_fd = -1;
}

QStringList videoDevices()
{
    static const QRegularExpression pattern(QStringLiteral("^video(\\d+)$"));
    QList<QPair<int, QString>> found;
    // Device nodes appear as system entries, hence QDir::System.
    const QStringList entries =
        QDir(QStringLiteral("/dev")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const auto match = pattern.match(entry);
        if (match.hasMatch())
            found.append({match.captured(1).toInt(), QStringLiteral("/dev/") + entry});
    }
    // Sorting by number puts video2 before video10, which a plain name sort would not.
    std::sort(found.begin(), found.end());
    QStringList devices;
    for (const auto& item : found)
        devices.append(item.second);
    return devices;
}

} // namespace platform::capture
