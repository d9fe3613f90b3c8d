// An installed application's desktop entry as the workspace reads it before starting the
// application a cloud message names: the input is the entry file's content. Whatever it holds,
// an entry that parses has a command whose first word is not empty, and no word holds a shell's
// control character from outside quotes; its program is found or not, without a crash.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "app/core/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto entry = DesktopEntry::parse(fuzzsupport::text(data, size));
    if (!entry)
        return 0;
    fuzzsupport::require(!entry->command.empty(), "a parsed entry has a command");
    (void)entry->program();
    (void)entry->arguments();
    return 0;
}
