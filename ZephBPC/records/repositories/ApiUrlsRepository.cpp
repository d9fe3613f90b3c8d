/*
 * Writes the API-URL document and the active base URL to the Extras record. saveApiUrls builds the
 * record anew and takes the active URL from the user default, so a URL set with saveActiveUrl
 * before that call is replaced.
 */
#include "ZephBPC/records/repositories/ApiUrlsRepository.h"

#include "ZephBPC/records/HostServices.h"
#include "ZephBPC/records/models/Extras.h"

namespace zephbpc {

void ApiUrlsRepository::saveApiUrls(const std::optional<platform::json::Json>& document) {
    auto extras = std::make_shared<Extras>();
    extras->id = 1;
    extras->apiUrlJson = platform::json::dump(document.value_or(nullptr));
    extras->activeUrl = HostServices::current().stringDefault("activeUrl");
    DatabaseHelper::insert({extras}, ignoreWriteResult);
}

void ApiUrlsRepository::saveActiveUrl(const std::string& url) {
    auto stored = findFirst<Extras>({});
    if (!stored)
        return;
    // The URL is changed on a detached copy of the record, which insert then writes back.
    auto changed = DatabaseHelper::detachedCopy(stored);
    changed->activeUrl = url;
    DatabaseHelper::insert({changed}, ignoreWriteResult);
}

} // namespace zephbpc
