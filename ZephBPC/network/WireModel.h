#pragma once

// What the wire model headers share, without the JSON library itself.

#include "ZephBPC/ZephBPCExport.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <vector>

namespace zephbpc {

// How deep the JSON text of a downloaded document may nest: two levels for each nested model
// (an object and the list holding it) up to the models' own bound, with room for the envelope.
inline constexpr int maxDocumentJsonDepth = 2 * 256 + 8;

// A list field of a wire model: its elements are shared and never null.
template <class M> using ModelList = std::vector<std::shared_ptr<M>>;

// Decoding and encoding of a wire model `T` through its field table (`T::visitFields`), by the
// rules of WireModelCoding.h. Exported where T is (the envelope's header); the library's own
// documents stay inside.
template <class T> class ZEPHBPC_EXPORT WireCodable {
public:
    // Throws platform::json::DecodeError when the value does not decode; nothing of it is kept.
    static std::shared_ptr<T> fromJson(const nlohmann::json& json);
    // A JSON object of the present fields.
    nlohmann::json toJson() const;
};

} // namespace zephbpc
