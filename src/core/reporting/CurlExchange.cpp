// The exchange on libcurl, which reads from the connection only when asked
// (an answer past the limit stops at once, however fast it comes), never
// sends a request twice by itself, and tells an answer cut short from a
// whole one. Qt Network's HTTP stack held none of the three.

#include "core/reporting/XmlExchange.h"

#include <QUrl>

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

namespace core::xmlexchange {

namespace {

// The most of the answer's head that is read: a server that sends headers
// without end is cut off like an endless body.
constexpr qint64 kMaxHeadBytes = 64 * 1024;
// How often an exchange looks whether it was dropped, should the wake-up
// get lost.
constexpr int kPollMs = 1000;

std::mutex authoritiesMutex;
QString authoritiesFile;

QString certificateAuthorities()
{
    std::lock_guard lock(authoritiesMutex);
    return authoritiesFile;
}

void initialiseCurl()
{
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// The answer as far as it has arrived.
struct Received {
    QByteArray body;
    qint64 headBytes = 0;
    // The blank line that ends the head has come: libcurl takes a connection
    // closed inside the head for an answer without a body.
    bool headEnded = false;
};

// A count other than the one handed in stops the transfer at once.
size_t takeBody(char* data, size_t size, size_t count, void* user)
{
    auto* received = static_cast<Received*>(user);
    const size_t bytes = size * count;
    if (qint64(bytes) > MaxReplyBytes - received->body.size())
        return 0;
    received->body.append(data, qsizetype(bytes));
    return bytes;
}

// Called with each whole line of the head, the blank one at its end
// included (and again for the head after an interim 1xx answer).
size_t takeHeadLine(char* data, size_t size, size_t count, void* user)
{
    auto* received = static_cast<Received*>(user);
    const size_t bytes = size * count;
    received->headBytes += qint64(bytes);
    if (received->headBytes > kMaxHeadBytes)
        return 0;
    const QByteArrayView line(data, qsizetype(bytes));
    if (line.startsWith("HTTP/"))
        received->headEnded = false;
    else if (line == "\r\n" || line == "\n")
        received->headEnded = true;
    return bytes;
}

struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// The server's own certificate as the handshake received it; null when the
// handshake ended before libcurl looked at it.
Certificate serverCertificate(CURL* easy)
{
    curl_certinfo* chain = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &chain) != CURLE_OK || !chain || chain->num_of_certs < 1)
        return {};
    // The chain starts with the server's certificate; its "Cert:" field is
    // the certificate itself in PEM.
    constexpr QByteArrayView kPemField("Cert:");
    for (const curl_slist* field = chain->certinfo[0]; field; field = field->next) {
        const QByteArrayView text(field->data);
        if (!text.startsWith(kPemField))
            continue;
        const QByteArrayView pem = text.sliced(kPemField.size());
        const std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
        return Certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    }
    return {};
}

// Whether the certificate is issued for the host of the address, by its
// alternative names as libcurl matches them: an address only by an address
// entry, a name by a name entry (a wildcard standing for one whole label).
bool isIssuedFor(X509* certificate, const QByteArray& url)
{
    const QByteArray host = QUrl::fromEncoded(url).host(QUrl::FullyEncoded).toLatin1();
    const int asAddress = X509_check_ip_asc(certificate, host.constData(), 0);
    if (asAddress != -2) // -2: the host is not an address
        return asAddress == 1;
    return X509_check_host(certificate, host.constData(), size_t(host.size()),
                           X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr)
        == 1;
}

// Why the server's certificate was refused, in the operator's words.
QString certificateReason(CURL* easy, const QByteArray& url)
{
    const QString otherName = QStringLiteral("服务器证书与服务器地址不符");
    long verifyResult = X509_V_OK;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    switch (verifyResult) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
        return QStringLiteral("服务器证书不受信任");
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("服务器证书已过期");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("服务器证书尚未生效");
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return otherName;
    case X509_V_ERR_CERT_REVOKED:
        return QStringLiteral("服务器证书已被吊销");
    default:
        break;
    }
    // A chain that verified is then checked against the name by libcurl
    // itself, whose refusal leaves no verdict of its own in the result (0 or
    // 1, as its version has it): the certificate is looked at here instead.
    const Certificate certificate = serverCertificate(easy);
    if (certificate && !isIssuedFor(certificate.get(), url))
        return otherName;
    return QStringLiteral("服务器证书无效");
}

bool isTlsFailure(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
        return true;
    default:
        return false;
    }
}

// The outcome of a finished transfer.
XmlReply outcome(CURL* easy, const QByteArray& url, CURLcode code, const Received& received)
{
    if (code == CURLE_PEER_FAILED_VERIFICATION)
        return failure(certificateReason(easy, url));
    if (isTlsFailure(code))
        return failure(QStringLiteral("安全连接建立失败"));
    long status = 0;
    if (code != CURLE_OK || !received.headEnded || curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK
        || status <= 0)
        return failure();

    XmlReply reply;
    reply.answered = true;
    reply.httpStatus = int(status);
    if (status >= 300 && status < 400) {
        // A redirect is not followed; it is the server's refusal.
        reply.text = QStringLiteral("HTTP %1").arg(status);
        return reply;
    }
    const char* contentType = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
    reply.text = answerText(received.body, QString::fromLatin1(contentType));
    return reply;
}

} // namespace

struct Exchange::State {
    PreparedRequest request;
    std::chrono::milliseconds timeout;
    std::function<void()> onEnd;
    // One per exchange: its connection is never lent to another request.
    CURLM* multi = nullptr;
    std::atomic<bool> dropped{false};
    std::atomic<bool> ended{false};
    XmlReply reply; // written before ended is set, read after

    ~State()
    {
        if (multi)
            curl_multi_cleanup(multi);
    }

    void run()
    {
        reply = perform();
        // An ended exchange keeps its outcome, not the message.
        request = {};
        ended.store(true, std::memory_order_release);
        if (onEnd)
            onEnd();
    }

    XmlReply perform()
    {
        Easy easy(curl_easy_init());
        if (!multi || !easy)
            return failure();
        Received received;
        const char* const lines[] = {
            "Content-Type: text/xml",
            // The answer is taken as sent, never unpacked: the size limit
            // then counts what arrives, and a small packed answer cannot
            // unfold into a large one.
            "Accept-Encoding: identity",
            // The body goes with the request at once, as one message.
            "Expect:",
        };
        curl_slist* list = nullptr;
        for (const char* line : lines) {
            curl_slist* grown = curl_slist_append(list, line);
            if (!grown) {
                curl_slist_free_all(list);
                return failure();
            }
            list = grown;
        }
        const HeaderList headers(list);
        const QByteArray authorities = certificateAuthorities().toLocal8Bit();

        CURL* e = easy.get();
        curl_easy_setopt(e, CURLOPT_URL, request.url.constData());
        // A proxy is taken from the environment (http_proxy, https_proxy,
        // no_proxy), as libcurl does by default.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
        // A redirect would re-post the record elsewhere (307) or turn it
        // into a GET whose empty answer looks like an acceptance (302).
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        // One request on one connection: nothing is sent twice.
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        // 0 would mean no time-out at all.
        const long timeoutMs = long(std::max<std::chrono::milliseconds::rep>(timeout.count(), 1));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // A dropped exchange does not wait for a name lookup under way.
        curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(MaxReplyBytes));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, takeBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &received);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, takeHeadLine);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &received);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!authorities.isEmpty())
            curl_easy_setopt(e, CURLOPT_CAINFO, authorities.constData());
        // The server's certificate, for the reason of a refusal.
        curl_easy_setopt(e, CURLOPT_CERTINFO, 1L);

        if (curl_multi_add_handle(multi, e) != CURLM_OK)
            return failure();
        CURLcode code = CURLE_ABORTED_BY_CALLBACK;
        int running = 1;
        while (!dropped.load(std::memory_order_acquire)) {
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            int queued = 0;
            if (const CURLMsg* message = curl_multi_info_read(multi, &queued);
                message && message->msg == CURLMSG_DONE) {
                code = message->data.result;
                break;
            }
            if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK)
                break;
        }
        const XmlReply result = outcome(e, request.url, code, received);
        curl_multi_remove_handle(multi, e);
        return result;
    }
};

Exchange::Exchange(PreparedRequest request, std::chrono::milliseconds timeout, std::function<void()> onEnd)
    : m_state(std::make_unique<State>())
{
    initialiseCurl();
    m_state->request = std::move(request);
    m_state->timeout = timeout;
    m_state->onEnd = std::move(onEnd);
    m_state->multi = curl_multi_init();
    try {
        m_thread = std::thread([state = m_state.get()] { state->run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the exchange ends before it began.
        m_state->reply = failure();
        m_state->ended.store(true, std::memory_order_release);
        if (m_state->onEnd)
            m_state->onEnd();
    }
}

Exchange::~Exchange()
{
    m_state->dropped.store(true, std::memory_order_release);
    if (m_state->multi)
        curl_multi_wakeup(m_state->multi);
    if (m_thread.joinable())
        m_thread.join();
}

bool Exchange::ended() const
{
    return m_state->ended.load(std::memory_order_acquire);
}

void Exchange::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

XmlReply Exchange::reply() const
{
    return ended() ? m_state->reply : XmlReply{};
}

void setCertificateAuthorities(const QString& pemFile)
{
    std::lock_guard lock(authoritiesMutex);
    authoritiesFile = pemFile;
}

} // namespace core::xmlexchange
