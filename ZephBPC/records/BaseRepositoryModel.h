#pragma once

#include "ZephBPC/ZephBPCExport.h"

#include "platform/json/Json.h"
#include "platform/objectstore/Record.h"

#include <optional>
#include <string>

namespace zephbpc {

// Base of every stored record of the library. Its `modelID` is stored like any other field
// (empty text on a new record) but never mapped from or to JSON by the record classes.
class ZEPHBPC_EXPORT BaseRepositoryModel : public platform::objectstore::Record {
public:
    std::optional<std::string> modelID = std::string();

    // The record's dictionary form: every field under its own name (absent optional texts and
    // links left out), links as nested dictionaries and lists as arrays of them. A record met
    // again through a cycle of links (protocols that switch to each other) is written with its
    // plain fields only, so the form is always finite.
    platform::json::Json toDictionary() const;
};

} // namespace zephbpc
