#pragma once

#include "platform/json/Json.h"

#include <memory>
#include <string_view>

namespace fuzzsupport {

// The model decoded from a reply's text, or nothing when the text does not parse or decode.
// Decoders fail with their own error only (the stored API-URL document's reader catches nothing
// else): any other exception escapes and ends the run.
template <class Model> std::shared_ptr<Model> decoded(std::string_view text) {
    try {
        return Model::fromJson(platform::json::parse(text));
    } catch (const platform::json::DecodeError&) {
        return nullptr;
    }
}

} // namespace fuzzsupport
