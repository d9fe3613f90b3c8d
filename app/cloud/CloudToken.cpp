/*
 * Decodes the cloud sign-in token from JSON through the strict getString.
 */
#include "app/cloud/CloudToken.h"

void from_json(const platform::json::Json& json, CloudToken& value) {
    value.token = platform::json::getString(json, "token");
}
