#include "support/httpserver/LoopbackHttpServer.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// Header names are compared without regard to case. The first match wins, and an empty value comes
// back if there is none.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

struct LoopbackHttpServer::State {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool tls = false;
    // Set once listen_after_bind returns, so start() does not wait for ever on a loop that failed.
    std::atomic<bool> listenEnded{false};
    std::atomic<qint64> streamed{0};
    std::atomic<int> answered{0};

    mutable std::mutex mutex;
    std::condition_variable stopping; // wakes delayed answers at shutdown
    std::atomic<bool> stopped{false}; // set under the mutex; endless answers read it without
    std::deque<ScriptedReply> queue;
    ScriptedReply defaultReply;
    QList<RecordedRequest> requests;

    // The request is recorded and the reply picked under the mutex, so the order of requests
    // matches the order of replies. wait_for releases the lock during a delay, so other requests
    // are served meanwhile. A delay ends early once stopped is set.
    void handle(const httplib::Request& request, httplib::Response& response)
    {
        ScriptedReply reply;
        {
            std::unique_lock lock(mutex);
            RecordedRequest recorded;
            recorded.method = QByteArray::fromStdString(request.method);
            recorded.path = QByteArray::fromStdString(request.path);
            for (const auto& [key, value] : request.headers)
                recorded.headers.append({QByteArray::fromStdString(key), QByteArray::fromStdString(value)});
            recorded.body = QByteArray::fromStdString(request.body);
            requests.append(recorded);

            if (queue.empty()) {
                reply = defaultReply;
            } else {
                reply = queue.front();
                queue.pop_front();
            }
            if (reply.delay.count() > 0)
                stopping.wait_for(lock, reply.delay, [this] { return stopped.load(); });
        }
        response.status = reply.status;
        for (const auto& [key, value] : reply.headers)
            response.set_header(key.toStdString(), value.toStdString());
        // A reply that is not endless, or that has an empty body, is sent once as ordinary
        // content.
        if (!reply.endless || reply.body.isEmpty()) {
            response.set_content(reply.body.toStdString(), reply.contentType.toStdString());
            return;
        }
        // Sends the body again every 4 ms until the server stops or a write fails because the
        // client has gone. Example: a 10-byte body sent three times adds 30 to streamed.
        response.set_chunked_content_provider(reply.contentType.toStdString(),
                                              [this, body = reply.body](size_t, httplib::DataSink& sink) {
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(4));
                                                  if (stopped || !sink.write(body.constData(), size_t(body.size())))
                                                      return false;
                                                  streamed += body.size();
                                                  return true;
                                              });
    }

    void start(std::unique_ptr<httplib::Server> created)
    {
        server = std::move(created);
        if (!server->is_valid())
            throw std::runtime_error("loopback server: cannot create the server");
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            handle(request, response);
        };
        // The pattern ".*" matches every path.
        server->Get(".*", handler);
        server->Post(".*", handler);
        server->Put(".*", handler);
        server->Delete(".*", handler);
        // The logger runs once the answer has been written.
        server->set_logger([this](const httplib::Request&, const httplib::Response&) { ++answered; });
        // bind_to_any_port lets the system choose a free port and returns it. A value of 0 or less
        // means the bind failed.
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0)
            throw std::runtime_error("loopback server: cannot bind 127.0.0.1");
        thread = std::thread([this] {
            server->listen_after_bind();
            listenEnded = true;
        });
        // stop() only ends a loop that is running: wait for it, so that a
        // server destroyed at once still shuts down.
        while (!server->is_running() && !listenEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

LoopbackHttpServer::LoopbackHttpServer()
    : m_state(std::make_unique<State>())
{
    m_state->start(std::make_unique<httplib::Server>());
}

// The same server over TLS. The two strings go to httplib::SSLServer, and baseUrl() then gives
// https.
LoopbackHttpServer::LoopbackHttpServer(const QString& certificatePem, const QString& privateKeyPem)
    : m_state(std::make_unique<State>())
{
    m_state->tls = true;
    m_state->start(std::make_unique<httplib::SSLServer>(certificatePem.toLocal8Bit().constData(),
                                                        privateKeyPem.toLocal8Bit().constData()));
}

// stopped is set under the mutex. A handler that has checked the predicate but not yet started
// waiting therefore cannot miss the notify. After that the loop is stopped and its thread joined.
LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
    }
    m_state->stopping.notify_all();
    m_state->server->stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

int LoopbackHttpServer::port() const
{
    return m_state->port;
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_state->tls ? "https" : "http").arg(m_state->port);
}

void LoopbackHttpServer::enqueueReply(const ScriptedReply& reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->queue.push_back(reply);
}

void LoopbackHttpServer::setDefaultReply(const ScriptedReply& reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->defaultReply = reply;
}

QList<RecordedRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

int LoopbackHttpServer::answeredCount() const
{
    // Only replies the logger has seen are counted, that is, answers already written.
    return m_state->answered;
}

qint64 LoopbackHttpServer::streamedBytes() const
{
    return m_state->streamed;
}

// The socket is bound but never listens, so connections to the port are refused. Holding it keeps
// other programs from taking the port. Port 0 lets the system choose the port, and getsockname
// reads it back.
RefusingPort::RefusingPort()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("refusing port: cannot bind 127.0.0.1");
    m_port = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

QString RefusingPort::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

} // namespace testsupport
