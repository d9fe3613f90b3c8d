// The check of an address, which needs no libcurl.

#include "platform/http/CurlLibrary.h"
#include "platform/http/HttpClient.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

using platform::HttpClient;

namespace {

bool libcurlLoaded() {
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

// Addresses and whether the client takes them.
const struct {
    const char* url;
    bool supported;
} addresses[] = {
    {"http://127.0.0.1:8471/v1/projects/p?x=1&y=%20#part", true},
    {"HTTPS://Example.COM", true},
    {"https://[::1]:8443/", true},
    {"https://user:secret@host.example/", true},
    {"https://host.example?query", true},
    {"https://b\xc3\xbc"
     "cher.example/",
     true},
    {"https://host.example/{\"json\":[1]}|^", true},
    {"ftp://127.0.0.1/file", false},
    {"javascript://host.example/", false},
    {"/just/a/path", false},
    {"host.example/path", false},
    {"http:/host.example/", false},
    {"https://", false},
    {"https:///path", false},
    {"https://user@/", false},
    {"https://a@b@host.example/", false},
    {"https://exa mple.com/", false},
    {"https://host.example/a b", false},
    {"https://host.example/\tx", false},
    {"https://host.example/\x7f", false},
    {"https://ho%73t.example/", false},
    {"https://host.example:65536/", false},
    {"https://host.example:8x/", false},
    {"https://host.example:123456/", false},
    {"https://[::1/", false},
    {"https://[]/", false},
    {"https://[::1]x/", false},
    {"https://[fe80::1%25eth0]/", false},
};

TEST(HttpClientAddress, IsReadByTheUrlGrammarWithoutLibcurl) {
    if (libcurlLoaded())
        GTEST_SKIP() << "another test of this process loaded libcurl";
    for (const auto& address : addresses)
        EXPECT_EQ(HttpClient::isSupportedUrl(address.url), address.supported) << address.url;
    EXPECT_FALSE(HttpClient::isSupportedUrl(std::string("https://host.example\0.evil/", 27)));
    EXPECT_FALSE(libcurlLoaded());
}

// What the client takes, libcurl reads as an http or https address with a host too: the check is
// never more lenient than the library that sends.
TEST(HttpClientAddress, TakesNothingThatLibcurlReadsOtherwise) {
    const auto& curl = platform::CurlLibrary::get();
    for (const auto& address : addresses) {
        if (!HttpClient::isSupportedUrl(address.url))
            continue;
        CURLU* parsed = curl.url();
        ASSERT_TRUE(parsed);
        EXPECT_EQ(curl.urlSet(parsed, CURLUPART_URL, address.url, 0), CURLUE_OK) << address.url;
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl.urlGet(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl.urlGet(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            EXPECT_TRUE(std::string(scheme) == "http" || std::string(scheme) == "https")
                << address.url;
            EXPECT_NE(std::string(host), "") << address.url;
        } else {
            ADD_FAILURE() << address.url << " has no scheme or host for libcurl";
        }
        curl.free(scheme);
        curl.free(host);
        curl.urlCleanup(parsed);
    }
}

} // namespace
