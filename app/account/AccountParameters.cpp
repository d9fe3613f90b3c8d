/*
 * Builds the request parameters of the signed-in account in layers, ending with the merge with the
 * common ones.
 */
#include "app/account/AccountParameters.h"

RequestParameters accountParameters(const User& user, const RequestParameters& extra) {
    RequestParameters parameters = {{"username", user.vpnUsername().value_or("")},
                                    {"uuid", user.uuid().value_or("")}};
    // Assigning by key lets `extra` replace the user's values: a "uuid" in it wins.
    for (const auto& [key, value] : extra.items())
        parameters[key] = value;
    return mergeParameters(parameters, ParameterKind::common);
}
