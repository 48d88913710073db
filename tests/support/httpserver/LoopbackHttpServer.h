#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <memory>

namespace testsupport {

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// What the server answers to one request.
struct ScriptedReply {
    int status = 200;
    QByteArray body;
    std::chrono::milliseconds delay{0}; // waited before answering
    QByteArray contentType = "text/plain; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers; // added to the answer (Location, ...)
    // Streams the body over and over, chunked, until the client goes away or
    // the server stops; body must not be empty. One repeat every 4 ms, so a
    // 64 KiB body flows at 16 MB/s, as on a fast real network.
    bool endless = false;
};

// An HTTP server on 127.0.0.1 at a free port, running on its own thread from
// construction to destruction. It records every request and answers with the
// queued replies in order, then with the default reply (200, empty body).
// With a certificate and key (PEM files) it speaks HTTPS instead.
class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    LoopbackHttpServer(const QString& certificatePem, const QString& privateKeyPem);
    ~LoopbackHttpServer();

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" (https with TLS), without a trailing slash.
    QString baseUrl() const;

    void enqueueReply(const ScriptedReply& reply);
    void setDefaultReply(const ScriptedReply& reply);

    QList<RecordedRequest> requests() const;
    // Answers written to their connection so far (or lost with a client
    // that had gone), delayed ones included once their delay is over.
    int answeredCount() const;
    // Bytes the endless answers have handed to the connection so far.
    qint64 streamedBytes() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A port on 127.0.0.1 that refuses every connection: bound but never
// listening, so no other server can take it while this object lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();

    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>".
    QString baseUrl() const;

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace testsupport
