/*
 * Holds one inventory document both as JSON and as ready envelope text, and picks the text that
 * answers a request. After construction the public methods take the mutex, which also covers the
 * table of deltas, and then call the private helpers, which expect it to be held. Replies are
 * shared pointers to constant text, so a caller can go on reading one after the document has been
 * replaced.
 */
#include "devservice/InventoryFixture.h"

namespace devservice {

using platform::json::Json;

namespace {

std::shared_ptr<const std::string> wrap(Json body) {
    return std::make_shared<const std::string>(
        platform::json::dump(inventorygen::envelope(std::move(body))));
}

} // namespace

InventoryFixture::InventoryFixture(inventorygen::Options options) : options_(std::move(options)) {}

void InventoryFixture::setDocument(Json body, std::chrono::system_clock::time_point lastModified) {
    std::lock_guard lock(mutex_);
    text_ = wrap(body);
    body_ = std::move(body);
    lastModified_ = std::chrono::floor<std::chrono::seconds>(lastModified);
}

void InventoryFixture::addDelta(std::int64_t fromTimestamp, Json body) {
    std::lock_guard lock(mutex_);
    deltas_[fromTimestamp] = wrap(std::move(body));
}

// Call with mutex_ held; it is not recursive, so locking it again here would deadlock. A set body_
// means that text_ and lastModified_ belong to it and are set too.
void InventoryFixture::ensureDocument() {
    if (body_)
        return;
    body_ = inventorygen::generateInventory(options_);
    text_ = wrap(*body_);
    lastModified_ = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::shared_ptr<const std::string> InventoryFixture::documentText() {
    std::lock_guard lock(mutex_);
    ensureDocument();
    return text_;
}

std::chrono::system_clock::time_point InventoryFixture::lastModified() {
    std::lock_guard lock(mutex_);
    ensureDocument();
    return lastModified_;
}

std::int64_t InventoryFixture::timestamp() {
    std::lock_guard lock(mutex_);
    return currentTimestamp();
}

std::int64_t InventoryFixture::currentTimestamp() {
    ensureDocument();
    if (!platform::json::has(*body_, "extras"))
        return 0;
    try {
        return platform::json::optInt64(body_->at("extras"), "time_stamp").value_or(0);
    } catch (const platform::json::DecodeError&) {
        return 0;
    }
}

std::shared_ptr<const std::string> InventoryFixture::replyFor(std::optional<std::int64_t> from) {
    std::lock_guard lock(mutex_);
    // Also generates the document when there is none yet, so text_ and *body_ can be used below.
    const std::int64_t current = currentTimestamp();
    if (!from)
        return text_;
    // Tested before the deltas, so a delta recorded for the current stamp is not served. A
    // document without a stamp counts as 0, and a request with 0 then ends here.
    if (*from == current)
        return wrap(
            {{"extras", {{"time_stamp", current}, {"updated", false}, {"override", false}}}});
    if (auto it = deltas_.find(*from); it != deltas_.end())
        return it->second;
    // The mark goes on a copy, so the stored document stays without it. A missing "extras" is
    // created by the index operator; one that is not an object is left as it is.
    Json whole = *body_;
    if (whole.is_object() && (!whole.contains("extras") || whole["extras"].is_object()))
        whole["extras"]["override"] = true;
    return wrap(std::move(whole));
}

} // namespace devservice
