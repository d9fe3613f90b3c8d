/*
 * Checks the parts that requests are built from: endpoint hosts and token scopes, common and
 * signed parameters, the derived device identifier, error texts and the redaction of secrets. The
 * functions are called directly, with files in the fixture's home directory taking the place of
 * the system files they read. Values with a fixed shape but varying content, such as a date, are
 * compared with a pattern.
 */
#include "app/core/RequestParameters.h"
#include "app/core/ApplicationError.h"
#include "app/core/DeviceIdentity.h"
#include "app/core/Endpoint.h"
#include "app/core/Redaction.h"
#include "app/core/StringHelpers.h"
#include "tests/app/core/StoreTestSupport.h"

#include <fstream>

using namespace storetest;
using platform::json::Json;
namespace fs = std::filesystem;

namespace {

// `pattern`: "d" a digit, "X" an upper-case hexadecimal digit, "V" one of 8, 9, A, B; any other
// character stands for itself.
bool matches(std::string_view text, std::string_view pattern) {
    // Equal lengths keep pattern[i] in range below and rule out a match on a mere prefix.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        const bool ok = pattern[i] == 'd'   ? digit
                        : pattern[i] == 'X' ? digit || (c >= 'A' && c <= 'F')
                        : pattern[i] == 'V' ? std::string_view("89AB").find(c) != std::string::npos
                                            : c == pattern[i];
        if (!ok)
            return false;
    }
    return true;
}

class RequestParametersTest : public StoreTest {
protected:
    // Binary mode keeps bytes such as 0xff as given. The temporary stream closes at the end of its
    // statement, so the content is written before the path is returned.
    fs::path write(const std::string& name, const std::string& content) {
        const auto file = home / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
};

} // namespace

TEST_F(RequestParametersTest, EndpointsAndScopes) {
    for (Endpoint endpoint : Endpoint::allCases()) {
        EXPECT_TRUE(endpoint.path().starts_with("/"));
        // Ties path, host and scope together for each endpoint: package downloads come from S3
        // without a token, and the rest go to the authenticated host with some scope.
        const bool package = endpoint.path().starts_with("/mac-2.0/packages/");
        EXPECT_EQ(endpoint.host(), package ? Host::S3 : Host::AuthenticatedTarvex);
        EXPECT_EQ(endpoint.scope() == AccessTokenScope::None, package);
    }
    EXPECT_EQ(Endpoint(Endpoint::appContent).path(), "/deviceapi/getAppContent");
    EXPECT_EQ(Endpoint(Endpoint::cloudToken).scope(), AccessTokenScope::Authorization);
    EXPECT_EQ(Endpoint::package("ALPHA"), Endpoint::packageAlpha);
    EXPECT_EQ(Endpoint::package("BETA"), Endpoint::packageBeta);
    EXPECT_EQ(Endpoint::package("QA"), Endpoint::packageQA);
    // Names are matched exactly, so the unknown "DEV" and the lower-case "qa" both end up with the
    // production package.
    EXPECT_EQ(Endpoint::package("DEV"), Endpoint::packageProduction);
    EXPECT_EQ(Endpoint::package("qa"), Endpoint::packageProduction);

    EXPECT_EQ(fromRawValue<AccessTokenScope>(""), AccessTokenScope::None);
    EXPECT_EQ(fromRawValue<AccessTokenScope>("dialer-api/device"), AccessTokenScope::Device);
    EXPECT_EQ(fromRawValue<AccessTokenScope>("Dialer-API/user"), std::nullopt);
}

TEST_F(RequestParametersTest, CommonParametersAndMerging) {
    const Json common = commonParameters();
    // One more than the five parameters checked by value below, so an added or dropped one shows
    // up here.
    EXPECT_EQ(common.size(), 6u);
    for (const auto& [key, value] : common.items())
        EXPECT_TRUE(value.is_string()) << key;
    EXPECT_EQ(common["device_type"], "mac");
    EXPECT_EQ(common["app_version"], "2.5.0");
    EXPECT_EQ(common["release_type"], "qa");
    EXPECT_EQ(common["device_id"], deviceIdentifier());
    EXPECT_EQ(common["locale"], "en");

    // The caller's values win over the common ones: locale changes from "en" to "de" and uuid is
    // new, which makes 6 + 1 = 7.
    const Json merged = mergeParameters(Json{{"locale", "de"}, {"uuid", 5}}, ParameterKind::common);
    EXPECT_EQ(merged.size(), 7u);
    EXPECT_EQ(merged["locale"], "de");
    EXPECT_EQ(mergeParameters(std::nullopt, ParameterKind::none), Json::object());

    // Every value reaches the query as text; none is dropped.
    EXPECT_EQ(textParameters(merged)["uuid"], "5");
    // Null becomes an empty text and an array its compact JSON form, so neither loses its key.
    EXPECT_EQ(textParameters(Json{{"a", 1.5}, {"b", true}, {"c", nullptr}, {"d", {1, 2}}}),
              (std::map<std::string, std::string>{
                  {"a", "1.5"}, {"b", "true"}, {"c", ""}, {"d", "[1,2]"}}));

    const Json signed_ = legacySignedParameters();
    // The signature is computed again from the returned sDateTime, because the time of the call is
    // not known in advance. The salt follows the date in the hashed text.
    EXPECT_EQ(signed_["sSignature"], md5Hex(signed_["sDateTime"].get<std::string>() + apiSalt));
    EXPECT_TRUE(matches(signed_["sDateTime"].get<std::string>(), "dddd-dd-dd dd:dd:dd"));
}

TEST_F(RequestParametersTest, DeviceIdentity) {
    const auto machine = write("machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    const std::string id = deviceIdentifier(machine, "com.velmora.app.mac");
    // The shape is that of a version 4 UUID: a fixed 4 opens the third group, and one of 8, 9, A
    // or B opens the fourth.
    EXPECT_TRUE(matches(id, "XXXXXXXX-XXXX-4XXX-VXXX-XXXXXXXXXXXX")) << id;
    EXPECT_EQ(deviceIdentifier(machine, "com.velmora.app.mac"), id);
    // The application's name goes into the derivation, so two applications on one machine get
    // different identifiers.
    EXPECT_NE(deviceIdentifier(machine, "other.app"), id);
    EXPECT_EQ(id.find("3D1219C7"), std::string::npos); // the machine id itself stays private
    // Too short a machine id gives an empty text, as a missing file does, instead of an identifier
    // derived from poor input.
    EXPECT_EQ(deviceIdentifier(write("short", "abc\n"), "x"), "");
    EXPECT_EQ(deviceIdentifier(home / "missing", "x"), "");

    EXPECT_EQ(deviceModel(write("product", "ThinkPad X1 Carbon\n")), "ThinkPad X1 Carbon");
    // The bytes 0xff 0xfe are not valid UTF-8, so the model is reported as empty and not passed
    // on.
    EXPECT_EQ(deviceModel(write("bad", "\xff\xfe\n")), "");
    EXPECT_EQ(deviceModel(home / "missing"), "");
}

TEST_F(RequestParametersTest, ErrorTextsAndApplicationErrors) {
    EXPECT_EQ(networkErrorMessage(-1009), "The Internet connection appears to be offline. (-1009)");
    EXPECT_EQ(networkErrorMessage(-1001),
              "We were unable to complete your request. Please try again. (-1001)");
    EXPECT_EQ(networkErrorMessage(500),
              "Something went wrong. Please try again later or contact support. (500)");
    const platform::Error root("HttpClient", -1009, "offline");
    // The wrapper takes over the code, -1009, but has its own domain; the original error stays
    // reachable as the underlying one.
    const platform::Error app = makeAppError(root);
    EXPECT_EQ(app.domain, "VelmoraError");
    EXPECT_EQ(app.code, -1009);
    ASSERT_TRUE(app.underlying);
    EXPECT_EQ(*app.underlying, root);
}

TEST_F(RequestParametersTest, SecretsAreRedacted) {
    // Case and separators do not matter, and a secret word may be part of a longer key such as
    // "loginPassword". "keyboard" below shows that containing "key" is not enough.
    for (const char* key : {"password", "loginPassword", "access_token", "Authorization",
                            "client-secret", "apiKey", "X-AccessToken", "private_key", "uuid",
                            "account_UUID"})
        EXPECT_TRUE(isSecretKey(key)) << key;
    for (const char* key : {"username", "device_id", "message", "keyboard"})
        EXPECT_FALSE(isSecretKey(key)) << key;
    // Redaction goes down into nested objects and arrays. A secret key stays but its value is
    // replaced; a web address loses its query and fragment, while "plain?x" is no address and is
    // left alone.
    EXPECT_EQ(redactedSecrets(Json{{"user", {{"pass_word", "x"}, {"name", "n"}}},
                                   {"list", {"https://h.example/p?u=1#f", "plain?x"}}}),
              (Json{{"user", {{"pass_word", "[redacted]"}, {"name", "n"}}},
                    {"list", {"https://h.example/p", "plain?x"}}}));
}
