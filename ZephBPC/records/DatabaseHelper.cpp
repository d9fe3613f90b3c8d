/*
 * Keeps one open database for the process behind a mutex, and runs whole reads, writes and deletes
 * on it. Each of these operations asks databaseInstance for the connection, which opens the file
 * on first use and holds it until it is closed or the settings change. The open Database is given
 * `reopen` as its callback, so damage that a later statement meets comes back here for
 * replacement. Functions that take a State expect the mutex to be held already; it is not
 * recursive, so they must not call the public functions that lock it.
 */
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/Database.h"

#include "ZephBPC/records/models/ChannelProtocolDns.h"
#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/CustomAttributes.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/DefaultAccount.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Extras.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/MasterCustomAttributes.h"
#include "ZephBPC/records/models/OvpnConfiguration.h"
#include "ZephBPC/records/models/OvpnConfigurationProtocol.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/PurposeProtocolDns.h"
#include "ZephBPC/records/models/Purposes.h"
#include "ZephBPC/records/models/RepoTimestamp.h"
#include "ZephBPC/records/models/RepositoryLocalDataModel.h"
#include "ZephBPC/records/models/Reseller.h"

#include "platform/log/Log.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/paths/DamagedDatabase.h"
#include "platform/paths/Paths.h"

#include <mutex>

namespace zephbpc {

namespace os = platform::objectstore;

namespace {

// Shared by all threads, so it is read and written only under `mutex`. `openError` keeps the
// reason that databaseUnavailable wraps for callers.
struct State {
    std::mutex mutex;
    DatabaseHelper::Settings settings;
    std::unique_ptr<Database> database;
    std::optional<platform::Error> openError;
    bool pathPrinted = false;
    bool failurePrinted = false;
};

// Built on the first call, which C++ makes thread-safe, so it also works during the start-up of
// other static objects.
State& state() {
    static State s;
    return s;
}

// A configured folder that cannot be prepared is only reported by a printed line. Its path is
// returned all the same, and the open that follows answers the real error.
std::filesystem::path directoryLocked(const State& s) {
    if (s.settings.directory.empty())
        return platform::Paths::applicationDataDir();
    if (!platform::Paths::ensurePrivateDirectory(s.settings.directory))
        platform::printLine("File Not Found");
    return s.settings.directory;
}

// Failures of any kind share the one flag: after a call off the queue was printed, a failed open
// stays silent until an open succeeds and clears the flag.
void printFailureOnce(State& s, const std::string& line) {
    if (!s.failurePrinted)
        platform::printLine(line);
    s.failurePrinted = true;
}

} // namespace

void DatabaseHelper::configure(Settings settings) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.settings = std::move(settings);
    // Destroys the Database, so pointers handed out earlier by databaseInstance dangle from here
    // on. The next call opens the file with the new settings.
    s.database.reset();
}

void DatabaseHelper::closeDatabase() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.database.reset();
}

void DatabaseHelper::release(const std::shared_ptr<platform::Executor>& queue) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // A late release from a former owner does nothing: once configure has named queue B,
    // release(A) leaves B's database open.
    if (!queue || s.settings.queue != queue)
        return;
    s.database.reset();
    s.settings.queue = nullptr;
}

void DatabaseHelper::resetForTesting() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.settings = {};
    s.database.reset();
    s.openError.reset();
    s.pathPrinted = false;
    s.failurePrinted = false;
}

namespace {

constexpr const char* inventoryDatabase = "The inventory database";

// Opens the file as it stands, without repair; openLocked and reopen decide what damage leads to.
os::Result<std::unique_ptr<os::ObjectStore>> openStore(State& s) {
    return os::ObjectStore::open({directoryLocked(s), DatabaseHelper::databaseFileName,
                                  DatabaseHelper::schemaVersion, DatabaseHelper::recordClasses(),
                                  s.settings.faults});
}

// Moves the damaged file aside and puts what a fresh installation has in its place; false when
// the file stays where it is.
bool replaceDamagedFile(State& s, const std::string& reason) {
    const auto file = directoryLocked(s) / DatabaseHelper::databaseFileName;
    // The move comes first because the fresh file goes to the same path. When it fails, nothing
    // may be written there, as the damaged file still occupies it.
    if (!platform::DamagedDatabase::moveAside(file, inventoryDatabase, reason))
        return false;
    // Runs with the mutex held, so the callback must not call DatabaseHelper functions that lock
    // it.
    if (s.settings.freshFile)
        s.settings.freshFile(file);
    return true;
}

// Opens the file; one that SQLite finds damaged is replaced first.
os::Result<std::unique_ptr<os::ObjectStore>> openLocked(State& s) {
    auto opened = openStore(s);
    // Only damage leads to a replacement, and only once: if the second open fails too, its error
    // is answered, with no further attempt.
    if (!opened && os::isDamagedFile(opened.error()) &&
        replaceDamagedFile(s, opened.error().message))
        opened = openStore(s);
    if (!opened) {
        s.openError = opened.error();
        printFailureOnce(s, "The inventory database cannot be opened: " + opened.error().message);
        return opened;
    }
    // Success arms the printing again, so a failure after a later close is reported anew.
    s.openError.reset();
    s.failurePrinted = false;
    return opened;
}

// For the open database: replaces the file when a statement met damage (the connection is
// closed by now), or opens it again after a fresh file did not open.
Database::Reopened reopen(const std::optional<platform::Error>& damage) {
    // Takes the mutex itself, so a Database may call this only after databaseInstance has
    // returned. `s.database` is left alone: the same object lives on and takes over the store
    // answered here.
    State& s = state();
    std::lock_guard lock(s.mutex);
    Database::Reopened reopened;
    // The damaged file stays when it cannot be moved: it is used again, its damage answered.
    reopened.movedAside = damage && replaceDamagedFile(s, damage->message);
    // Damage with the file still in place opens it plainly, since openLocked would try the failed
    // move again. A file just replaced, or a call without damage, goes through openLocked with its
    // own repair.
    auto opened = damage && !reopened.movedAside ? openStore(s) : openLocked(s);
    if (opened)
        reopened.store = std::move(opened).value();
    else
        reopened.error = opened.error();
    return reopened;
}

} // namespace

Database* DatabaseHelper::databaseInstance() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Checked before the open database is looked at, so even an existing connection is refused off
    // the queue.
    if (s.settings.queue && !s.settings.queue->isCurrent()) {
        s.openError = platform::Error("ZephBPC", 1, "the database is used only on its queue");
        printFailureOnce(s, "The inventory database was asked for off its queue");
        return nullptr;
    }
    if (s.database)
        return s.database.get();

    auto opened = openLocked(s);
    // `s.database` stays empty after a failure, so the next call tries to open again.
    if (!opened)
        return nullptr;
    s.database = std::make_unique<Database>(std::move(opened).value(), s.settings.queue, reopen);
    // The flag outlives closing, so opening the file again prints nothing.
    if (!s.pathPrinted) {
        platform::printLine(s.database->path().string());
        s.pathPrinted = true;
    }
    return s.database.get();
}

// Meant to be called right after databaseInstance answered nullptr, while `openError` still tells
// why. The inner reason stays empty when no error was recorded.
BaseExceptionPtr DatabaseHelper::databaseUnavailable() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    InnerException reason;
    if (s.openError)
        reason = *s.openError;
    return std::make_shared<BaseException>(77310, repositoryExceptionDomain, std::move(reason));
}

std::filesystem::path DatabaseHelper::getDocumentsDirectory() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return directoryLocked(s);
}

// Takes no lock here, because getDocumentsDirectory locks the mutex itself.
std::filesystem::path DatabaseHelper::databaseFilePath() {
    return getDocumentsDirectory() / databaseFileName;
}

// openStore hands this list to the store as its schema, so a new record class has to be added here
// before its records can be stored.
const std::vector<const os::RecordClass*>& DatabaseHelper::recordClasses() {
    static const std::vector<const os::RecordClass*> classes = {
        &Country::descriptor(),
        &City::descriptor(),
        &Datacenters::descriptor(),
        &CountryProtocolDns::descriptor(),
        &CityProtocolDns::descriptor(),
        &ChannelProtocolDns::descriptor(),
        &PurposeProtocolDns::descriptor(),
        &Protocols::descriptor(),
        &Dns::descriptor(),
        &OvpnConfiguration::descriptor(),
        &OvpnConfigurationProtocol::descriptor(),
        &Channels::descriptor(),
        &Groups::descriptor(),
        &Packages::descriptor(),
        &Purposes::descriptor(),
        &Reseller::descriptor(),
        &RepoTimestamp::descriptor(),
        &CustomAttributeObjects::descriptor(),
        &CustomAttributes::descriptor(),
        &MasterCustomAttributes::descriptor(),
        &DefaultAccount::descriptor(),
        &Extras::descriptor(),
        &RepositoryLocalDataModel::descriptor(),
    };
    return classes;
}

namespace {

std::optional<platform::Error> unavailableError() {
    return platform::Error(repositoryExceptionDomain, 77310, "Database File Not Exist");
}

// databaseInstance has released the mutex by the time the body runs, so the body does not block
// other users of the state.
std::optional<platform::Error> writeOnce(const std::function<void(DatabaseTransaction&)>& body) {
    Database* database = DatabaseHelper::databaseInstance();
    return database ? database->write(body) : unavailableError();
}

} // namespace

os::RecordList DatabaseHelper::get(const os::RecordClass& recordClass,
                                   const os::Predicate& predicate) {
    Database* database = databaseInstance();
    if (!database)
        return {};
    auto found = database->objects(recordClass, predicate);
    // A failed read looks the same as no match: both give an empty list.
    return found ? std::move(found).value() : os::RecordList();
}

std::optional<platform::Error> DatabaseHelper::addDataModelToDB(const os::RecordPtr& object) {
    return writeOnce([&](DatabaseTransaction& tx) { tx.add(object); });
}

void DatabaseHelper::insert(
    const os::RecordList& objects,
    const std::function<void(const std::optional<platform::Error>&)>& dbException) {
    // The callback must not be empty, since calling an empty std::function throws. It runs with
    // the mutex free, so it may use DatabaseHelper again.
    dbException(writeOnce([&](DatabaseTransaction& tx) { tx.add(objects); }));
}

std::optional<platform::Error> DatabaseHelper::deleteFromDb(const os::Record& object) {
    return writeOnce([&](DatabaseTransaction& tx) { tx.remove(object); });
}

std::optional<platform::Error> DatabaseHelper::deleteAll() {
    // An empty list of names to keep means that no class is spared.
    return writeOnce([](DatabaseTransaction& tx) { tx.removeAllExcept({}); });
}

std::optional<platform::Error>
DatabaseHelper::deleteAllExcept(const std::vector<const os::RecordClass*>& types) {
    // The transaction takes class names rather than descriptors, so they are collected before it
    // starts.
    std::vector<std::string> keep;
    for (const os::RecordClass* type : types)
        keep.push_back(type->name());
    return writeOnce([&](DatabaseTransaction& tx) { tx.removeAllExcept(keep); });
}

} // namespace zephbpc
