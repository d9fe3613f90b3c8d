#include "platform/http/CurlLibrary.h"

#include "platform/log/Log.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace platform {

namespace {

[[noreturn]] void unavailable(const char* what) {
    const char* why = dlerror();
    printLine(std::string("HTTP: cannot load ") + what + (why ? std::string(": ") + why : ""));
    std::abort();
}

template <class F> void resolve(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function)
        unavailable(name);
}

CurlLibrary load() {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        unavailable("libcurl.so.4");
    CurlLibrary curl{};
    resolve(library, "curl_global_init", curl.globalInit);
    resolve(library, "curl_easy_init", curl.easyInit);
    resolve(library, "curl_easy_setopt", curl.easySetopt);
    resolve(library, "curl_easy_getinfo", curl.easyGetinfo);
    resolve(library, "curl_easy_cleanup", curl.easyCleanup);
    resolve(library, "curl_easy_strerror", curl.easyStrerror);
    resolve(library, "curl_free", curl.free);
    resolve(library, "curl_slist_append", curl.slistAppend);
    resolve(library, "curl_slist_free_all", curl.slistFreeAll);
    resolve(library, "curl_multi_init", curl.multiInit);
    resolve(library, "curl_multi_add_handle", curl.multiAddHandle);
    resolve(library, "curl_multi_remove_handle", curl.multiRemoveHandle);
    resolve(library, "curl_multi_perform", curl.multiPerform);
    resolve(library, "curl_multi_poll", curl.multiPoll);
    resolve(library, "curl_multi_wakeup", curl.multiWakeup);
    resolve(library, "curl_multi_cleanup", curl.multiCleanup);
    resolve(library, "curl_multi_info_read", curl.multiInfoRead);
    resolve(library, "curl_url", curl.url);
    resolve(library, "curl_url_set", curl.urlSet);
    resolve(library, "curl_url_get", curl.urlGet);
    resolve(library, "curl_url_cleanup", curl.urlCleanup);
    curl.globalInit(CURL_GLOBAL_DEFAULT);
    return curl;
}

} // namespace

const CurlLibrary& CurlLibrary::get() {
    static const CurlLibrary curl = load();
    return curl;
}

} // namespace platform
