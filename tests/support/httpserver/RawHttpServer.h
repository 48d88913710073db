#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace testsupport {

// A server on 127.0.0.1 at a free port that answers every request with the
// same raw bytes, for the answers a well-behaved HTTP server never gives: a
// body cut off, a connection reset, an endless answer at full speed. It reads
// each request in full (head and Content-Length body) before it answers, and
// serves one connection at a time on its own thread.
class RawHttpServer {
public:
    enum class Ending {
        Close, // an orderly close (FIN)
        Reset, // a reset (RST): the connection is dropped without a close
    };

    struct Answer {
        QByteArray bytes; // sent as they are
        // After the bytes: chunks of 64 KiB, as fast as the connection takes
        // them, until the client goes away or the server stops.
        bool flood = false;
        Ending ending = Ending::Close;
    };

    explicit RawHttpServer(const Answer& answer);
    ~RawHttpServer();

    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    // "http://127.0.0.1:<port>", without a trailing slash.
    QString baseUrl() const;
    // Requests read in full so far.
    int requestCount() const;
    // Bytes of flood chunks handed to the connection so far.
    qint64 floodedBytes() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace testsupport
