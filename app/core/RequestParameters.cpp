/*
 * Builds the parameter sets of account requests and turns them into query texts. A merge starts
 * from the base set chosen by the kind and lays the caller's entries over it; the result can then
 * be flattened to plain texts for a query. The base sets read the bundle, device and clock at the
 * time of the call.
 */
#include "app/core/RequestParameters.h"

#include "app/core/AppPreferences.h"
#include "app/core/DeviceIdentity.h"
#include "app/core/StringHelpers.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/bundle/Bundle.h"

#include <chrono>
#include <ctime>

namespace {

std::string utcDateTime() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    // The result takes 19 characters and a terminator, which fits the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

} // namespace

RequestParameters commonParameters() {
    const auto bundle = platform::Bundle::main();
    return {{"device_type", "mac"},
            {"device_id", deviceIdentifier()},
            {"app_version", bundle->shortVersion()},
            {"release_type", asciiLowercased(bundle->releaseCode())},
            {"device_model", deviceModel()},
            {"locale", AppPreferences().preferredLanguageCode()}};
}

RequestParameters legacySignedParameters() {
    const auto bundle = platform::Bundle::main();
    // Read once, because the signature must be computed over exactly the text sent as "sDateTime".
    const std::string dateTime = utcDateTime();
    return {{"sDateTime", dateTime},
            {"sSignature", md5Hex(dateTime + VelmoraKeys().aPISalt())},
            {"sDeviceType", "mac"},
            {"sDeviceId", deviceIdentifier()},
            {"sAppVersion", bundle->shortVersion()},
            {"sReleaseType", asciiLowercased(bundle->releaseCode())}};
}

RequestParameters mergeParameters(const std::optional<RequestParameters>& parameters,
                                  ParameterKind kind) {
    // Starts as an empty object, so the kind none without caller entries gives {} and not null.
    RequestParameters merged = RequestParameters::object();
    if (kind == ParameterKind::common)
        merged = commonParameters();
    else if (kind == ParameterKind::legacySigned)
        merged = legacySignedParameters();
    // Parameters that are not an object are ignored. The overlay is one level deep: a nested
    // object replaces the base value whole.
    if (parameters && parameters->is_object())
        for (const auto& [key, value] : parameters->items())
            merged[key] = value;
    return merged;
}

std::map<std::string, std::string> textParameters(const RequestParameters& parameters) {
    std::map<std::string, std::string> texts;
    if (!parameters.is_object())
        return texts;
    for (const auto& [key, value] : parameters.items()) {
        // Texts are taken directly because dumping one would put JSON quotes around it.
        if (value.is_string())
            texts[key] = value.get<std::string>();
        else if (value.is_null())
            texts[key] = "";
        else
            texts[key] = platform::json::dump(value);
    }
    return texts;
}
