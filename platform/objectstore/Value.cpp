/*
 * Gives each field kind the fixed name that the catalog writes into its fields table and parses
 * back on load, so a changed spelling would make stored fields unreadable.
 */
#include "platform/objectstore/Value.h"

namespace platform::objectstore {

const char* kindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text:
        return "text";
    case FieldKind::OptionalText:
        return "optionalText";
    case FieldKind::Int64:
        return "int64";
    case FieldKind::Double:
        return "double";
    case FieldKind::Bool:
        return "bool";
    case FieldKind::Date:
        return "date";
    case FieldKind::Link:
        return "link";
    case FieldKind::List:
        return "list";
    }
    return "unknown";
}

} // namespace platform::objectstore
