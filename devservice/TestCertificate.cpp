/*
 * Builds a small certificate chain in memory with OpenSSL: a self-signed authority, then a server
 * certificate signed with the authority's key. The authority's certificate alone is written to a
 * fresh temporary folder, for clients that take their trust from a file. Failures of the checked
 * steps become exceptions through check(). Keys owns the OpenSSL objects for the lifetime of the
 * TestCertificate, and the destructor removes the folder.
 */
#include "devservice/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace devservice {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// For a self-signed certificate, issuer and cert are the same object. X509_add_ext stores a copy,
// so the extension made here is still ours to free.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(extension != nullptr, "certificate extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A null issuer makes the certificate its own issuer, and a null issuerKey signs it with its own
// key. The result is owned by the caller; the keys and the issuer are only borrowed.
CertPtr newCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                       bool isCa) {
    CertPtr cert(X509_new());
    check(cert != nullptr, "X509_new");
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial number");
    // ASN.1 integers are signed. With the top bit clear the positive number fits in its 16 bytes;
    // a first byte of 0xFF becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Starting an hour back lets a client whose clock runs slightly behind accept the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Velmora devservice"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    // Comes after the subject entries, because a self-signed certificate copies its own subject
    // here.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (isCa) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // "hash" is computed from the public key, which must be set by now. The server
        // certificate's "keyid" below is read from this extension of the issuer, so the authority
        // needs it.
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last, since the signature covers all the fields and extensions set above.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

} // namespace

// Defined here so that the header can do without the OpenSSL headers. The unique_ptr to it needs
// the complete type to delete it, so the constructor and destructor must stay below this point.
struct TestCertificate::Keys {
    KeyPtr caKey;
    CertPtr caCert;
    KeyPtr serverKey;
    CertPtr serverCert;
};

TestCertificate::TestCertificate() : keys_(std::make_unique<Keys>()) {
    keys_->caKey = newKey();
    keys_->caCert =
        newCertificate(keys_->caKey.get(), "Velmora devservice test CA", nullptr, nullptr, true);
    keys_->serverKey = newKey();
    keys_->serverCert = newCertificate(keys_->serverKey.get(), "localhost", keys_->caCert.get(),
                                       keys_->caKey.get(), false);

    BIO* bio = BIO_new(BIO_s_mem());
    check(bio && PEM_write_bio_X509(bio, keys_->caCert.get()) == 1, "PEM encoding");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    const std::string pem(data, std::size_t(size));
    BIO_free(bio);

    std::string pattern =
        (std::filesystem::temp_directory_path() / "devservice-ca-XXXXXX").string();
    // Replaces the X's in place with a unique name and creates the folder with access for its
    // owner alone.
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    caDir_ = pattern;
    caFile_ = caDir_ / "ca.pem";
    std::ofstream(caFile_, std::ios::binary) << pem;
}

TestCertificate::~TestCertificate() {
    std::error_code ec;
    std::filesystem::remove_all(caDir_, ec);
}

// The pointer stays owned by keys_ and is valid only as long as this object; the same holds for
// serverKey().
X509* TestCertificate::serverCertificate() const {
    return keys_->serverCert.get();
}
EVP_PKEY* TestCertificate::serverKey() const {
    return keys_->serverKey.get();
}

} // namespace devservice
