/*
 * Checks that CloudConfiguration::decode accepts usable settings, tidies them into a base address,
 * and refuses those that would alter the address.
 */
#include "app/cloud/CloudConfiguration.h"

#include <gtest/gtest.h>

// Slashes at the end of the host are dropped, so joining the path gives no empty segment. The
// space in the project id becomes %20 only in projectURL().
TEST(CloudConfiguration, AcceptsAnHttpHostAndAOneSegmentProject) {
    const auto decoded = CloudConfiguration::decode(
        R"({"host_url": "http://127.0.0.1:8471/cloud//", "project_id": "velmora dev"})");
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(decoded.value().hostURL, "http://127.0.0.1:8471/cloud");
    EXPECT_EQ(decoded.value().projectURL(), "http://127.0.0.1:8471/cloud/v1/projects/velmora%20dev");
}

TEST(CloudConfiguration, RefusesSettingsTheClientCouldNotSendToAsWritten) {
    // A slash in the project id would add a path segment, and ".." would remove one when the
    // address is resolved, so each would reach another path.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"not JSON", "host_url = https://cloud.velmora.test"},
        {"no project", R"({"host_url": "https://cloud.velmora.test"})"},
        {"not http", R"({"host_url": "ftp://cloud.velmora.test", "project_id": "velmora"})"},
        // Sent as written, the address would end at the NUL: "https://c".
        {"NUL in the host", R"({"host_url": "https://c\u0000elmora.test", "project_id": "velmora"})"},
        {"project is a path", R"({"host_url": "https://cloud.velmora.test", "project_id": "a/b"})"},
        {"project is a dot segment", R"({"host_url": "https://cloud.velmora.test", "project_id": ".."})"},
    };
    for (const auto& [name, text] : cases)
        EXPECT_FALSE(CloudConfiguration::decode(text).ok()) << name;
}
