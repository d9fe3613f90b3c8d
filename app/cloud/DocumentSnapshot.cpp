#include "app/cloud/DocumentSnapshot.h"

const DocumentValue* DocumentSnapshot::field(const std::string& name) const {
    if (!data)
        return nullptr;
    auto it = data->find(name);
    return it == data->end() ? nullptr : &it->second;
}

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
