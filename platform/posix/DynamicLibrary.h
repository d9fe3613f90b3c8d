#pragma once

#include <string>

namespace platform {

// A shared library opened at run time (dlopen, symbols kept local to it), for libraries that
// only some uses of a program need: the program starts without loading them. The library
// stays loaded for the life of the process.
class DynamicLibrary {
public:
    explicit DynamicLibrary(const char* soname);

    bool loaded() const { return handle_ != nullptr; }
    // Sets `function` to the library's symbol of that name; false (and nullptr) when the
    // library or the symbol is missing.
    template <class F> bool resolve(const char* name, F& function) const {
        function = reinterpret_cast<F>(symbol(name));
        return function != nullptr;
    }
    // Why the last open or look-up failed, as the dynamic loader says it.
    const std::string& error() const { return error_; }

private:
    void* symbol(const char* name) const;

    void* handle_ = nullptr;
    mutable std::string error_;
};

} // namespace platform
