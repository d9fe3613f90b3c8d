#pragma once

#include "ZephBPC/api/DIContainer.h"
#include "ZephBPC/records/ZephException.h"

#include <memory>
#include <mutex>
#include <string_view>

namespace zephcore {
class AccessTokenModel;
}

namespace zephbpc {

// The library's dependency container: every service, repository and network object is resolved
// from it when it is needed, never kept. It also carries `auth`, the library's access token.
class DIManager {
public:
    // The one manager, made (with every registration) on first use.
    static DIManager& shared();

    DIContainer& dependencyContainer() { return dependencyContainer_; }

    // Resolves T from the container: an object, or nullptr when T cannot be built.
    template <class T> std::shared_ptr<T> resolve() { return dependencyContainer_.resolve<T>(); }

    // The library's access token, nullptr until one is set.
    std::shared_ptr<zephcore::AccessTokenModel> auth() const;
    void setAuth(std::shared_ptr<zephcore::AccessTokenModel> token);

    // The registrations of the library's repositories, services and network objects.
    void registerDependencies();

    // What an operation answers when the container cannot build a type it needs: a
    // ZephException with the code, holding an error that names the type.
    static ZephExceptionPtr unresolvedError(std::int64_t code, std::string_view typeName);

    // For tests: every registration made anew (replacing a test's own) and no token.
    void resetForTesting();

private:
    DIManager() = default;

    DIContainer dependencyContainer_;
    mutable std::mutex mutex_;
    std::shared_ptr<zephcore::AccessTokenModel> auth_;
};

} // namespace zephbpc
