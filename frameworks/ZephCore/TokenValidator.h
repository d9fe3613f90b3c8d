#pragma once

#include "frameworks/ZephCore/AccessTokenModel.h"
#include "frameworks/ZephCore/ApiException.h"

#include <functional>
#include <memory>
#include <optional>

namespace zephcore {

class ManagerProtocol;

// Answer of a token validation: a token, or an error (`ApiException` with a ZephSDKError code).
using ValidateCompletion =
    std::function<void(std::shared_ptr<AccessTokenModel> token, std::optional<ApiException> error)>;

// How `ManagerProtocol::validate` obtains an access token. A validator reads what it needs of
// the manager during `validate` and calls the completion exactly once, later or at once, on a
// thread of its own choosing.
class TokenValidator {
public:
    virtual ~TokenValidator() = default;
    virtual void validate(const ManagerProtocol& manager, ValidateCompletion completion) = 0;

    // The validator in use: the installed one, or else the HTTP validator of the process.
    static std::shared_ptr<TokenValidator> current();
    // Installs a validator for the whole process (tests install a fake); nullptr restores the
    // default.
    static void install(std::shared_ptr<TokenValidator> validator);
};

} // namespace zephcore
