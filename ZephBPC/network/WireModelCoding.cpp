/*
 * Holds the parts of the model decoder and encoder that need no template, with the nesting limit
 * and the error paths. Decoding a model checks for an object, counts one level and visits each
 * field; nested models repeat this, and an error gains one key per level on its way out.
 */
#include "ZephBPC/network/WireModelCoding.h"

namespace zephbpc::wire {

namespace {
thread_local int modelDepth = 0;
} // namespace

void rethrowWithin(const DecodeError& error, const std::string& prefix) {
    std::string message = error.what();
    // Drops the old path from the text so that it is not repeated: path "port_number" under prefix
    // "dns[2]" becomes "dns[2].port_number", with the bare message kept.
    if (!error.path().empty() && message.starts_with(error.path() + ": "))
        message.erase(0, error.path().size() + 2);
    throw DecodeError(error.path().empty() ? prefix : prefix + "." + error.path(), message);
}

DepthGuard::DepthGuard() {
    // Checked before counting, because a constructor that throws gets no destructor call to undo
    // the increment. At a limit of 256, the 256th nested model passes and the 257th throws.
    if (modelDepth >= maxModelDepth)
        throw DecodeError({},
                          "models nested deeper than " + std::to_string(maxModelDepth) + " levels");
    ++modelDepth;
}

DepthGuard::~DepthGuard() {
    --modelDepth;
}

const Json& requireObject(const Json& value) {
    if (!value.is_object())
        throw DecodeError({}, std::string("expected an object, found ") + value.type_name());
    return value;
}

void Decoder::operator()(std::string_view key, std::optional<zephcore::IntOrString>& field) {
    const Json* value = member(key);
    if (!value) {
        field.reset();
        return;
    }
    try {
        field = zephcore::IntOrString::fromJson(*value);
    } catch (const DecodeError& e) {
        rethrowWithin(e, std::string(key));
    }
}

// The pointer refers into the decoded object and is valid only while that object lives unchanged.
const Json* Decoder::member(std::string_view key) const {
    auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
}

void Encoder::operator()(std::string_view key, const std::optional<std::string>& field) {
    if (field)
        object_[std::string(key)] = *field;
}

void Encoder::operator()(std::string_view key, const std::optional<std::int64_t>& field) {
    if (field)
        object_[std::string(key)] = *field;
}

void Encoder::operator()(std::string_view key, const std::optional<double>& field) {
    if (field)
        object_[std::string(key)] = *field;
}

// Tests presence, not value, so a present `false` is still written.
void Encoder::operator()(std::string_view key, const std::optional<bool>& field) {
    if (field)
        object_[std::string(key)] = *field;
}

void Encoder::operator()(std::string_view key, const std::optional<zephcore::IntOrString>& field) {
    if (field)
        object_[std::string(key)] = field->toJson();
}

} // namespace zephbpc::wire
