#pragma once

#include <memory>

namespace zephcore {
class ZephLocalDataModel;
}

namespace zephbpc {

class InventoryModel;

// Turns a whole inventory document into one local data model of the core framework, for the
// full store: every entity becomes one core object, every reference of the document (a
// country's data centres, a city's country, a group's packages, the DNS entry of a protocol,
// the master of a custom attribute, ...) the object built for the referenced entity. The
// first entity with a key wins; a reference to no entity is left out. Change flags are not
// read, and "smart_connect" is not converted.
//
// The conversion reads nothing but the document and never fails. Lookups go through indexes,
// so its cost grows with the size of the document; each protocol-DNS entry costs three copies
// (of its DNS entry, its protocol and itself).
class LocalDataModelConversion {
public:
    // A new model, never nothing; an absent document gives a model with a time stamp 0, a
    // reseller 0 with an empty uid, and no entries.
    static std::shared_ptr<zephcore::ZephLocalDataModel>
    makeLocalDataModel(const InventoryModel* document);
};

} // namespace zephbpc
