/*
 * Checks that an update manifest has exactly one written form. UpdateManifest::of hashes the
 * package and records channel and version, encoded() writes them as a line of JSON, and decode()
 * returns either the manifest or a text saying why it was refused. Because the form is exact,
 * equal manifests have equal bytes.
 */
#include "platform/codesign/UpdateManifest.h"

#include <gtest/gtest.h>

using platform::codesign::UpdateManifest;

namespace {

// Has the shape of a SHA-256 in hex, 64 lower-case digits, without belonging to a package.
const std::string hash(64, 'a');

// Spells the form out by hand, independently of encoded(): members in alphabetical order, no white
// space, one closing newline.
std::string text(const std::string& channel, const std::string& version,
                 const std::string& sha256 = hash) {
    return "{\"channel\":\"" + channel + "\",\"sha256\":\"" + sha256 + "\",\"version\":\"" +
           version + "\"}\n";
}

} // namespace

TEST(UpdateManifest, TheSignedFormReadsBackAsWritten) {
    const auto manifest = UpdateManifest::of("package bytes", "Beta", "4.10.2");
    EXPECT_EQ(manifest.sha256.size(), 64u);
    const auto decoded = UpdateManifest::decode(manifest.encoded());
    ASSERT_TRUE(std::holds_alternative<UpdateManifest>(decoded));
    EXPECT_EQ(std::get<UpdateManifest>(decoded), manifest);
    EXPECT_EQ(manifest.encoded(), text("Beta", "4.10.2", manifest.sha256));
}

TEST(UpdateManifest, AnythingButTheExactSignedFormIsRefused) {
    std::string oversized = text("Production", "4.2.1");
    // The blanks go in after the opening brace, where JSON allows them, and maxSize of them push
    // the text over the limit.
    oversized.insert(1, std::string(UpdateManifest::maxSize, ' '));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"not JSON", "channel=Production"},
        {"no final newline",
         text("Production", "4.2.1").substr(0, text("Production", "4.2.1").size() - 1)},
        {"white space",
         "{ \"channel\":\"Production\",\"sha256\":\"" + hash + "\",\"version\":\"4.2.1\"}\n"},
        {"reordered",
         "{\"version\":\"4.2.1\",\"channel\":\"Production\",\"sha256\":\"" + hash + "\"}\n"},
        {"duplicate member", "{\"channel\":\"QA\",\"channel\":\"Production\",\"sha256\":\"" + hash +
                                 "\",\"version\":\"4.2.1\"}\n"},
        {"escaped letter",
         "{\"channel\":\"Producti\\u006fn\",\"sha256\":\"" + hash + "\",\"version\":\"4.2.1\"}\n"},
        {"extra member", "{\"channel\":\"Production\",\"extra\":1,\"sha256\":\"" + hash +
                             "\",\"version\":\"4.2.1\"}\n"},
        {"missing member", "{\"channel\":\"Production\",\"version\":\"4.2.1\"}\n"},
        {"number version",
         "{\"channel\":\"Production\",\"sha256\":\"" + hash + "\",\"version\":4}\n"},
        {"array", "[\"Production\",\"" + hash + "\",\"4.2.1\"]\n"},
        {"channel with a path", text("../Beta", "4.2.1")},
        {"empty channel", text("", "4.2.1")},
        {"version with letters", text("Production", "4.2.1-beta")},
        {"version with five parts", text("Production", "1.2.3.4.5")},
        {"empty version part", text("Production", "4..1")},
        {"huge version part", text("Production", "4.1234567890")},
        {"upper-case hash", text("Production", "4.2.1", std::string(64, 'A'))},
        {"short hash", text("Production", "4.2.1", std::string(63, 'a'))},
        {"oversized", oversized},
        {"NUL inside", std::string("{\"channel\":\"Prod\0\",", 19) + "}\n"},
    };
    for (const auto& [name, input] : cases) {
        const auto decoded = UpdateManifest::decode(input);
        // Must be fatal, since std::get throws when the variant holds a manifest.
        ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << name;
        EXPECT_FALSE(std::get<std::string>(decoded).empty()) << name;
    }
}
