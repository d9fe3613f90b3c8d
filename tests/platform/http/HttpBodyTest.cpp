#include "platform/http/HttpBody.h"

#include <gtest/gtest.h>

using platform::FormFields;

TEST(HttpBody, PercentEncodingKeepsOnlyTheUnreservedCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a+b=c&d", "a%2Bb%3Dc%26d"},
        {"dialer-api/user", "dialer-api%2Fuser"},
        {"?#[]@!$'()*,;:", "%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string("\0\n", 2), "%00%0A"},
    };
    for (const auto& [text, encoded] : cases) {
        EXPECT_EQ(platform::percentEncode(text), encoded);
        EXPECT_EQ(platform::percentDecode(encoded), text);
    }
}

TEST(HttpBody, FormBodiesKeepFieldOrderAndRoundTrip) {
    const FormFields fields = {{"scope", "dialer-api/user"},
                               {"client_secret", "s3cr3t+/="},
                               {"client_id", "id with space"},
                               {"grant_type", "client_credentials"}};
    const std::string body = platform::formEncode(fields);
    EXPECT_EQ(body, "scope=dialer-api%2Fuser&client_secret=s3cr3t%2B%2F%3D&"
                    "client_id=id%20with%20space&grant_type=client_credentials");
    EXPECT_EQ(platform::formDecode(body), fields);
    EXPECT_EQ(platform::formDecode("a=1+2&&b"), (FormFields{{"a", "1 2"}, {"b", ""}}));
    for (const char* malformed : {"a=%", "a=%4", "a=%zz", "%G0=1"})
        EXPECT_FALSE(platform::formDecode(malformed)) << malformed;
}

TEST(HttpBody, JsonBodyRefusesTextThatIsNotUtf8) {
    EXPECT_EQ(platform::jsonBody({{"username", "a"}, {"n", 1}}), "{\"n\":1,\"username\":\"a\"}");
    EXPECT_FALSE(platform::jsonBody({{"bad", std::string("\xFF\xFE")}}));
}
