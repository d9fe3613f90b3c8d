#pragma once

#include "platform/keychain/SecretStore.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Runs another store's calls one at a time on a thread of its own, so that no caller waits on
// the keyring for longer than the time-out: a call that is not answered in time fails (a read
// gives nothing, a write false) with a logged line, and while that call is still outstanding
// the keyring counts as unresponsive and later calls fail at once instead of queueing behind it.
// Values read or written are kept in memory, so a value read once (or prefetched) is answered
// without the keyring; a write or removal forgets the item's value first and learns the new one
// only once the keyring has taken it. Safe from any thread.
class TimeLimitedSecretStore final : public SecretStore {
public:
    TimeLimitedSecretStore(std::shared_ptr<SecretStore> inner, std::chrono::milliseconds timeout);
    // Does not wait for a call the keyring never answers.
    ~TimeLimitedSecretStore() override;
    TimeLimitedSecretStore(const TimeLimitedSecretStore&) = delete;
    TimeLimitedSecretStore& operator=(const TimeLimitedSecretStore&) = delete;

    std::optional<std::string> get(const std::string& prefix, const std::string& key) override;
    bool set(const std::string& prefix, const std::string& key, const std::string& value) override;
    bool remove(const std::string& prefix, const std::string& key) override;
    // Reads the item in the background so that a later get finds it in memory.
    void prefetch(const std::string& prefix, const std::string& key) override;

    // True while a call that timed out has not come back yet.
    bool isUnresponsive() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace platform
