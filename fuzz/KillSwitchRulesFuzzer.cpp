// The kill switch's rule text as the helper daemon reads it from a client
// (`parseKillSwitchRuleText`): the input is the text. A text is accepted exactly when the values
// it carries regenerate rules (`killSwitchRuleText`) that read back as the same values, and the
// regenerated text is its own regeneration; a refused text says why.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "frameworks/ZephHelperFramework/KillSwitchRules.h"
#include "helpertool/RuleTextParser.h"

#include <string>

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto parameters = parseKillSwitchRuleText(fuzzsupport::text(data, size), &error);
    if (!parameters) {
        require(!error.empty(), "a refused rule text says why");
        return 0;
    }
    const auto regenerated = zephhelper::killSwitchRuleText(*parameters);
    require(regenerated.has_value(), "values read from rule text regenerate rules");
    const auto again = parseKillSwitchRuleText(*regenerated);
    require(again == parameters, "regenerated rules read back as the same values");
    require(zephhelper::killSwitchRuleText(*again) == regenerated,
            "regenerated rules regenerate themselves");
    return 0;
}
