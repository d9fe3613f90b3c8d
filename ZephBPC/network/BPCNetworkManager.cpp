/*
 * Turns a URL, JSON parameters and a header map into a platform request and hands it to the
 * context's HTTP client. The create methods differ in the HTTP method and in when a body is sent,
 * and share one path that checks the URL, then the headers, then the body. The first check to fail
 * ends the request before anything is sent, and its error reaches the same completion a reply
 * would. The path helpers stand apart from this and prepare text for use in a URL.
 */
#include "ZephBPC/network/BPCNetworkManager.h"
#include "ZephBPC/network/BPCNetworkContext.h"
#include "ZephBPC/network/NetworkErrors.h"
#include "platform/http/HttpBody.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"
#include "platform/json/Json.h"

#include <algorithm>

namespace zephbpc {

namespace {

using platform::json::Json;

// Calls the completion with the error on the context's executor, as the client would.
void failSoon(const BPCNetworkContext& context, platform::Error error,
              BPCNetworkManager::Completion completion) {
    // The lambda is mutable because it moves the captured error into the result, so the task is
    // good for a single run.
    context.post([error = std::move(error), completion = std::move(completion)]() mutable {
        platform::HttpResult result;
        result.error = std::move(error);
        completion(std::move(result));
    });
}

// Tab is the one control character let through. A line break in a field would end its header line
// and start another. Taking bytes as unsigned matters: as signed values, UTF-8 bytes from 0x80 up
// would be negative and count as below 0x20.
bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

// The header map as fields: all of it when every value is text, none of it otherwise.
std::vector<platform::HttpHeaderField> headerFields(const std::optional<Json>& map) {
    std::vector<platform::HttpHeaderField> fields;
    if (!map || !map->is_object())
        return fields;
    for (const auto& [name, value] : map->items()) {
        // {"a": "1", "b": 2} yields no fields at all, and the request still goes out, without
        // these headers.
        if (!value.is_string())
            return {};
        fields.push_back({name, value.get<std::string>()});
    }
    return fields;
}

void send(const BPCNetworkContext& context, platform::HttpMethod method, const std::string& url,
          const std::optional<Json>& parameters, bool withBody,
          const std::optional<Json>& additionalHeader, BPCNetworkManager::Completion completion) {
    if (!platform::HttpClient::isSupportedUrl(url))
        return failSoon(context, NetworkErrors::urlNotFound(), std::move(completion));
    platform::HttpRequest request;
    request.method = method;
    request.url = url;
    request.idleTimeout = context.options().requestTimeout;
    request.lowSpeedLimit = context.options().lowSpeedLimit;
    // With no overall deadline, the two limits above are what end a stalled reply. At the default
    // settings, 1024 bytes a second over 60 seconds, a reply must bring about 61,440 bytes per
    // window.
    request.deadline = std::nullopt;
    request.maxResponseSize = context.options().maxReplySize;
    // As the platform's own transport does: replies may come compressed.
    request.acceptCompressed = true;
    request.extraCaFile = context.options().extraCaFile;
    request.headers = headerFields(additionalHeader);
    for (const auto& field : request.headers)
        if (hasControlCharacter(field.name) || hasControlCharacter(field.value))
            return failSoon(context, platform::HttpError::make(platform::HttpError::BadUrl),
                            std::move(completion));
    if (withBody) {
        // The body stays unset when the parameters are absent or are not a JSON object, such as an
        // array, so a POST without parameters fails here instead of going out empty.
        std::optional<std::string> body;
        if (parameters && parameters->is_object())
            body = platform::jsonBody(*parameters);
        if (!body)
            return failSoon(context, NetworkErrors::parameterEncodingFailed(),
                            std::move(completion));
        request.body = std::move(body);
    }
    // The executor may be null, which leaves the client to use its own callback queue, the same
    // queue `post` picks for early failures.
    context.httpClient().send(std::move(request), context.executor(), std::move(completion));
}

} // namespace

void BPCNetworkManager::createGetRequest(const BPCNetworkContext& context, const std::string& url,
                                         const std::optional<Json>& parameters,
                                         const std::optional<Json>& additionalHeader,
                                         Completion completionHandler) {
    // The parameters are not used for a GET: they are neither sent as a body nor added to the URL.
    send(context, platform::HttpMethod::Get, url, parameters, false, additionalHeader,
         std::move(completionHandler));
}

void BPCNetworkManager::createPostRequest(const BPCNetworkContext& context, const std::string& url,
                                          const std::optional<Json>& parameters,
                                          const std::optional<Json>& additionalHeader,
                                          Completion completionHandler) {
    send(context, platform::HttpMethod::Post, url, parameters, true, additionalHeader,
         std::move(completionHandler));
}

void BPCNetworkManager::createHeadRequest(const BPCNetworkContext& context, const std::string& url,
                                          const std::optional<Json>& parameters,
                                          const std::optional<Json>& additionalHeader,
                                          Completion completionHandler) {
    // Presence alone decides: an optional that holds a JSON null still asks for a body and is then
    // refused as not being an object.
    send(context, platform::HttpMethod::Head, url, parameters, parameters.has_value(),
         additionalHeader, std::move(completionHandler));
}

// URL handling reads these two as steps to the current and the parent directory, so "a/../b" would
// end up as "b" and name a different object. Dots inside longer text, as in "a.b", are accepted.
std::optional<std::string> BPCNetworkManager::pathSegment(std::string_view text) {
    if (text == "." || text == "..")
        return std::nullopt;
    return platform::percentEncode(text);
}

// One refused part refuses the whole list, since leaving it out would give a valid path to
// something else. An empty list gives an empty result, not a refusal.
std::optional<std::vector<std::string>>
BPCNetworkManager::pathSegments(const std::vector<std::string>& parts) {
    std::vector<std::string> segments;
    segments.reserve(parts.size());
    for (const auto& part : parts) {
        auto segment = pathSegment(part);
        if (!segment)
            return std::nullopt;
        segments.push_back(std::move(*segment));
    }
    return segments;
}

} // namespace zephbpc
