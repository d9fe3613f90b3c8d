// The reasons file ("DislikeReasons.json" in the application's data folder) as the rating form
// loads it: the input is the file's content (`DislikeReasoner::loadReasons`), and the same text
// as the body of the cloud document the reasons arrive in ({"reasons": [...]}). A list that
// loads is saved as the listener saves it and loads again the same.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"
#include "fuzz/support/QuietReporting.h"
#include "fuzz/support/ScratchDirectory.h"

#include "app/cloud/DislikeReasoner.h"
#include "app/cloud/DislikeReasons.h"
#include "platform/json/Json.h"

#include <cstdlib>
#include <fstream>

using fuzzsupport::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The data folder, and so the reasons file, below the scratch folder.
    ::setenv("XDG_DATA_HOME", (fuzzsupport::scratchDirectory() / "data").c_str(), 1);
    fuzzsupport::installQuietReporting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzsupport::text(data, size);
    try {
        (void)platform::json::parse(text).get<DislikeReasons>();
    } catch (const std::exception&) {
        // Refused, as the listener refuses such a document.
    }

    const auto file = DislikeReasoner::fileURL();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), text.size());
    const auto reasons = DislikeReasoner::loadReasons();
    if (!reasons)
        return 0;
    DislikeReasoner::saveReasons(*reasons);
    require(DislikeReasoner::loadReasons() == reasons, "saved reasons load back the same");
    return 0;
}
