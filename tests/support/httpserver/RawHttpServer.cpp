/*
 * A loopback TCP server with scripted misbehaviour. One background thread accepts one connection
 * at a time and reads a whole request (head plus Content-Length body). It counts that request,
 * writes the scripted bytes as they are, optionally follows them with endless 64 KiB chunks, and
 * then closes or resets the connection. State holds the listening socket, the stop flag and the
 * counters that the test thread and the server thread share. The constructor binds and starts the
 * thread, and the destructor sets the stop flag and joins it. Every blocking step runs in 50 ms
 * slices, so the thread sees the stop flag soon after it is set.
 */
#include "support/httpserver/RawHttpServer.h"

#include <QByteArrayList>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// How long the server waits for a step of a client before it gives up on
// the connection, and how often it looks whether it must stop.
constexpr int kClientPatienceMs = 10000;
// Used both as the poll slice and as the send time-out, so waitReadable gives up after 10000 / 50
// = 200 empty slices.
constexpr int kStopCheckMs = 50;

// Owns one descriptor and closes it on destruction; -1 means there is none to close.
class Socket {
public:
    explicit Socket(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return m_fd; }
    // Closes with a reset instead of an orderly close.
    void reset()
    {
        // Linger on with a zero time: the close in the destructor drops unsent data and sends an
        // RST instead of a FIN, so the reset only happens once the Socket goes out of scope.
        const linger abortive{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }

private:
    int m_fd;
};

// Waits until fd is readable; false at the stop or after the patience.
bool waitReadable(int fd, const std::atomic<bool>& stopped)
{
    // An interrupted slice (EINTR) still counts toward the patience, and a slice that times out
    // just loops, so the wait ends on readiness, the stop flag, a poll error or about 10 s.
    for (int waited = 0; waited < kClientPatienceMs && !stopped; waited += kStopCheckMs) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kStopCheckMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

// Reads the request head and its Content-Length body.
bool readRequest(int fd, const std::atomic<bool>& stopped)
{
    QByteArray received;
    qsizetype headEnd = -1;
    qsizetype expected = -1;
    char buffer[16 * 1024];
    // expected stays -1 until the blank line is seen, then holds head plus body length. Example:
    // "\r\n\r\n" at index 100 with Content-Length 5 gives 100 + 4 + 5 = 109 bytes to read.
    while (expected < 0 || received.size() < expected) {
        if (!waitReadable(fd, stopped))
            return false;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 means the client closed before the request was complete; such a request is not
        // counted.
        if (got <= 0)
            return false;
        received.append(buffer, got);
        // The assignment inside the test means the head is parsed only once; later reads only add
        // body bytes.
        if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
            qsizetype length = 0;
            // Lines split on '\n' keep their '\r', which trimmed() removes. When several
            // Content-Length headers appear, the last one wins, and a value that does not parse
            // counts as 0.
            for (const QByteArray& line : received.left(headEnd).split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = line.mid(colon + 1).trimmed().toLongLong();
            }
            expected = headEnd + 4 + length;
        }
    }
    return true;
}

// Sends all of data; false once the client has gone or the server stops.
bool sendAll(int fd, const QByteArray& data, const std::atomic<bool>& stopped)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        if (stopped)
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test program.
        const ssize_t wrote = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue; // the send time-out: look at the stop flag again
        if (wrote <= 0)
            return false;
        sent += wrote;
    }
    return true;
}

// One frame of HTTP/1.1 chunked encoding: the hex size "10000", CRLF, 65536 bytes of 'x', CRLF.
// The closing zero-size chunk is never sent.
QByteArray floodChunk()
{
    constexpr int size = 64 * 1024;
    return QByteArray::number(size, 16) + "\r\n" + QByteArray(size, 'x') + "\r\n";
}

} // namespace

// The atomics are written by one thread and read by the other: stopped by the destructor, requests
// and flooded by the server thread.
struct RawHttpServer::State {
    // The listener is created here, and a failed socket() leaves -1, which the server's
    // constructor turns into an exception.
    explicit State(const Answer& scripted)
        : answer(scripted)
        , listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
    }

    Answer answer;
    Socket listener;
    int port = 0;
    std::atomic<bool> stopped{false};
    std::atomic<int> requests{0};
    std::atomic<qint64> flooded{0};
    std::thread thread;

    void serve(int fd)
    {
        // Owning the descriptor here closes it on every early return below, with an orderly close.
        Socket connection(fd);
        // Sends wake up now and then to look at the stop flag.
        const timeval patience{0, kStopCheckMs * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        if (!readRequest(fd, stopped))
            return;
        // Counted before any answer is sent, so a test sees the request even when the client is
        // gone by the time the bytes are written.
        ++requests;
        if (!sendAll(fd, answer.bytes, stopped))
            return;
        if (answer.flood) {
            const QByteArray chunk = floodChunk();
            // This loop ends only when a send fails, that is, when the client has gone or the
            // server is stopping.
            while (sendAll(fd, chunk, stopped))
                flooded += chunk.size();
        }
        // Reached only after the answer (and flood) went out; the early returns above close
        // normally even for Ending::Reset.
        if (answer.ending == Ending::Reset)
            connection.reset();
    }

    // Connections are served strictly in turn, so a client that sends nothing holds up the next
    // one for up to the patience.
    void run()
    {
        while (!stopped) {
            pollfd entry{listener.fd(), POLLIN, 0};
            if (::poll(&entry, 1, kStopCheckMs) <= 0)
                continue;
            const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                serve(fd);
        }
    }
};

RawHttpServer::RawHttpServer(const Answer& answer)
    : m_state(std::make_unique<State>(answer))
{
    const int fd = m_state->listener.fd();
    // A zeroed address leaves port 0, so the kernel picks a free port, which getsockname then
    // reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Throwing here destroys m_state before any thread exists, so no join is needed on this path.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
    m_state->port = ntohs(address.sin_port);
    // The raw State pointer stays valid because the destructor joins the thread before m_state is
    // freed.
    m_state->thread = std::thread([state = m_state.get()] { state->run(); });
}

RawHttpServer::~RawHttpServer()
{
    m_state->stopped = true;
    // The join waits at most for the current poll or send slice, about 50 ms, plus the work in
    // between.
    m_state->thread.join();
}

QString RawHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_state->port);
}

int RawHttpServer::requestCount() const
{
    return m_state->requests;
}

qint64 RawHttpServer::floodedBytes() const
{
    return m_state->flooded;
}

} // namespace testsupport
