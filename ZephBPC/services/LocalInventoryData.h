#pragma once

#include "ZephBPC/network/HeaderInformation.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

class DatabaseTransaction;

// The local database as a whole: the seed installed before its first use, and the facts of the
// stored inventory that the update check compares with the stored document's headers.
class LocalInventoryData {
public:
    using Date = HeaderInformation::Date;

    // Metadata key of the date of the stored inventory: the stored document's Last-Modified when
    // it was downloaded after a header check, otherwise the time it was stored.
    static constexpr const char* inventoryDateKey = "inventoryLastModified";

    // Copies the bundle's resource "default.realm" to the database file when there is no
    // database file yet (written beside it and renamed into place). An existing database is
    // never overwritten; a missing resource or a failed copy leaves no database file.
    static void seedDatabaseFile();
    // The same for the database file at `database`, in place of a damaged one moved aside: the
    // seed then has no recorded inventory date, so the next check downloads the whole inventory.
    static void seedDatabaseFile(const std::filesystem::path& database);

    // The stored inventory's facts, or nothing without a database file or when it cannot be
    // read: `lastModified` is the recorded inventory date (absent when none was recorded),
    // `contentLength` the size of the data, `date` the creation date; texts are empty. Runs
    // where the database may be used.
    static std::shared_ptr<HeaderInformation> databaseFileInformation();

    // Records the inventory date (now, when none is given) in the transaction that stores the
    // inventory.
    static void recordInventoryDate(DatabaseTransaction& tx, std::optional<Date> date);
    // Drops the recorded date so that the next check refreshes (after a failed update).
    static void forgetInventoryDate();
};

} // namespace zephbpc
