/*
 * Puts a bundled seed database in place when there is none yet, and keeps the date of the stored
 * inventory as metadata inside the database. Seeding works on files and has an effect only while
 * nothing exists at the target path. The date is written through a caller's transaction, read back
 * with the file's size and creation time, and cleared in a write of its own.
 */
#include "ZephBPC/services/LocalInventoryData.h"

#include "ZephBPC/records/Database.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/DatabaseTransaction.h"
#include "ZephBPC/records/HostServices.h"

#include "platform/log/Log.h"
#include "platform/objectstore/ObjectStore.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace zephbpc {

namespace fs = std::filesystem;

namespace {

// Whole seconds since the epoch as decimal text; fractions of a second are lost.
std::string encodeDate(LocalInventoryData::Date date) {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count());
}

std::optional<LocalInventoryData::Date> decodeDate(const std::string& text) {
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be a number: "120x" stops at the x and gives no date, and so does an
    // empty text.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return LocalInventoryData::Date(std::chrono::seconds(seconds));
}

// The seed without its recorded inventory date, so that the next header check downloads the
// whole inventory.
std::optional<std::string> dropInventoryDate(const fs::path& file) {
    // The store is local to this function and goes out of scope before installSeed renames the
    // file.
    auto store = platform::objectstore::ObjectStore::open(
        {file.parent_path(), file.filename().string(), DatabaseHelper::schemaVersion,
         DatabaseHelper::recordClasses(), nullptr});
    if (!store)
        return store.error().message;
    if (auto error = store.value()->write([](platform::objectstore::WriteTransaction& tx) {
            tx.setMetadata(LocalInventoryData::inventoryDateKey, std::nullopt);
        }))
        return error->message;
    return std::nullopt;
}

void installSeed(const fs::path& database, bool undated) {
    const auto seed = HostServices::current().mainBundle()->pathForResource("default", "realm");
    if (!seed)
        return;
    std::error_code error;
    // When the check itself fails, the database counts as present, so it is not replaced.
    if (fs::exists(database, error) || error)
        return;
    // Copied beside the database and renamed, so a failed copy leaves no half file behind.
    const fs::path partial = database.string() + ".seed";
    fs::copy_file(*seed, partial, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, error);
    std::optional<std::string> failure;
    if (error)
        failure = error.message();
    else if (undated)
        failure = dropInventoryDate(partial);
    if (!failure) {
        // The copy lies in the same directory, so the rename stays within one file system.
        fs::rename(partial, database, error);
        if (error)
            failure = error.message();
    }
    if (failure)
        platform::printLine("The seed inventory was not installed: " + *failure);
    // What is left of the copy (all of it, after a failure).
    for (const char* suffix : {"", "-wal", "-shm"}) {
        // A separate error code, because missing files are expected here: after a successful
        // rename the copy's own name is gone.
        std::error_code ignored;
        fs::remove(partial.string() + suffix, ignored);
    }
}

} // namespace

// This overload keeps the date recorded in the seed; the one taking a path removes it.
void LocalInventoryData::seedDatabaseFile() {
    installSeed(DatabaseHelper::databaseFilePath(), false);
}

void LocalInventoryData::seedDatabaseFile(const fs::path& database) {
    installSeed(database, true);
}

std::shared_ptr<HeaderInformation> LocalInventoryData::databaseFileInformation() {
    std::error_code error;
    if (!fs::exists(DatabaseHelper::databaseFilePath(), error))
        return nullptr;
    Database* database = DatabaseHelper::databaseInstance();
    if (!database)
        return nullptr;
    auto file = database->fileInformation();
    auto date = database->metadata(inventoryDateKey);
    // A failed read gives no information at all, while a database without a recorded date still
    // reports its size and creation time, with lastModified unset.
    if (!file || !date)
        return nullptr;
    auto information = std::make_shared<HeaderInformation>();
    information->contentLength = file.value().size;
    information->date = file.value().created;
    if (date.value())
        information->lastModified = decodeDate(*date.value());
    return information;
}

void LocalInventoryData::recordInventoryDate(DatabaseTransaction& tx, std::optional<Date> date) {
    // Without a given date the current time is recorded.
    tx.setMetadata(inventoryDateKey, encodeDate(date.value_or(std::chrono::system_clock::now())));
}

void LocalInventoryData::forgetInventoryDate() {
    Database* database = DatabaseHelper::databaseInstance();
    if (!database)
        return;
    if (auto error = database->write(
            [](DatabaseTransaction& tx) { tx.setMetadata(inventoryDateKey, std::nullopt); }))
        platform::printLine("The inventory date was not cleared: " + error->message);
}

} // namespace zephbpc
