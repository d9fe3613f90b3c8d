// The cloud database's project settings ("CloudService-Info.json"), as the cloud store reads
// them at start: `CloudConfiguration::decode`. Accepted settings name an http or https host that
// the HTTP client takes as it stands, and written out again they read back the same.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "app/cloud/CloudConfiguration.h"
#include "platform/http/HttpClient.h"
#include "platform/json/Json.h"

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = CloudConfiguration::decode(fuzzsupport::text(data, size));
    if (!decoded.ok())
        return 0;
    const CloudConfiguration& configuration = decoded.value();
    require(configuration.hostURL.find('\0') == std::string::npos,
            "an accepted host address holds no NUL (the HTTP client would cut it short there)");
    require(!configuration.hostURL.ends_with('/'), "an accepted host address ends without \"/\"");
    require(platform::HttpClient::isSupportedUrl(configuration.projectURL()),
            "the project's address is one the HTTP client sends to");
    const platform::json::Json written = {{"host_url", configuration.hostURL},
                                          {"project_id", configuration.projectID}};
    const auto again = CloudConfiguration::decode(platform::json::dump(written));
    require(again.ok() && again.value().hostURL == configuration.hostURL &&
                again.value().projectID == configuration.projectID,
            "accepted settings written out read back the same");
    return 0;
}
