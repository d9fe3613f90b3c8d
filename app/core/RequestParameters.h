#pragma once

#include "platform/json/Json.h"

#include <map>
#include <optional>
#include <string>

// The parameters of an account request: a JSON object from text keys to values of any kind,
// sent as the JSON body of a POST or, turned into text, as the query of a GET.
using RequestParameters = platform::json::Json;

// Which base set a merge starts from. Every request of the application asks for `common`.
enum class ParameterKind { common, legacySigned, none };

// Six texts, built afresh at each call: "device_type" = "mac", "device_id" = deviceIdentifier(),
// "app_version" = the bundle's short version, "release_type" = the release code in lower case,
// "device_model" = deviceModel(), "locale" = the preferred language code.
RequestParameters commonParameters();

// The older signed set: "sDateTime" (now, "yyyy-MM-dd HH:mm:ss" in UTC), "sSignature" (MD5 of
// that text followed by the API salt), "sDeviceType", "sDeviceId", "sAppVersion",
// "sReleaseType".
RequestParameters legacySignedParameters();

// The base set of the kind with every caller entry copied over it (the caller's value wins).
RequestParameters mergeParameters(const std::optional<RequestParameters>& parameters,
                                  ParameterKind kind);

// The parameters as query texts: a text stays as it is, any other value becomes its compact
// JSON text ("42", "true", "1.5"; null becomes ""). Nothing is dropped.
std::map<std::string, std::string> textParameters(const RequestParameters& parameters);
