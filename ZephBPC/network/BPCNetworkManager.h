#pragma once

#include "platform/http/HttpResponse.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephbpc {

class BPCNetworkContext;

// The library's HTTP transport: one GET, POST or HEAD over the context's HTTP client, handing
// the raw outcome to a completion. It keeps no state and knows nothing of the documents.
//
// Every request waits up to the context's time-out to connect, then goes on for as long as its
// reply keeps the context's low-speed rule, up to the context's reply size (counted decoded). It
// carries the fields of the header map and, as the platform's own transport does, an
// Accept-Encoding of the codings it decodes; no content type or other field of its own.
// The completion is called exactly once, on the context's executor, also when the request fails
// before it is sent:
// - a URL that is not an absolute http or https address: ZephCoreNetworkError 4002 "Url Not
//   Found" (domain "ZephException");
// - parameters that cannot be sent as JSON (POST, HEAD): 4007 "Parameter Encoding Failed";
// - a header name that is not an HTTP token, or a value with a control character:
//   platform::HttpError::BadUrl, and nothing is sent.
// An HTTP status of any value is a response, never an error.
class BPCNetworkManager {
public:
    using Completion = std::function<void(platform::HttpResult result)>;

    // Sends no body: the parameters are ignored, and no query is added either.
    static void createGetRequest(const BPCNetworkContext& context, const std::string& url,
                                 const std::optional<nlohmann::json>& parameters,
                                 const std::optional<nlohmann::json>& additionalHeader,
                                 Completion completionHandler);

    // The parameters (a JSON object; absent fails with 4007) become the JSON body.
    static void createPostRequest(const BPCNetworkContext& context, const std::string& url,
                                  const std::optional<nlohmann::json>& parameters,
                                  const std::optional<nlohmann::json>& additionalHeader,
                                  Completion completionHandler);

    // The parameters, when present, become the JSON body.
    static void createHeadRequest(const BPCNetworkContext& context, const std::string& url,
                                  const std::optional<nlohmann::json>& parameters,
                                  const std::optional<nlohmann::json>& additionalHeader,
                                  Completion completionHandler);

    // One path segment from an outside value (a reseller identifier): percent-encoded, so that
    // it selects exactly one segment. Nothing for "." and "..". An empty text stays empty.
    static std::optional<std::string> pathSegment(std::string_view text);
    // Each part as a path segment; nothing when one is refused.
    static std::optional<std::vector<std::string>>
    pathSegments(const std::vector<std::string>& parts);
};

} // namespace zephbpc
