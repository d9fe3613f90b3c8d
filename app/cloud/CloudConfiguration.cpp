/*
 * Reads the cloud project's settings from the bundled JSON resource and builds the base address of
 * its routes from them. fromBundle loads the text, decode parses and checks it, and fromBundle
 * then lets a bundle setting replace the host. Failures end as a printed line and an empty result.
 */
#include "app/cloud/CloudConfiguration.h"

#include "app/cloud/DocumentPath.h"
#include "app/cloud/DocumentStoreError.h"
#include "platform/bundle/Bundle.h"
#include "platform/http/HttpBody.h"
#include "platform/http/HttpClient.h"
#include "platform/log/Log.h"

#include <fstream>
#include <sstream>

std::optional<CloudConfiguration> CloudConfiguration::fromBundle() {
    const auto file = platform::Bundle::main()->pathForResource("CloudService-Info", "json");
    if (!file) {
        platform::printLine("CloudConfiguration: the resource CloudService-Info.json is missing");
        return std::nullopt;
    }
    std::ifstream in(*file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto configuration = decode(text.str());
    if (!configuration.ok()) {
        platform::printLine("CloudConfiguration: " + configuration.error().message);
        return std::nullopt;
    }
    // The bundle's "Cloud Host URL" (the same build setting, or its run-time override) wins.
    auto result = std::move(configuration).value();
    auto host = platform::Bundle::main()->string("Cloud Host URL");
    // Trimming comes before the empty check, so a setting of only slashes counts as absent and the
    // resource's host stays.
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    if (!host.empty())
        result.hostURL = host;
    return result;
}

platform::objectstore::Result<CloudConfiguration>
CloudConfiguration::decode(std::string_view text) {
    const auto fail = [](const std::string& what) {
        return DocumentStoreError::make(DocumentStoreError::notFound,
                                        "CloudService-Info.json: " + what);
    };
    // Exceptions derived from std::exception that parsing or reading a field raises become a
    // failed result here, so callers have one kind of failure to handle.
    try {
        const auto json = platform::json::parse(text);
        CloudConfiguration configuration{platform::json::getString(json, "host_url"),
                                         platform::json::getString(json, "project_id")};
        // projectURL adds its own slash before v1; one left here would give a double slash in each
        // route.
        while (!configuration.hostURL.empty() && configuration.hostURL.back() == '/')
            configuration.hostURL.pop_back();
        if (!platform::HttpClient::isSupportedUrl(configuration.hostURL))
            return fail("\"host_url\" is not an http or https address");
        // The id is placed between slashes in the route, so it has to be a single path segment.
        if (!DocumentPath::isValidSegment(configuration.projectID))
            return fail("\"project_id\" is not a valid name");
        return configuration;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

std::string CloudConfiguration::projectURL() const {
    return hostURL + "/v1/projects/" + platform::percentEncode(projectID);
}
