// The signed manifest of an update package (`UpdateManifest::decode`), as the application reads
// it once its signature has verified. An accepted manifest has valid members, is exactly the
// text it encodes to, and decodes again to itself.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "platform/codesign/UpdateManifest.h"

#include <variant>

using fuzzsupport::require;
using platform::codesign::UpdateManifest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzsupport::text(data, size);
    const auto decoded = UpdateManifest::decode(input);
    if (const auto* refusal = std::get_if<std::string>(&decoded)) {
        require(!refusal->empty(), "a refused manifest says why");
        return 0;
    }
    const auto& manifest = std::get<UpdateManifest>(decoded);
    require(!manifest.problem(), "an accepted manifest has valid members");
    require(size <= UpdateManifest::maxSize, "an accepted manifest is within the size cap");
    require(manifest.encoded() == input, "an accepted manifest is its own signed form");
    const auto again = UpdateManifest::decode(manifest.encoded());
    require(std::holds_alternative<UpdateManifest>(again) &&
                std::get<UpdateManifest>(again) == manifest,
            "an accepted manifest decodes again to itself");
    return 0;
}
