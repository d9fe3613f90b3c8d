/*
 * Fills a table of function pointers from the shared libcurl and keeps it for the life of the
 * process. The first call of get() runs load(), which resolves the names, stops the program if one
 * is absent, and initialises libcurl before the table is handed out; later calls return the same
 * table.
 */
#include "platform/http/CurlLibrary.h"

#include "platform/log/Log.h"
#include "platform/posix/DynamicLibrary.h"

#include <cstdlib>

namespace platform {

namespace {

CurlLibrary load() {
    const DynamicLibrary library("libcurl.so.4");
    CurlLibrary curl{};
    // The chain stops at the first name that does not resolve, leaving the later pointers null;
    // the abort below keeps such a partial table from being returned.
    const bool found =
        library.resolve("curl_global_init", curl.globalInit) &&
        library.resolve("curl_easy_init", curl.easyInit) &&
        library.resolve("curl_easy_setopt", curl.easySetopt) &&
        library.resolve("curl_easy_getinfo", curl.easyGetinfo) &&
        library.resolve("curl_easy_cleanup", curl.easyCleanup) &&
        library.resolve("curl_easy_strerror", curl.easyStrerror) &&
        library.resolve("curl_easy_pause", curl.easyPause) &&
        library.resolve("curl_free", curl.free) &&
        library.resolve("curl_slist_append", curl.slistAppend) &&
        library.resolve("curl_slist_free_all", curl.slistFreeAll) &&
        library.resolve("curl_multi_init", curl.multiInit) &&
        library.resolve("curl_multi_add_handle", curl.multiAddHandle) &&
        library.resolve("curl_multi_remove_handle", curl.multiRemoveHandle) &&
        library.resolve("curl_multi_perform", curl.multiPerform) &&
        library.resolve("curl_multi_poll", curl.multiPoll) &&
        library.resolve("curl_multi_wakeup", curl.multiWakeup) &&
        library.resolve("curl_multi_cleanup", curl.multiCleanup) &&
        library.resolve("curl_multi_info_read", curl.multiInfoRead) &&
        library.resolve("curl_url", curl.url) && library.resolve("curl_url_set", curl.urlSet) &&
        library.resolve("curl_url_get", curl.urlGet) &&
        library.resolve("curl_url_cleanup", curl.urlCleanup);
    if (!found) {
        printLine("HTTP: cannot load libcurl.so.4: " + library.error());
        std::abort();
    }
    // Must run before a handle is made.
    curl.globalInit(CURL_GLOBAL_DEFAULT);
    return curl;
}

} // namespace

const CurlLibrary& CurlLibrary::get() {
    // The language runs this initialiser once: threads that arrive during the load wait for it.
    static const CurlLibrary curl = load();
    return curl;
}

} // namespace platform
