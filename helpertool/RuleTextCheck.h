#pragma once

#include <optional>
#include <string>
#include <string_view>

// Why a client's rule text is not confined to the kill switch's own nftables table; nothing
// when it is. A confined text is exactly one block "table inet velmora { ... }" (comments,
// blank lines and semicolons around it aside) that includes no file and names no other table.
std::optional<std::string> ruleTextProblem(std::string_view text);
