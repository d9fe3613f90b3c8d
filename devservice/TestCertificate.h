#pragma once

#include <filesystem>
#include <memory>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace devservice {

// A throwaway certificate authority and a server certificate it signed for "localhost" and
// 127.0.0.1, made at run time (P-256 keys, valid for a day). Nothing is read from or kept on
// disk except the CA certificate file that clients are pointed at.
class TestCertificate {
public:
    TestCertificate(); // throws std::runtime_error when OpenSSL fails
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    X509* serverCertificate() const;
    EVP_PKEY* serverKey() const;

    // A file holding the CA certificate in PEM form (removed with this object).
    const std::filesystem::path& caFile() const { return caFile_; }

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::filesystem::path caDir_;
    std::filesystem::path caFile_;
};

} // namespace devservice
