#pragma once

#include "ZephBPC/network/WireModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// One entry of the inventory document's "default_account" list.
class DefaultAccountModel : public WireCodable<DefaultAccountModel> {
public:
    std::optional<std::string> vpn_username;
    std::optional<std::string> vpn_password;
    std::optional<bool> is_added;   // "added": entry is new
    std::optional<bool> is_updated; // "updated": entry has changed
    std::optional<bool> is_deleted; // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("vpn_username", self.vpn_username);
        visit("vpn_password", self.vpn_password);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<DefaultAccountModel>;

} // namespace zephbpc
