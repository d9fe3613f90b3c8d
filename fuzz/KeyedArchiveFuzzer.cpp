// The keyed archives of the settings (JSON with a "$class" tag, stored as data): the input is the
// stored data of the personalised-server verdicts and of the last dedicated-IP error, read
// through the settings store, and the archive itself. A value that reads back can be stored and
// reads back the same.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"
#include "fuzz/support/ScratchSettings.h"

#include "app/core/KeyedArchive.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"

#include <nlohmann/json.hpp>

#include <string>

namespace {

struct Keys {
    std::string personalizeServer;
    std::string dedicatedIpApiError;
};

const Keys& keys() {
    static const Keys found = [] {
        auto& defaults = fuzzsupport::scratchDefaults();
        const PreservedPreferences preferences(defaults, User(defaults));
        return Keys{
            fuzzsupport::keyWrittenBy([&] { preferences.setPersonalizeServer(std::nullopt); }),
            fuzzsupport::keyWrittenBy(
                [&] { preferences.setDedicatedIpApiError(platform::Error("Fuzz", 1, "fuzz")); })};
    }();
    return found;
}

// The whole chain of underlying errors, which the error's own comparison leaves out.
bool sameChain(const platform::Error& a, const platform::Error& b) {
    if (!(a == b) || a.message != b.message || bool(a.underlying) != bool(b.underlying))
        return false;
    return !a.underlying || sameChain(*a.underlying, *b.underlying);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    keys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::Data stored(data, data + size);
    KeyedArchive::unarchivedRoot(stored);

    auto& defaults = fuzzsupport::scratchDefaults();
    const PreservedPreferences preferences(defaults, User(defaults));
    defaults.set(keys().personalizeServer, stored);
    if (const auto verdicts = preferences.personalizeServer()) {
        preferences.setPersonalizeServer(verdicts);
        fuzzsupport::require(preferences.personalizeServer() == verdicts,
                             "stored server verdicts read back the same");
    }
    defaults.set(keys().dedicatedIpApiError, stored);
    if (const auto error = preferences.dedicatedIpApiError()) {
        preferences.setDedicatedIpApiError(error);
        const auto again = preferences.dedicatedIpApiError();
        fuzzsupport::require(again && sameChain(*again, *error),
                             "a stored dedicated-IP error reads back the same");
    }
    return 0;
}
