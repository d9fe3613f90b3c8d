#pragma once

#include "devservice/routes/AccountServer.h"
#include "platform/crypto/Crypto.h"
#include "platform/http/HttpBody.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/app/core/NetworkTestSupport.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <string>
#include <vector>

namespace accounttest {

// The VPN facade as a recorder whose engine status the test sets.
using FakeZeph = FakeZephControl;

// A fresh RSA key pair: the private key as the keys file holds it (Base64 DER, PKCS #1).
inline std::string makePrivateKeyBase64() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    unsigned char* der = nullptr;
    const int length = i2d_PrivateKey(key.get(), &der);
    std::string text =
        platform::crypto::base64Encode(std::string_view(reinterpret_cast<char*>(der), length));
    OPENSSL_free(der);
    return text;
}

// An account test against devservice's account server, with the VPN facade as a recorder.
class AccountTest : public nettest::NetworkTest {
protected:
    devservice::AccountServer& accounts() { return service.state<devservice::AccountServer>(); }

    // The common parameters every account request carries.
    static void expectCommonParameters(const platform::json::Json& parameters) {
        for (const char* key :
             {"device_type", "device_id", "app_version", "release_type", "device_model", "locale"})
            EXPECT_TRUE(parameters.contains(key)) << key;
    }

    // The query of the one request of that path, as an object of texts.
    platform::json::Json queryOf(const std::string& path) {
        const auto requests = service.requests("GET", "/gateway" + path);
        EXPECT_FALSE(requests.empty()) << path;
        platform::json::Json object = platform::json::Json::object();
        if (!requests.empty())
            if (auto fields = platform::formDecode(requests.back().query))
                for (const auto& [key, value] : *fields)
                    object[key] = value;
        return object;
    }
    platform::json::Json bodyOf(const std::string& path) {
        const auto requests = service.requests("POST", "/gateway" + path);
        EXPECT_FALSE(requests.empty()) << path;
        return requests.empty() ? platform::json::Json()
                                : platform::json::parse(requests.back().body);
    }

    // Events sent so far, by name.
    std::vector<nettest::RecordingTracking::Sent> events(const std::string& name) {
        std::vector<nettest::RecordingTracking::Sent> found;
        for (auto& sent : tracking->events())
            if (sent.event == name)
                found.push_back(sent);
        return found;
    }

    std::shared_ptr<FakeZeph> zeph = std::make_shared<FakeZeph>();
};

} // namespace accounttest
