#include "platform/http/HttpClient.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/http/CurlLibrary.h"
#include "platform/http/DownloadTemporary.h"
#include "platform/http/HttpBody.h"
#include "platform/http/HttpError.h"
#include "platform/http/WebAddress.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"
#include "platform/posix/CloseOnExec.h"
#include "platform/posix/DynamicLibrary.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <pthread.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

const CurlLibrary& curl() {
    return CurlLibrary::get();
}

// The hold on the clients' set-up (HttpClient::holdSetUp): until when, if held.
struct SetUpHold {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::chrono::steady_clock::time_point> until;

    static SetUpHold& shared() {
        static SetUpHold hold;
        return hold;
    }

    void notify() {
        { std::lock_guard lock(mutex); }
        changed.notify_all();
    }
};

bool isTokenChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

bool isValidField(const HttpHeaderField& field) {
    if (field.name.empty() || !std::all_of(field.name.begin(), field.name.end(), isTokenChar))
        return false;
    return field.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

bool hasField(const std::vector<HttpHeaderField>& fields, std::string_view name) {
    return std::any_of(fields.begin(), fields.end(), [&](const HttpHeaderField& f) {
        return HttpHeaders::namesEqual(f.name, name);
    });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// `offline`: the reachability monitor knows of no route to any network.
HttpError::Code mapCurlCode(CURLcode code, bool offline) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return offline ? HttpError::NotConnected : HttpError::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return offline ? HttpError::NotConnected : HttpError::CannotConnectToHost;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpError::HttpTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
        return HttpError::CannotParseResponse;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpError::DataLengthExceedsMaximum;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpError::BadUrl;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CLIENTCERT:
        return HttpError::SecureConnectionFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpError::ConnectionLost;
    case CURLE_WRITE_ERROR:
        return HttpError::CannotWriteFile;
    default:
        return HttpError::Unknown;
    }
}

Error curlError(CURLcode code, const char* detail, bool offline) {
    const std::string text = detail && *detail ? detail : curl().easyStrerror(code);
    return HttpError::make(mapCurlCode(code, offline), std::make_shared<Error>("curl", code, text));
}

// The file name a response suggests: Content-Disposition's filename, else the URL's last path
// segment. Never a path: only the last component survives, and ".", ".." and "" fall back.
std::string suggestedFileName(const HttpHeaders& headers, const std::string& url) {
    std::string name;
    if (auto disposition = headers.value("Content-Disposition")) {
        const std::string_view d = *disposition;
        auto pos = d.find("filename=");
        if (pos != std::string_view::npos) {
            auto value = trim(d.substr(pos + 9));
            if (!value.empty() && value.front() == '"') {
                value.remove_prefix(1);
                value = value.substr(0, value.find('"'));
            } else {
                value = trim(value.substr(0, value.find(';')));
            }
            name = value;
        }
    }
    if (name.empty()) {
        std::string_view path = url;
        if (auto scheme = path.find("://"); scheme != std::string_view::npos)
            path.remove_prefix(scheme + 3);
        path = path.substr(0, path.find_first_of("?#"));
        if (auto slash = path.find('/'); slash != std::string_view::npos)
            path.remove_prefix(slash);
        else
            path = {};
        auto segment = path.substr(path.rfind('/') + 1);
        name = percentDecode(segment).value_or(std::string(segment));
    }
    if (auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    if (name.empty() || name == "." || name == "..")
        name = "download";
    return name;
}

// What reading extra trusted certificates needs of OpenSSL, the TLS library libcurl uses here:
// loaded when first needed (libcurl has loaded it by then), so that programs which never make
// a request do not load it.
struct OpenSsl {
    decltype(&::SSL_CTX_get_cert_store) certStore = nullptr;
    decltype(&::BIO_new_file) openFile = nullptr;
    decltype(&::PEM_read_bio_X509) readCertificate = nullptr;
    decltype(&::X509_STORE_add_cert) addCertificate = nullptr;
    decltype(&::X509_free) freeCertificate = nullptr;
    decltype(&::BIO_free) closeFile = nullptr;
    decltype(&::ERR_clear_error) clearErrors = nullptr;

    // Nothing when the library cannot be loaded.
    static const OpenSsl* get() {
        static const std::optional<OpenSsl> library = load();
        return library ? &*library : nullptr;
    }

private:
    static std::optional<OpenSsl> load() {
        const DynamicLibrary ssl("libssl.so.3");
        const DynamicLibrary crypto("libcrypto.so.3");
        OpenSsl o;
        if (ssl.resolve("SSL_CTX_get_cert_store", o.certStore) &&
            crypto.resolve("BIO_new_file", o.openFile) &&
            crypto.resolve("PEM_read_bio_X509", o.readCertificate) &&
            crypto.resolve("X509_STORE_add_cert", o.addCertificate) &&
            crypto.resolve("X509_free", o.freeCertificate) &&
            crypto.resolve("BIO_free", o.closeFile) &&
            crypto.resolve("ERR_clear_error", o.clearErrors))
            return o;
        return std::nullopt;
    }
};

// OpenSSL, which libcurl sets up on the client's worker thread, tears itself down in an exit
// handler that it registers when it is first set up. Set up here, before the client is made, it
// is torn down after the client, whose destructor waits for the worker: a program that ends while
// the worker is still setting libcurl up does not pull OpenSSL away under it.
void setUpOpenSslFirst() {
    const DynamicLibrary crypto("libcrypto.so.3");
    decltype(&::OPENSSL_init_crypto) initialise = nullptr;
    // Beyond the base set-up (which registers no exit handler and may be done already).
    if (crypto.resolve("OPENSSL_init_crypto", initialise))
        initialise(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

// A connection's socket, closed on exec: no program started meanwhile (by Qt, say) holds it open.
curl_socket_t openCloseOnExecSocket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

CURLcode addExtraCertificatesFrom(const fs::path* file, void* sslContext) {
    const OpenSsl* openSsl = OpenSsl::get();
    if (!openSsl)
        return CURLE_SSL_CACERT_BADFILE;
    X509_STORE* store = openSsl->certStore(static_cast<SSL_CTX*>(sslContext));
    BIO* bio = openSsl->openFile(file->c_str(), "r");
    if (!bio)
        return CURLE_SSL_CACERT_BADFILE;
    int added = 0;
    while (X509* cert = openSsl->readCertificate(bio, nullptr, nullptr, nullptr)) {
        if (openSsl->addCertificate(store, cert) == 1)
            ++added;
        openSsl->freeCertificate(cert);
    }
    openSsl->closeFile(bio);
    openSsl->clearErrors(); // the read loop ends on an end-of-file "error"
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

CURLcode addExtraCertificates(CURL*, void* sslContext, void* userData) {
    try {
        return addExtraCertificatesFrom(static_cast<const fs::path*>(userData), sslContext);
    } catch (...) {
        return CURLE_OUT_OF_MEMORY; // loading OpenSSL's functions: nothing else throws
    }
}

// Wakes the worker's poll from any thread, also from an object that outlives the worker.
struct Waker {
    std::mutex mutex;
    CURLM* multi = nullptr; // from when the worker has made it until the worker goes

    void wake() {
        std::lock_guard lock(mutex);
        if (multi)
            curl().multiWakeup(multi);
    }
    void attach(CURLM* made) {
        std::lock_guard lock(mutex);
        multi = made;
    }
    CURLM* detach() {
        std::lock_guard lock(mutex);
        return std::exchange(multi, nullptr);
    }
};

// The bytes of a stream's events that are read but not yet handled: those of the event being
// read, and those of the updates handed over that still live. The worker counts them and pauses
// the stream past the limit; whichever thread lets the last copy of an update go takes its bytes
// off, and wakes the worker once the stream may read again.
class Backlog : public std::enable_shared_from_this<Backlog> {
public:
    Backlog(std::size_t limit, std::weak_ptr<Waker> waker)
        : limit_(limit), waker_(std::move(waker)) {}

    // Worker: whether the stream stops reading here, `reading` bytes into an event.
    bool pauseBefore(std::size_t reading) {
        std::lock_guard lock(mutex_);
        reading_ = reading;
        paused_ = !room();
        return paused_;
    }

    // Worker: whether a paused stream may read on (it then counts as reading again).
    bool resume() {
        std::lock_guard lock(mutex_);
        if (!paused_ || !room())
            return false;
        paused_ = false;
        return true;
    }

    // Counts `bytes` handed over until what it returns, and every copy of that, goes.
    std::shared_ptr<UnhandledEvents> hold(std::size_t bytes) {
        return std::make_shared<Held>(shared_from_this(), bytes);
    }

private:
    struct Held final : UnhandledEvents {
        Held(std::shared_ptr<Backlog> counted, std::size_t size)
            : backlog(std::move(counted)), bytes(size) {
            std::lock_guard lock(backlog->mutex_);
            backlog->handedOver_ += bytes;
        }
        ~Held() override { backlog->recount(bytes, 0); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

        void recount(std::size_t now) override {
            backlog->recount(bytes, now);
            bytes = now;
        }

        std::shared_ptr<Backlog> backlog;
        std::size_t bytes;
    };

    // An event is always read whole while nothing else waits.
    bool room() const { return handedOver_ == 0 || handedOver_ + reading_ < limit_; }

    void recount(std::size_t before, std::size_t now) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            handedOver_ = handedOver_ - before + now;
            wake = paused_ && room();
        }
        if (wake)
            if (auto waker = waker_.lock())
                waker->wake();
    }

    const std::size_t limit_;
    const std::weak_ptr<Waker> waker_;
    std::mutex mutex_;
    std::size_t handedOver_ = 0;
    std::size_t reading_ = 0;
    bool paused_ = false;
};

// What a piece's events count while they wait: each event itself and its texts (a piece of
// short events yields far more than its bytes).
std::size_t memoryOf(const std::vector<ServerSentEvent>& events) {
    std::size_t bytes = 0;
    for (const auto& event : events)
        bytes += sizeof event + event.type.size() + event.data.size() + event.lastEventId.size();
    return bytes;
}

// The scheme, host and port (the scheme's own when none is written) of a URL libcurl has read,
// as a log line names them: "https://example.com:443", never a user name, password or query.
std::string originForLog(CURLU* url) {
    const auto part = [url](CURLUPart which, unsigned int flags) {
        char* text = nullptr;
        if (curl().urlGet(url, which, &text, flags) != CURLUE_OK || !text)
            return std::string();
        const std::unique_ptr<char, decltype(curl().free)> owned(text, curl().free);
        return std::string(text);
    };
    const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    return addressForLog(part(CURLUPART_SCHEME, 0) + "://" + part(CURLUPART_HOST, 0) +
                         (port.empty() || port == "0" ? "" : ":" + port));
}

// Same scheme, host (without regard to case) and port, the scheme's own when none is written.
bool sameOrigin(const WebAddress& a, const WebAddress& b) {
    const auto port = [](const WebAddress& address) {
        return address.port.value_or(address.scheme == "https" ? 443 : 80);
    };
    const auto sameHost =
        std::equal(a.host.begin(), a.host.end(), b.host.begin(), b.host.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) ==
                   std::tolower(static_cast<unsigned char>(y));
        });
    return a.scheme == b.scheme && sameHost && port(a) == port(b);
}

// A transfer's completion with what it is called with, ready to go to the caller's executor.
struct Outcome {
    HttpClient::Completion completion;
    HttpResult result;
    HttpClient::DownloadCompletion downloadCompletion;
    HttpDownloadResult downloadResult;

    void operator()() {
        if (downloadCompletion)
            downloadCompletion(std::move(downloadResult));
        else
            completion(std::move(result));
    }
};

// One request in flight, owned by the worker thread.
struct Transfer {
    HttpClient::RequestId id = 0;
    HttpRequest request;
    std::shared_ptr<Executor> executor;
    HttpClient::Completion completion;
    bool isDownload = false;
    HttpDownload download;
    HttpClient::DownloadCompletion downloadCompletion;
    bool isStream = false;
    HttpStream stream;
    bool headDelivered = false;
    std::optional<EventStreamParser> eventParser; // a 2xx stream read as events
    std::optional<std::chrono::milliseconds> retryDelivered;
    std::shared_ptr<Backlog> backlog; // a stream's events not yet handled, when they are bounded
    std::shared_ptr<const fs::path> clientCaFile; // the client's further CA certificates, if any

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpResponse response;
    std::optional<Error> failure; // a failure found by our own callbacks
    bool outOfMemory = false;     // an allocation on the worker failed for this transfer
    bool callbackThrew = false;   // our callback failed otherwise
    bool cancelled = false;
    std::optional<Error> ending;      // how it ended, when none of the three above
    std::shared_ptr<Outcome> outcome; // its completion, made but not yet posted
    std::size_t uploaded = 0;         // bytes of a streamed request body sent so far

    int fd = -1;
    fs::path tempPath;
    fs::path finalPath;
    std::int64_t received = 0;
    int reportedPermille = -1;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    ~Transfer() {
        if (headerList)
            curl().slistFreeAll(headerList);
        if (easy)
            curl().easyCleanup(easy);
        discardFile();
    }

    void discardFile() {
        if (!tempPath.empty())
            ::unlink(tempPath.c_str());
        tempPath.clear();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void reportProgress(double fraction) {
        const int permille = int(std::floor(std::clamp(fraction, 0.0, 1.0) * 1000));
        if (permille <= reportedPermille || !download.progress)
            return;
        try {
            executor->post([progress = download.progress, fraction = permille / 1000.0] {
                progress(fraction);
            });
            reportedPermille = permille;
        } catch (const std::bad_alloc&) {
            // Told with the next piece, or at the end.
        }
    }

    // Opens the temporary file beside the destination, once the response has started.
    bool openDestination() {
        if (fd >= 0)
            return true;
        try {
            if (!download.destination) {
                failure = HttpError::make(HttpError::CannotWriteFile);
                return false;
            }
            char* effective = nullptr;
            curl().easyGetinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
            finalPath = download.destination(
                suggestedFileName(response.headers, effective ? effective : request.url));
            std::error_code ec;
            fs::create_directories(finalPath.parent_path(), ec);
            if (auto temporary = DownloadTemporary::create(finalPath)) {
                fd = temporary->fd;
                tempPath = std::move(temporary->path);
                return true;
            }
            failure =
                HttpError::make(HttpError::CannotWriteFile,
                                std::make_shared<Error>(
                                    "errno", errno, "a temporary beside " + finalPath.string()));
        } catch (const std::exception& e) {
            failure = HttpError::make(HttpError::CannotWriteFile,
                                      std::make_shared<Error>("destination", 0, e.what()));
        }
        return false;
    }

    bool writeToFile(const char* data, std::size_t size) {
        if (!openDestination())
            return false;
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failure = HttpError::make(HttpError::CannotWriteFile,
                                          std::make_shared<Error>("errno", errno, "write"));
                return false;
            }
            data += n;
            size -= std::size_t(n);
        }
        return true;
    }

    // Moves the complete file into place, still holding it (and its lock) while it is renamed.
    bool placeFile() {
        if (!openDestination())
            return false;
        if (::fsync(fd) != 0 || ::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
            failure = HttpError::make(HttpError::CannotWriteFile,
                                      std::make_shared<Error>("errno", errno, "rename"));
            return false;
        }
        tempPath.clear();
        ::close(fd); // its data reached the disk with fsync
        fd = -1;
        return true;
    }

    // Hands a stream's header to its handler once: at the end of the final response's header.
    void deliverHead() {
        if (headDelivered)
            return;
        headDelivered = true;
        curl().easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        if (stream.response)
            executor->post([handler = stream.response, head = response] { handler(head); });
    }

    // False when the piece ends the stream: an event over the size cap (a server that sends one
    // endless line would otherwise keep a core busy for as long as it likes).
    bool readEvents(std::string_view piece) {
        if (response.status < 200 || response.status > 299)
            return true; // an error page, not events
        if (!eventParser)
            eventParser.emplace(stream.maxEventSize);
        EventStreamUpdate update;
        update.events = eventParser->feed(piece);
        update.retry = eventParser->retry();
        const bool overflowed = update.overflowed = eventParser->overflowed();
        if (overflowed)
            failure = HttpError::make(HttpError::DataLengthExceedsMaximum);
        if (update.events.empty() && !overflowed && update.retry == retryDelivered)
            return true;
        if (backlog && !update.events.empty())
            update.hold = backlog->hold(memoryOf(update.events));
        retryDelivered = update.retry;
        executor->post([handler = stream.events, update = std::move(update)]() mutable {
            handler(std::move(update));
        });
        return !overflowed;
    }

    // Runs the work of a libcurl callback, which no exception may unwind through: memory that
    // runs out (or any other failure) ends this transfer instead, with `failed` returned.
    template <class Work> std::size_t guarded(Work work, std::size_t failed) noexcept {
        try {
            return work();
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {
            callbackThrew = true;
        }
        return failed;
    }

    // How the transfer ended, as its completion tells it.
    std::optional<Error> finalError() const {
        if (cancelled)
            return HttpError::make(HttpError::Cancelled);
        if (outOfMemory)
            return HttpError::make(HttpError::Unknown,
                                   std::make_shared<Error>("errno", ENOMEM, "out of memory"));
        if (callbackThrew)
            return HttpError::make(HttpError::Unknown);
        return ending;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        return t.guarded([&] { return t.header(line); }, 0);
    }

    std::size_t header(std::string_view line) {
        auto& t = *this;
        if (t.isStream && trim(line).empty()) {
            long status = 0;
            curl().easyGetinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
            const bool redirected = t.request.followRedirects && status >= 300 && status < 400 &&
                                    t.response.headers.value("Location");
            if (status >= 200 && !redirected)
                t.deliverHead();
        } else if (line.starts_with("HTTP/")) {
            t.response.headers.clear(); // a new response: interim (1xx) or after a redirect
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            std::string name(trim(line.substr(0, colon)));
            std::string value(trim(line.substr(colon + 1)));
            std::string target;
            if (auto refused = t.refusedRedirect(name, value, target)) {
                std::string text = std::string(httpMethodName(t.request.method)) + " " +
                                   addressForLog(t.request.url) + ": not following its redirect" +
                                   (target.empty() ? "" : " to " + target) + ": " + *refused;
                if (!t.isStream)
                    printLine("HTTP: " + text);
                t.failure = HttpError::make(
                    HttpError::BadUrl,
                    std::make_shared<Error>(HttpError::refusedRedirectDomain, 0, std::move(text)));
                return 0; // the transfer ends here, before libcurl follows the redirect
            }
            t.response.headers.add(std::move(name), std::move(value));
        }
        return line.size();
    }

    // Why a header, the Location of a redirect that libcurl would follow, leads where this
    // request may not go; nothing when it does not. The target is read against the current
    // address as libcurl reads it to follow it, and `target` gets its scheme, host and port as a
    // log line names them once it is read. Refused: a Location libcurl cannot read, an address
    // the client refuses as a request's (isSupportedUrl), a step from https to http, and for a
    // request that carries secrets (a body, credentials) any other scheme, host or port: libcurl
    // would send the body again (307, 308) and the request's own header fields.
    std::optional<std::string> refusedRedirect(const std::string& name, const std::string& location,
                                               std::string& target) {
        if (!request.followRedirects || !HttpHeaders::namesEqual(name, "Location") ||
            response.headers.contains("Location")) // libcurl follows the first
            return std::nullopt;
        long status = 0;
        curl().easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 300 || status >= 400)
            return std::nullopt;
        char* current = nullptr;
        curl().easyGetinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
        const std::unique_ptr<CURLU, decltype(curl().urlCleanup)> url(curl().url(),
                                                                      curl().urlCleanup);
        if (!url)
            throw std::bad_alloc();
        std::optional<std::string> joinedUrl;
        if (current && curl().urlSet(url.get(), CURLUPART_URL, current, 0) == CURLUE_OK &&
            curl().urlSet(url.get(), CURLUPART_URL, location.c_str(),
                          CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK) {
            char* joined = nullptr;
            if (curl().urlGet(url.get(), CURLUPART_URL, &joined, 0) == CURLUE_OK && joined) {
                const std::unique_ptr<char, decltype(curl().free)> owned(joined, curl().free);
                joinedUrl = joined;
                target = originForLog(url.get());
            }
        }
        if (!joinedUrl)
            return "a Location that cannot be read";
        const WebAddress to = WebAddress::read(*joinedUrl);
        if (to.problem)
            return "a redirect to an address no request may have: " + *to.problem;
        const WebAddress from = WebAddress::read(current);
        if (from.scheme == "https" && to.scheme != "https")
            return std::string("a redirect from https to http");
        if (!sameOrigin(from, to) && request.carriesSecrets())
            return std::string("a redirect of a request that carries secrets to another scheme, "
                               "host or port");
        // libcurl's reading turns some hosts into others ("2130706433" into "127.0.0.1"): a
        // Location that names a host is checked as written too, its spaces as libcurl sends them.
        const auto schemeEnd = std::find_if(location.begin(), location.end(), [](char c) {
            return !std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.';
        });
        const bool hasScheme = schemeEnd != location.begin() && schemeEnd != location.end() &&
                               *schemeEnd == ':' &&
                               std::isalpha(static_cast<unsigned char>(location.front()));
        std::string written;
        if (hasScheme)
            written = location;
        else if (location.starts_with("//"))
            written = WebAddress::read(current).scheme + ":" + location;
        else
            return std::nullopt; // on the current host
        for (auto at = written.find(' '); at != std::string::npos; at = written.find(' ', at))
            written.replace(at, 1, "%20");
        if (auto problem = WebAddress::read(written).problem) {
            // Named as written, not as libcurl would read it.
            const auto separator = written.find("://");
            const auto authority =
                separator == std::string::npos ? written.find(':') + 1 : separator + 3;
            target = addressForLog(written.substr(0, written.find_first_of("/?#", authority)));
            return "a redirect to an address no request may have: " + *problem;
        }
        return std::nullopt;
    }

    static std::size_t onUpload(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const std::string& body = *t.request.body;
        const std::size_t n = std::min(size * count, body.size() - t.uploaded);
        std::copy_n(body.data() + t.uploaded, n, buffer);
        t.uploaded += n;
        return n;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const std::size_t bytes = size * count;
        return t.guarded([&] { return t.body(data, bytes); }, 0);
    }

    std::size_t body(char* data, std::size_t bytes) {
        auto& t = *this;
        if (t.isStream) {
            t.deliverHead();
            if (t.stream.events) {
                // Past the bound the piece waits with libcurl, which hands it over again once
                // the stream is resumed.
                if (t.backlog &&
                    t.backlog->pauseBefore(t.eventParser ? t.eventParser->buffered() : 0))
                    return CURL_WRITEFUNC_PAUSE;
                return t.readEvents(std::string_view(data, bytes)) ? bytes : 0;
            }
            if (t.stream.data)
                t.executor->post(
                    [handler = t.stream.data, piece = std::string(data, bytes)]() mutable {
                        handler(std::move(piece));
                    });
            return bytes;
        }
        const std::size_t had = t.isDownload ? std::size_t(t.received) : t.response.body.size();
        if (bytes > t.request.maxResponseSize - std::min(had, t.request.maxResponseSize)) {
            t.failure = HttpError::make(HttpError::DataLengthExceedsMaximum);
            return 0; // ends the transfer
        }
        if (!t.isDownload) {
            t.response.body.append(data, bytes);
            return bytes;
        }
        if (!t.writeToFile(data, bytes))
            return 0; // ends the transfer with a write error
        t.received += std::int64_t(bytes);
        curl_off_t expected = -1;
        curl().easyGetinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        if (expected > 0)
            t.reportProgress(double(t.received) / double(expected));
        return bytes;
    }
};

} // namespace

class HttpClient::Worker {
    // Each transfer has one node of these maps from its submission to its end, moved between them
    // without allocating: memory that runs out on the worker costs a transfer, never its
    // completion.
    using Transfers = std::map<RequestId, std::unique_ptr<Transfer>>;
    using Node = Transfers::node_type;

public:
    // libcurl is loaded and set up on the worker thread, off the caller's (the program's start).
    explicit Worker(std::shared_ptr<SerialQueue> fallback) : fallback_(std::move(fallback)) {
        thread_ = std::thread([this] {
            if (!awaitSetUp())
                return cancelUnstarted();
            multi_ = madeMulti();
            waker_->attach(multi_);
            run();
        });
        pthread_setname_np(thread_.native_handle(), "http-client");
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        SetUpHold::shared().notify();
        waker_->wake();
        thread_.join();
        if (CURLM* multi = waker_->detach())
            curl().multiCleanup(multi);
    }

    RequestId submit(std::unique_ptr<Transfer> transfer) {
        if (!transfer->executor)
            transfer->executor = fallback_;
        const RequestId id = nextId_++;
        transfer->id = id;
        {
            std::lock_guard lock(mutex_);
            incoming_.emplace(id, std::move(transfer));
        }
        waker_->wake();
        return id;
    }

    void cancel(RequestId id) {
        {
            std::lock_guard lock(mutex_);
            cancels_.push_back(id);
        }
        waker_->wake();
    }

    void setReachability(std::shared_ptr<const ReachabilityMonitor> monitor) {
        std::lock_guard lock(mutex_);
        reachability_ = std::move(monitor);
    }

    void setExtraCaFile(std::optional<fs::path> file) {
        auto shared = file ? std::make_shared<const fs::path>(std::move(*file)) : nullptr;
        std::lock_guard lock(mutex_);
        extraCaFile_ = std::move(shared);
    }

private:
    // libcurl (7.88) opens its wake-up pipe without close-on-exec.
    static CURLM* madeMulti() {
        std::optional<std::set<HeldDescriptor>> before;
        try {
            before = heldDescriptors();
        } catch (const std::bad_alloc&) {
            // Left as libcurl makes it.
        }
        CURLM* multi = curl().multiInit();
        if (before)
            try {
                closeOnExecSince(*before);
            } catch (const std::bad_alloc&) {
            }
        return multi;
    }

    // Waits while the set-up is held; false when the client goes first.
    bool awaitSetUp() {
        SetUpHold& hold = SetUpHold::shared();
        const auto stopping = [this] {
            std::lock_guard lock(mutex_);
            return stopping_;
        };
        std::unique_lock lock(hold.mutex);
        while (hold.until && std::chrono::steady_clock::now() < *hold.until && !stopping())
            hold.changed.wait_until(lock, *hold.until);
        return !stopping();
    }

    // The client goes before it was set up: what was asked meanwhile is cancelled.
    void cancelUnstarted() {
        Transfers incoming;
        {
            std::lock_guard lock(mutex_);
            incoming.swap(incoming_);
            cancels_.clear();
        }
        while (!incoming.empty())
            cancelled(incoming.extract(incoming.begin()));
        handOverLast();
    }

    bool isOffline() {
        std::shared_ptr<const ReachabilityMonitor> monitor;
        {
            std::lock_guard lock(mutex_);
            monitor = reachability_;
        }
        return monitor && monitor->status() == ReachabilityStatus::NotReachable;
    }

    void run() {
        while (true) {
            try {
                if (!turn())
                    return;
            } catch (const std::bad_alloc&) {
                // What found no memory in this turn is done in a later one.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

    // One turn of the loop; false once the client stops.
    bool turn() {
        Transfers incoming;
        std::vector<RequestId> cancels;
        bool stopping;
        {
            std::lock_guard lock(mutex_);
            incoming.swap(incoming_);
            cancels.swap(cancels_);
            stopping = stopping_;
        }
        while (!incoming.empty())
            start(incoming.extract(incoming.begin()));
        for (RequestId id : cancels)
            cancelActive(id);
        if (stopping) {
            // A name still being looked up is left to its resolver thread, not waited for: a
            // silent name server holds a lookup for many seconds (and the program's exit).
            for (const auto& [id, transfer] : active_)
                curl().easySetopt(transfer->easy, CURLOPT_QUICK_EXIT, 1L);
            while (!active_.empty())
                cancelActive(active_.begin()->first);
            handOverLast();
            return false;
        }
        resumeStreams();
        handOverOwed();
        int running = 0;
        curl().multiPerform(multi_, &running);
        int queued = 0;
        while (CURLMsg* message = curl().multiInfoRead(multi_, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* raw = nullptr;
            curl().easyGetinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
            finish(raw->id, message->data.result);
        }
        // Wakes for socket activity, libcurl's own timers, or `curl_multi_wakeup`; soon while a
        // completion waits for memory.
        curl().multiPoll(multi_, nullptr, 0, undelivered_.empty() ? 30000 : 50, nullptr);
        return true;
    }

    void start(Node node) {
        Transfer& t = *node.mapped();
        t.response.metrics.start = SteadyClock::now();
        try {
            {
                std::lock_guard lock(mutex_);
                t.clientCaFile = extraCaFile_;
            }
            if (auto error = configure(t))
                return complete(std::move(node), std::move(error));
            if (t.isStream && t.stream.events && t.stream.maxUnhandled > 0)
                t.backlog = std::make_shared<Backlog>(t.stream.maxUnhandled, waker_);
        } catch (const std::bad_alloc&) {
            t.outOfMemory = true;
            return complete(std::move(node), std::nullopt);
        }
        curl().multiAddHandle(multi_, t.easy);
        active_.insert(std::move(node));
    }

    // Streams paused for what their reader has not handled read on once there is room. libcurl
    // hands the piece it held over again within the call: when that fails (an event over the
    // cap, no memory to read it), the transfer would go on without the piece, so it ends here.
    void resumeStreams() {
        for (auto it = active_.begin(); it != active_.end();) {
            const RequestId id = it->first;
            Transfer& t = *(it++)->second;
            if (!t.backlog || !t.backlog->resume())
                continue;
            if (const CURLcode code = curl().easyPause(t.easy, CURLPAUSE_CONT); code != CURLE_OK)
                finish(id, code);
        }
    }

    static std::optional<Error> configure(Transfer& t) {
        const HttpRequest& r = t.request;
        if (!isSupportedUrl(r.url) ||
            !std::all_of(r.headers.begin(), r.headers.end(), isValidField))
            return HttpError::make(HttpError::BadUrl);
        t.easy = curl().easyInit();
        if (!t.easy)
            return HttpError::make(HttpError::Unknown);
        CURL* e = t.easy;
        curl().easySetopt(e, CURLOPT_URL, r.url.c_str());
        curl().easySetopt(e, CURLOPT_PRIVATE, &t);
        curl().easySetopt(e, CURLOPT_NOSIGNAL, 1L);
        curl().easySetopt(e, CURLOPT_OPENSOCKETFUNCTION, &openCloseOnExecSocket);
        curl().easySetopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl().easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect from https never goes to http (nor does the check in refusedRedirect let
        // it).
        const bool https = WebAddress::read(r.url).scheme == "https";
        curl().easySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
        curl().easySetopt(e, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
        curl().easySetopt(e, CURLOPT_MAXREDIRS, 10L);
        curl().easySetopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl().easySetopt(e, CURLOPT_HEADERDATA, &t);
        curl().easySetopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl().easySetopt(e, CURLOPT_WRITEDATA, &t);

        // Idle time-out: to connect, and the window of the low-speed rule afterwards. A stream
        // may be silent for as long as it likes; keep-alive probes watch its peer.
        const long idleMs = std::max<long>(1, long(r.idleTimeout.count()));
        curl().easySetopt(e, CURLOPT_CONNECTTIMEOUT_MS, idleMs);
        if (!t.isStream) {
            // The whole transfer's deadline, if any, and the size cap (a declared length over the
            // cap fails before the body; the body callback counts the rest, decoded). A HEAD
            // reply declares the length of a body it never sends: the cap does not apply.
            if (r.deadline)
                curl().easySetopt(e, CURLOPT_TIMEOUT_MS,
                                  std::max<long>(1, long(r.deadline->count())));
            constexpr auto largest = std::size_t(std::numeric_limits<curl_off_t>::max());
            if (r.method != HttpMethod::Head)
                curl().easySetopt(e, CURLOPT_MAXFILESIZE_LARGE,
                                  curl_off_t(std::min(r.maxResponseSize, largest)));
        }
        if (t.isStream) {
            // A stream has a connection of its own, over HTTP/1.1, closed when it ends: a pause
            // then stops reading it, so TCP holds the server back. libcurl (7.88) keeps reading a
            // paused HTTP/2 stream whenever another transfer reads the connection they share,
            // into a buffer that fails the transfer past 64 MiB, and opens its whole window again
            // at each resume. It never gives a connection that is in use over HTTP/1.1 to another
            // transfer, nor an HTTP/2 one to a transfer that asks for 1.1, so the client's other
            // requests keep to the HTTP/2 connection they share.
            curl().easySetopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
            curl().easySetopt(e, CURLOPT_FORBID_REUSE, 1L);
            curl().easySetopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
            curl().easySetopt(e, CURLOPT_TCP_KEEPIDLE, 30L);
            curl().easySetopt(e, CURLOPT_TCP_KEEPINTVL, 10L);
        } else {
            // Requests started together before the first connection to a host is up wait for it
            // rather than each opening one of their own, so that HTTP/2 carries them all on it.
            // libcurl waits only until the connection's TLS handshake has settled the protocol;
            // plain http never negotiates HTTP/2 here, and would wait for the first response.
            if (https)
                curl().easySetopt(e, CURLOPT_PIPEWAIT, 1L);
            constexpr auto fastest = std::size_t(std::numeric_limits<long>::max());
            curl().easySetopt(e, CURLOPT_LOW_SPEED_LIMIT,
                              std::max<long>(1, long(std::min(r.lowSpeedLimit, fastest))));
            curl().easySetopt(e, CURLOPT_LOW_SPEED_TIME, std::max<long>(1, (idleMs + 999) / 1000));
        }
        // Every coding libcurl decodes; it hands the body over decoded.
        if (r.acceptCompressed)
            curl().easySetopt(e, CURLOPT_ACCEPT_ENCODING, "");

        curl().easySetopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl().easySetopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (r.extraCaFile) {
            curl().easySetopt(e, CURLOPT_SSL_CTX_FUNCTION, &addExtraCertificates);
            curl().easySetopt(e, CURLOPT_SSL_CTX_DATA, &*t.request.extraCaFile);
            // Connections that trust the extra CA are never shared with other requests.
            curl().easySetopt(e, CURLOPT_FRESH_CONNECT, 1L);
            curl().easySetopt(e, CURLOPT_FORBID_REUSE, 1L);
            curl().easySetopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        } else if (t.clientCaFile) {
            curl().easySetopt(e, CURLOPT_SSL_CTX_FUNCTION, &addExtraCertificates);
            curl().easySetopt(e, CURLOPT_SSL_CTX_DATA, t.clientCaFile.get());
        }

        const bool sendsBody =
            r.method == HttpMethod::Post || (r.method != HttpMethod::Get && r.body.has_value());
        if (r.method == HttpMethod::Head) {
            // A HEAD reply has no body to read. libcurl sends a HEAD request's body only as an
            // upload (streamed from the request) under the method name "HEAD".
            curl().easySetopt(e, CURLOPT_NOBODY, 1L);
            if (sendsBody) {
                curl().easySetopt(e, CURLOPT_UPLOAD, 1L);
                curl().easySetopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(r.body->size()));
                curl().easySetopt(e, CURLOPT_READFUNCTION, &Transfer::onUpload);
                curl().easySetopt(e, CURLOPT_READDATA, &t);
            }
        } else if (r.method == HttpMethod::Get) {
            curl().easySetopt(e, CURLOPT_HTTPGET, 1L);
        } else if (sendsBody) {
            const std::string& body = r.body ? *r.body : std::string();
            curl().easySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            curl().easySetopt(e, CURLOPT_COPYPOSTFIELDS, body.data());
        }
        if (r.method == HttpMethod::Put || r.method == HttpMethod::Delete ||
            (r.method == HttpMethod::Head && sendsBody))
            curl().easySetopt(e, CURLOPT_CUSTOMREQUEST,
                              std::string(httpMethodName(r.method)).c_str());

        // Exactly the caller's fields; libcurl's own defaults are switched off.
        for (const auto& field : r.headers) {
            const std::string line =
                field.value.empty() ? field.name + ";" : field.name + ": " + field.value;
            t.headerList = curl().slistAppend(t.headerList, line.c_str());
        }
        for (const char* name : {"Accept", "Content-Type", "Expect"})
            if (!hasField(r.headers, name))
                t.headerList = curl().slistAppend(t.headerList, (std::string(name) + ":").c_str());
        curl().easySetopt(e, CURLOPT_HTTPHEADER, t.headerList);
        return std::nullopt;
    }

    // Takes a transfer out of the running set; nothing when it is not running (any more).
    Node take(RequestId id) {
        Node node = active_.extract(id);
        if (node)
            curl().multiRemoveHandle(multi_, node.mapped()->easy);
        return node;
    }

    void cancelActive(RequestId id) {
        if (Node node = take(id))
            cancelled(std::move(node));
    }

    void cancelled(Node node) {
        node.mapped()->cancelled = true;
        complete(std::move(node), std::nullopt);
    }

    void finish(RequestId id, CURLcode code) {
        Node node = take(id);
        if (!node)
            return;
        Transfer& t = *node.mapped();
        std::optional<Error> error;
        try {
            long status = 0;
            curl().easyGetinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
            t.response.status = status;
            char* effective = nullptr;
            curl().easyGetinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
            t.response.url = effective ? effective : t.request.url;

            error = t.failure;
            if (!error && code != CURLE_OK)
                error = curlError(code, t.errorBuffer, isOffline());
            if (!error && t.isDownload && !t.outOfMemory && !t.callbackThrew) {
                if (t.placeFile())
                    t.reportProgress(1.0);
                else
                    error = t.failure;
            }
        } catch (const std::bad_alloc&) {
            t.outOfMemory = true;
        }
        complete(std::move(node), std::move(error));
    }

    // Ends a transfer with `error` (or what its flags say): its completion goes to its executor,
    // or waits in `undelivered_` for memory to post it.
    void complete(Node node, std::optional<Error> error) {
        node.mapped()->ending = std::move(error);
        if (!handOver(*node.mapped()))
            undelivered_.insert(std::move(node));
    }

    // Posts the transfer's completion; false, with nothing lost, when memory runs out on the way.
    static bool handOver(Transfer& t) noexcept {
        try {
            if (!t.outcome) {
                auto outcome = std::make_shared<Outcome>();
                std::optional<Error> error = t.finalError();
                std::optional<fs::path> file;
                if (t.isDownload && !error)
                    file = t.finalPath;
                // Nothing below allocates.
                if (error)
                    std::string().swap(t.response.body); // a failed request hands over no body
                t.response.metrics.end = SteadyClock::now();
                if (t.response.metrics.start == SteadyClock::time_point{})
                    t.response.metrics.start = t.response.metrics.end;
                if (t.isDownload) {
                    t.discardFile();
                    outcome->downloadResult = {std::move(t.response), std::move(file),
                                               std::move(error)};
                    outcome->downloadCompletion = std::move(t.downloadCompletion);
                } else {
                    outcome->result = {std::move(t.response), std::move(error)};
                    outcome->completion = std::move(t.completion);
                }
                t.outcome = std::move(outcome);
            }
            t.executor->post([outcome = t.outcome] { (*outcome)(); });
            t.outcome.reset();
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    void handOverOwed() {
        for (auto it = undelivered_.begin(); it != undelivered_.end();)
            it = handOver(*it->second) ? undelivered_.erase(it) : std::next(it);
    }

    // The client goes: completions still waiting for memory get a few more tries.
    void handOverLast() {
        for (int attempt = 0; attempt < 20 && !undelivered_.empty(); ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            handOverOwed();
        }
    }

    std::shared_ptr<SerialQueue> fallback_;
    const std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
    CURLM* multi_ = nullptr; // worker thread only
    std::mutex mutex_;
    Transfers incoming_;
    std::vector<RequestId> cancels_;
    bool stopping_ = false;
    std::shared_ptr<const ReachabilityMonitor> reachability_;
    std::shared_ptr<const fs::path> extraCaFile_;
    Transfers active_;      // worker thread only
    Transfers undelivered_; // worker thread only: ended, their completion not yet posted
    std::atomic<RequestId> nextId_{1};
    std::thread thread_;
};

HttpClient::HttpClient() : callbackQueue_(std::make_shared<SerialQueue>("http-callbacks")) {
    setUpOpenSslFirst();
    worker_ = std::make_unique<Worker>(callbackQueue_);
}

void HttpClient::holdSetUp(std::chrono::milliseconds limit) {
    SetUpHold& hold = SetUpHold::shared();
    {
        std::lock_guard lock(hold.mutex);
        hold.until = std::chrono::steady_clock::now() + limit;
    }
    hold.changed.notify_all();
}

void HttpClient::releaseSetUp() {
    SetUpHold& hold = SetUpHold::shared();
    {
        std::lock_guard lock(hold.mutex);
        hold.until.reset();
    }
    hold.changed.notify_all();
}

HttpClient::~HttpClient() {
    worker_.reset();
    // The cancelled completions may have gone to the callback queue, which drops what is still
    // queued when it goes: let them run first.
    callbackQueue_->sync([] {});
}

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpClient::RequestId HttpClient::send(HttpRequest request, std::shared_ptr<Executor> executor,
                                       Completion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->executor = std::move(executor);
    transfer->completion = std::move(completion);
    return worker_->submit(std::move(transfer));
}

HttpClient::RequestId HttpClient::download(HttpDownload download,
                                           std::shared_ptr<Executor> executor,
                                           DownloadCompletion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(download.request);
    transfer->isDownload = true;
    transfer->download = std::move(download);
    transfer->executor = std::move(executor);
    transfer->downloadCompletion = std::move(completion);
    return worker_->submit(std::move(transfer));
}

HttpClient::RequestId HttpClient::stream(HttpStream stream, std::shared_ptr<Executor> executor,
                                         Completion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(stream.request);
    transfer->isStream = true;
    transfer->stream = std::move(stream);
    transfer->executor = std::move(executor);
    transfer->completion = std::move(completion);
    return worker_->submit(std::move(transfer));
}

void HttpClient::cancel(RequestId id) {
    worker_->cancel(id);
}

void HttpClient::setReachability(std::shared_ptr<const ReachabilityMonitor> monitor) {
    worker_->setReachability(std::move(monitor));
}

void HttpClient::setExtraCaFile(std::optional<std::filesystem::path> file) {
    worker_->setExtraCaFile(std::move(file));
}

Executor& HttpClient::callbackQueue() {
    return *callbackQueue_;
}

bool HttpClient::isSupportedUrl(const std::string& url) {
    return !WebAddress::read(url).problem;
}

} // namespace platform
