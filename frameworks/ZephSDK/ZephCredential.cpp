/*
 * Builds a shared credential by moving both strings in; empty ones are accepted and show up in
 * isComplete().
 */
#include "frameworks/ZephSDK/ZephCredential.h"

namespace zephsdk {

std::shared_ptr<ZephCredential> ZephCredential::initWithUsername(std::string username,
                                                                 std::string password) {
    return std::make_shared<ZephCredential>(std::move(username), std::move(password));
}

} // namespace zephsdk
