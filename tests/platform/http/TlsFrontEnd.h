#pragma once

#include "devservice/DevService.h"
#include "devservice/TestCertificate.h"
#include "tests/support/TestEnvironment.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// nghttpx on a loopback port: a TLS front end that offers HTTP/2 and HTTP/1.1 (ALPN) before a
// plain-HTTP service, with a certificate of a throwaway CA (caFile()). Its access log tells, for
// each request it has finished, the protocol and the client's port (one port per connection).
class TlsFrontEnd {
public:
    struct Entry {
        std::string protocol; // "h2" or "http/1.1"
        int clientPort = 0;
        int status = 0;
        std::string path;
    };

    static constexpr const char* program = "/usr/sbin/nghttpx";
    // Whether nghttpx is installed (Debian's nghttp2-proxy).
    static bool available();

    explicit TlsFrontEnd(const devservice::DevService& backend);
    ~TlsFrontEnd();
    TlsFrontEnd(const TlsFrontEnd&) = delete;
    TlsFrontEnd& operator=(const TlsFrontEnd&) = delete;

    // "https://127.0.0.1:PORT" followed by the path.
    std::string url(const std::string& path) const;
    const std::filesystem::path& caFile() const { return certificate_.caFile(); }
    // The requests finished so far, oldest first.
    std::vector<Entry> log() const;

private:
    bool start(int backendPort);
    void stop();

    testsupport::TempDir dir_{"velmora-tls-front"};
    devservice::TestCertificate certificate_;
    int port_ = 0;
    pid_t pid_ = -1;
};
