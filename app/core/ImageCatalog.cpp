/*
 * Looks up a bundled SVG by name, after checking that the name has plain characters only.
 */
#include "app/core/ImageCatalog.h"

#include "platform/bundle/Bundle.h"

#include <algorithm>

namespace {
// Excluding "/" and "." keeps the lookup inside the two folders.
bool isPlainName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}
} // namespace

std::optional<NamedImage> ImageCatalog::imageNamed(std::string_view name) {
    if (!isPlainName(name))
        return std::nullopt;
    const auto bundle = platform::Bundle::main();
    // The order matters: a general image hides a flag of the same name.
    for (const char* folder : {"images", "images/flags"})
        if (auto path = bundle->pathForResource(std::string(name), "svg", folder))
            return NamedImage{std::string(name), *path};
    return std::nullopt;
}
