#pragma once

#include "ZephBPC/ZephBPCExport.h"

#include "ZephBPC/network/WireModel.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zephbpc {

// The header of a reply envelope: the API's result code and its text. Judging it is the work
// of the request that asked (InventoryNetwork, ApiUrlsNetwork). Exported with its coding.
class ZEPHBPC_EXPORT HeaderModel : public WireCodable<HeaderModel> {
public:
    std::optional<std::int64_t> response_code;
    std::optional<std::string> message;

    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("response_code", self.response_code);
        visit("message", self.message);
    }
};

extern template class WireCodable<HeaderModel>;

} // namespace zephbpc
