#pragma once

#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/NetworkErrors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zephbpc {

// The reply check of a downloaded document, in this order: an error of the request is passed
// on unchanged; no envelope or no header gives 1011, no body 1012; a `response_code` equal to
// `successCode` (or to `alsoAccepted`) gives the body; another code with a message gives that
// code and message (domain "ZephException"); anything else 1009 "API General Error". The
// completion is called exactly once.
template <class Body>
void checkEnvelope(
    const std::shared_ptr<BPCApiEnvelope<Body>>& envelope,
    const std::shared_ptr<BaseException>& error, std::int64_t successCode,
    std::optional<std::int64_t> alsoAccepted,
    const std::function<void(std::shared_ptr<Body>, std::shared_ptr<BaseException>)>& completion) {
    if (error)
        return completion(nullptr, error);
    if (!envelope || !envelope->header)
        return completion(nullptr, NetworkErrors::headerMissing());
    if (!envelope->body)
        return completion(nullptr, NetworkErrors::bodyMissing());
    const auto& code = envelope->header->response_code;
    if (code && (*code == successCode || code == alsoAccepted))
        return completion(envelope->body, nullptr);
    if (code && envelope->header->message)
        return completion(nullptr, NetworkErrors::serverError(*code, *envelope->header->message));
    completion(nullptr, NetworkErrors::generalError());
}

} // namespace zephbpc
