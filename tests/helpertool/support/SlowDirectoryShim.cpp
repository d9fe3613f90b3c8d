// Loaded into the helper daemon with LD_PRELOAD: looking up the user $VELMORA_SLOW_UID takes
// $VELMORA_SLOW_SECONDS (5 when unset), as it can with a directory service (LDAP, sssd) that is
// slow to answer.
#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

extern "C" int getpwuid_r(uid_t uid, passwd* entry, char* buffer, size_t size, passwd** result) {
    using Lookup = int (*)(uid_t, passwd*, char*, size_t, passwd**);
    static const auto next = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getpwuid_r"));
    const char* slow = std::getenv("VELMORA_SLOW_UID");
    if (slow && uid == uid_t(std::strtoul(slow, nullptr, 10))) {
        const char* seconds = std::getenv("VELMORA_SLOW_SECONDS");
        ::sleep(seconds ? unsigned(std::atoi(seconds)) : 5u);
    }
    return next(uid, entry, buffer, size, result);
}
