#pragma once

#include "platform/json/Json.h"

#include <memory>
#include <string_view>

namespace fuzzsupport {

// The model decoded from a reply's text as the library's transport decodes it, or nothing when
// the text does not parse or decode (the errors the transport turns into a decoding failure).
template <class Model> std::shared_ptr<Model> decoded(std::string_view text) {
    try {
        return Model::fromJson(platform::json::parse(text));
    } catch (const platform::json::DecodeError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return nullptr;
}

} // namespace fuzzsupport
