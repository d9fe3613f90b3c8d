#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// An image of the bundle, found by name. Value transformers and models hand these to screens,
// which draw them (the images are SVG files).
struct NamedImage {
    std::string name;
    std::filesystem::path path;
    friend bool operator==(const NamedImage&, const NamedImage&) = default;
};

// The bundle's named images: "images/<name>.svg", and the flags "images/flags/<code>.svg" under
// their lower-case country code, in the bundle's resource folders (installed, build, source).
class ImageCatalog {
public:
    // The image of that name; nothing when there is none or the name is not a plain name
    // (letters, digits, "_" and "-").
    static std::optional<NamedImage> imageNamed(std::string_view name);
};
