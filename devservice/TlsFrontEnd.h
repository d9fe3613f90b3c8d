#pragma once

#include "devservice/TestCertificate.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace devservice {

// The production transport in front of a plain-HTTP service on this computer: nghttpx (Debian's
// nghttp2-proxy) terminating TLS on a free loopback port with a certificate for 127.0.0.1 and
// localhost that a throwaway CA made for this object signed, offering HTTP/2 and HTTP/1.1 by
// ALPN (or HTTP/1.1 alone), and recording the protocol each request was served over. Its
// certificate, key and logs live in a temporary folder of its own, removed with it; nghttpx ends
// with it, and with the thread that made it.
class TlsFrontEnd {
public:
    struct Options {
        int backendPort = 0; // the service's, on 127.0.0.1
        bool http2 = true;   // false: HTTP/1.1 alone
    };

    // What the access log recorded of one request, once its response's head was sent.
    struct Served {
        std::string protocol; // the ALPN identifier: "h2" or "http/1.1"
        std::string method;
        std::string path; // without the query
        int status = 0;
        int clientPort = 0; // the connection's, on the client's side
    };

    // Whether nghttpx is installed.
    static bool available();

    // Throws std::runtime_error when nghttpx is missing or does not start, with its words.
    explicit TlsFrontEnd(Options options);
    ~TlsFrontEnd();
    TlsFrontEnd(const TlsFrontEnd&) = delete;
    TlsFrontEnd& operator=(const TlsFrontEnd&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:PORT", without a trailing slash.
    std::string baseUrl() const;
    // The CA that makes clients trust the front end (removed with this object).
    const std::filesystem::path& caFile() const { return certificate_.caFile(); }

    // Every request served so far, oldest first.
    std::vector<Served> served() const;
    // What nghttpx has written to its error log.
    std::string errors() const;

private:
    void start(int listener, const Options& options);
    void stop();

    TestCertificate certificate_;
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace devservice
