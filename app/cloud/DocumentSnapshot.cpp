/*
 * Estimates the memory a snapshot holds and reads single fields from it. The estimate walks the
 * path and the nested values, with mapFootprint and valueFootprint calling each other. Each level
 * adds only the heap memory of its elements, as the elements' own size is counted by the container
 * that holds them.
 */
#include "app/cloud/DocumentSnapshot.h"

#include <variant>

namespace {

// An allocation's own overhead, at least.
constexpr std::size_t allocation = 16;

std::size_t heapText(const std::string& text) {
    // capacity() leaves out the terminating NUL, hence the 1. A capacity of 31 gives 31 + 1 + 16 =
    // 48.
    return text.capacity() > 15 ? text.capacity() + 1 + allocation : 0; // beyond the short buffer
}

std::size_t valueFootprint(const DocumentValue& value);

std::size_t mapFootprint(const DocumentValue::Map& map) {
    std::size_t total = map.empty() ? 0 : map.size() * sizeof(*map.begin()) + allocation;
    for (const auto& [name, value] : map)
        total += heapText(name) + valueFootprint(value);
    return total;
}

std::size_t valueFootprint(const DocumentValue& value) {
    if (const auto* text = value.get<std::string>())
        return heapText(*text);
    if (const auto* list = value.get<DocumentValue::Array>()) {
        // Counted by capacity, since reserved but unused places take memory too.
        std::size_t total =
            list->empty() ? 0 : list->capacity() * sizeof(DocumentValue) + allocation;
        for (const auto& element : *list)
            total += valueFootprint(element);
        return total;
    }
    if (const auto* map = value.get<DocumentValue::Map>())
        return mapFootprint(*map);
    // Other kinds add nothing to the size already counted for the value itself.
    return 0;
}

} // namespace

std::size_t DocumentSnapshot::footprint() const {
    std::size_t total = path.segments().capacity() * sizeof(std::string) + allocation;
    for (const auto& segment : path.segments())
        total += heapText(segment);
    if (data) // the block that shares them: its counts, the map, the allocation's overhead
        total += 16 + sizeof(DocumentData) + allocation + mapFootprint(*data);
    return total;
}

const DocumentValue* DocumentSnapshot::field(const std::string& name) const {
    if (!data)
        return nullptr;
    auto it = data->find(name);
    return it == data->end() ? nullptr : &it->second;
}

// A missing document, a missing field and a field that is not text all give an empty string;
// field() tells them apart from a text that is empty.
std::string DocumentSnapshot::text(const std::string& name) const {
    const auto* value = field(name);
    const auto* string = value ? value->get<std::string>() : nullptr;
    return string ? *string : std::string();
}

platform::Error DocumentSnapshot::decodingError(const std::string& what) const {
    return DocumentStoreError::make(DocumentStoreError::dataLoss,
                                    "The document " + path.string() +
                                        " could not be decoded: " + what);
}
