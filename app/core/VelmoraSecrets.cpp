/*
 * Chooses one of five tokens by comparing the bundle's release code exactly. An empty code, or
 * "beta" in lower case, falls through to the alpha token.
 */
#include "app/core/VelmoraSecrets.h"

#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/bundle/Bundle.h"

std::string VelmoraSecrets::analyticsToken() {
    const std::string code = platform::Bundle::main()->releaseCode();
    const VelmoraKeys keys;
    if (code == "DEV")
        return keys.analyticsTokenDev();
    if (code == "QA")
        return keys.analyticsTokenQA();
    if (code == "BETA")
        return keys.analyticsTokenBeta();
    if (code == "PRODUCTION")
        return keys.analyticsTokenProduction();
    return keys.analyticsTokenAlpha();
}
