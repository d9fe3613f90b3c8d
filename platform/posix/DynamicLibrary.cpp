/*
 * Binds the library's undefined symbols at opening (RTLD_NOW) and reports failures through null
 * pointers and error_.
 */
#include "platform/posix/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

DynamicLibrary::DynamicLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_)
        if (const char* why = dlerror())
            error_ = why;
}

void* DynamicLibrary::symbol(const char* name) const {
    // Returning here leaves the message from dlopen in error_.
    if (!handle_)
        return nullptr;
    void* found = dlsym(handle_, name);
    if (!found)
        error_ = std::string("no symbol ") + name;
    return found;
}

} // namespace platform
