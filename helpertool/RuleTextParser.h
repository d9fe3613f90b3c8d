#pragma once

#include "frameworks/ZephHelperFramework/KillSwitchRules.h"

#include <optional>
#include <string>
#include <string_view>

// Reads a client's rule text as the one form that `zephhelper::killSwitchRuleText` writes: the
// table "inet velmora" with its input and output filter chains at the fixed priority, whose only
// variable parts are the server's address, port and protocol and the tunnel interface. Layout
// between tokens (spaces, line breaks, ";" between statements) may differ; any other table,
// chain type, hook, priority, statement or verdict is refused.
//
// The values it returns regenerate the same rules through `killSwitchRuleText`; the caller loads
// that regenerated text, never the text it was given. Nothing, with the reason in `error` when
// one is passed, when the text is not of the form. A pure function of its input.
std::optional<zephhelper::KillSwitchParameters>
parseKillSwitchRuleText(std::string_view text, std::string* error = nullptr);
