// A program that links libZephBPC.so: it reaches the library through the exported interface
// alone, and the library reaches the program's keychain, user defaults, main bundle, HTTP client,
// token validator and latency ordering, not copies of its own.

#include "ZephBPC/api/CountrySlugExtensions.h"
#include "ZephBPC/api/ZephBPCManager.h"
#include "ZephBPC/network/BPCBaseNetwork.h"

#include "devservice/DevService.h"
#include "frameworks/ZephCore/FakeTokenValidator.h"
#include "frameworks/ZephCore/LatencyOrdering.h"
#include "frameworks/ZephCore/ScriptedLatencySource.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/reachability/FakeReachabilityMonitor.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/TestEnvironment.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::json::Json;
using zephbpc::ZephBPCManager;

// The names libZephBPC.so exports (demangled), as nm lists them.
std::vector<std::string> exportedNames() {
    // Runs nm through the shell and takes each line of its output as one name. When the command
    // cannot be started the list is empty, which the calling test rejects before it checks
    // anything else.
    std::vector<std::string> names;
    // ZEPHBPC_LIBRARY is a string literal joined into the command at compile time; the single
    // quotes keep a path with spaces in one piece for the shell.
    FILE* listed = ::popen(
        "nm --dynamic --defined-only --demangle --format=just-symbols '" ZEPHBPC_LIBRARY "'", "r");
    if (!listed)
        return names;
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), listed)) {
        std::string name = line.data();
        // The line end has to go because some names are compared whole: "typeinfo for
        // zephbpc::BaseException" followed by a newline would not be equal to the expected form.
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        names.push_back(std::move(name));
    }
    // The shell's exit status comes back here, so a missing nm or an unreadable library fails the
    // test instead of passing for a short list.
    EXPECT_EQ(::pclose(listed), 0);
    return names;
}

// With 0 as the last position to try, rfind looks at the beginning of the text alone and does not
// search the rest.
bool startsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// Matching by beginning lets the callers leave out parameter lists and whatever else nm prints
// after the name.
bool exportsNameStartingWith(const std::vector<std::string>& names, const std::string& start) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return startsWith(name, start); });
}

// Checks the export list from both sides. First every exported name must be accepted by
// isInterface, which catches anything that leaks out; then a list of beginnings is looked up, each
// marked as exported or not, which catches a part of the interface that went missing. A new public
// member therefore has to be added to the allowed names, and to the expected ones if its absence
// should be noticed.
TEST(LibraryExports, AreThePublicInterfaceAlone) {
    const std::vector<std::string> names = exportedNames();
    ASSERT_FALSE(names.empty());

    // The 34 queries.
    const std::vector<const char*> queries = {"getCountries",
                                              "getPhysicalCountries",
                                              "getVirtualCountries",
                                              "getCountriesByProtocol",
                                              "getCountry",
                                              "getCountriesByGroup",
                                              "getCountriesByPackage",
                                              "getCountriesByPackageAndProtocol",
                                              "getCountriesByPackageAndGroup",
                                              "getCities",
                                              "getCity",
                                              "getCitiesByProtocol",
                                              "getCitiesByCountry",
                                              "getCitiesByGroup",
                                              "getCitiesByPackage",
                                              "getCitiesByPackageAndProtocol",
                                              "getCitiesByPackageAndGroup",
                                              "getChannels",
                                              "getChannel",
                                              "getChannelsByProtocol",
                                              "getChannelsByPackage",
                                              "getChannelsByPackageAndGroup",
                                              "getChannelsByGroup",
                                              "getChannelsByPackageAndProtocols",
                                              "getGroups",
                                              "getGroup",
                                              "getPackages",
                                              "getPackage",
                                              "getPackageByGroup",
                                              "getProtocols",
                                              "getProtocol",
                                              "getProtocolsByPackage",
                                              "getProtocolsByGroup",
                                              "getProtocolsByPackageAndGroup"};

    // Every exported name belongs to the interface: its classes (with their type information),
    // the slug extension, the envelope header's coding and the coding that a host's own
    // envelope body needs.
    const std::vector<std::string> classes = {"ZephBPCManager",
                                              "UpdateInventoryDelegate",
                                              "BaseException",
                                              "ZephException",
                                              "BPCBaseNetwork",
                                              "DatabaseHelper",
                                              "BaseRepositoryModel",
                                              "wire::Decoder",
                                              "wire::Encoder",
                                              "wire::DepthGuard",
                                              "WireCodable<zephbpc::HeaderModel>"};
    // The opening parenthesis ends the function's name, so a longer name that begins alike is not
    // let through.
    const std::vector<std::string> functions = {"zephbpc::getOptimizedCountriesByCountrySlug(",
                                                "zephbpc::wire::requireObject(",
                                                "zephbpc::wire::rethrowWithin("};
    // Of the facade, DatabaseHelper and the request object, only the members the interface names
    // (their test hooks and steps stay inside).
    std::map<std::string, std::vector<std::string>> members = {
        {"ZephBPCManager",
         {"sharedInstanceWith(", "sharedInstance()", "shared()", "openOffline(", "shutdown()",
          "storeInventoryDocument(", "updateInventoryDelegate()", "setUpdateInventoryDelegate(",
          // The header's constants, emitted where a build does not fold them (-O1).
          "minimumUpdateInterval", "maximumUpdateInterval"}},
        {"DatabaseHelper",
         {"databaseInstance()", "addDataModelToDB(", "getDocumentsDirectory", "insert(", "get(",
          "deleteFromDb(", "deleteAll()", "deleteAllExcept(", "databaseFileName"}},
        {"BPCBaseNetwork",
         {"BPCBaseNetwork()", "~BPCBaseNetwork()", "httpRequset(", "prepareHeaders(",
          "switchBaseUrl(", "storeActiveUrl("}},
    };
    // Adds three beginnings for each field: the getter, the getter with an ABI tag, which the
    // demangler prints in square brackets after the name, and the setter. For apiUrl these are
    // "apiUrl(", "apiUrl[" and "setApiUrl(".
    for (const char* field :
         {"apiUrl", "apiEndPoint", "apiHttpBody", "apiParameters", "apiHttpHeader",
          "apiHttpResponse", "apiHttpMethod", "apiHttpResponseCode", "apiErrorCode",
          "apiErrorMessage", "successCode", "apiRetry", "isAmazonS3call"}) {
        std::string setter = std::string("set") + field + "(";
        // Index 3 is the first letter after "set": "setisAmazonS3call(" becomes
        // "setIsAmazonS3call(".
        setter[3] = static_cast<char>(std::toupper(setter[3]));
        for (const std::string& member :
             {std::string(field) + "(", std::string(field) + "[", setter})
            members["BPCBaseNetwork"].push_back(member);
    }
    // The parenthesis keeps a query from admitting its longer neighbours: "getCity(" does not
    // cover a name such as "getCityByName(".
    for (const char* query : queries)
        members["ZephBPCManager"].push_back(std::string(query) + "(");
    // Takes the name by value because it may cut a thunk's prefix off before comparing.
    const auto isInterface = [&](std::string name) {
        // A thunk is an adjusting entry point for a virtual method. Without its prefix it is
        // judged like the method it leads to, so a thunk to an internal method is still reported.
        for (const char* thunk : {"non-virtual thunk to ", "virtual thunk to "})
            if (startsWith(name, thunk))
                name.erase(0, std::string(thunk).size());
        for (const auto& function : functions)
            if (startsWith(name, function))
                return true;
        // Tries each class in five forms: its members, its type information and that information's
        // name, its vtable and its VTT. The first form that fits decides the answer.
        for (const auto& cls : classes)
            for (const char* form :
                 {"zephbpc::%s::", "typeinfo for zephbpc::%s", "typeinfo name for zephbpc::%s",
                  "vtable for zephbpc::%s", "VTT for zephbpc::%s"}) {
                // For DatabaseHelper the first form becomes "zephbpc::DatabaseHelper::" and the
                // second "typeinfo for zephbpc::DatabaseHelper".
                std::string start = form;
                start.replace(start.find("%s"), 2, cls);
                // The class itself, not one whose name begins with its name.
                if (name == start || startsWith(name, start + (start.back() == ':' ? "" : "::"))) {
                    // Only the member form, the one ending in a colon, is narrowed further, and
                    // only for classes with an entry in the member table. Type information and
                    // vtables pass as they are, as do all members of a class without an entry,
                    // such as wire::Decoder.
                    const auto named = members.find(cls);
                    if (start.back() != ':' || named == members.end())
                        return true;
                    // What follows the class decides: "zephbpc::DatabaseHelper::insert(" leaves
                    // "insert(", which is allowed, while
                    // "zephbpc::DatabaseHelper::closeDatabase()" leaves "closeDatabase()", which
                    // no entry begins, so the name is reported.
                    const std::string member = name.substr(start.size());
                    return std::any_of(
                        named->second.begin(), named->second.end(),
                        [&](const std::string& allowed) { return startsWith(member, allowed); });
                }
            }
        return false;
    };
    for (const auto& name : names)
        EXPECT_TRUE(isInterface(name)) << name << " is exported";

    // What the interface names is exported; the transport, the library's own documents and the
    // steps inside the exported classes are not.
    std::vector<std::pair<std::string, bool>> expected = {
        {"zephbpc::ZephBPCManager::sharedInstanceWith(", true},
        {"zephbpc::ZephBPCManager::sharedInstance()", true},
        {"zephbpc::ZephBPCManager::updateInventoryDelegate() const", true},
        {"zephbpc::ZephBPCManager::setUpdateInventoryDelegate(", true},
        {"zephbpc::ZephBPCManager::shutdown()", true},
        {"zephbpc::ZephBPCManager::openOffline(", true},
        {"zephbpc::ZephBPCManager::storeInventoryDocument(", true},
        {"zephbpc::getOptimizedCountriesByCountrySlug(", true},
        {"typeinfo for zephbpc::UpdateInventoryDelegate", true},
        {"zephbpc::BaseException::BaseException(long, std::__cxx11::basic_string<char, "
         "std::char_traits<char>, std::allocator<char> >, std::variant<",
         true},
        {"zephbpc::BaseException::BaseException(long, std::__cxx11::basic_string<char, "
         "std::char_traits<char>, std::allocator<char> >, std::__cxx11::basic_string<",
         true},
        {"zephbpc::ZephException::ZephException(", true},
        {"typeinfo for zephbpc::BaseException", true},
        {"typeinfo for zephbpc::ZephException", true},
        {"zephbpc::BPCBaseNetwork::BPCBaseNetwork()", true},
        {"zephbpc::BPCBaseNetwork::httpRequset(", true},
        {"zephbpc::BPCBaseNetwork::setIsAmazonS3call(bool)", true},
        {"typeinfo for zephbpc::BPCBaseNetwork", true},
        {"zephbpc::WireCodable<zephbpc::HeaderModel>::fromJson(", true},
        {"zephbpc::WireCodable<zephbpc::HeaderModel>::toJson", true},
        {"zephbpc::wire::DepthGuard::DepthGuard()", true},
        {"zephbpc::DatabaseHelper::addDataModelToDB(", true},
        {"zephbpc::DatabaseHelper::getDocumentsDirectory", true},
        {"zephbpc::DatabaseHelper::insert(", true},
        {"zephbpc::DatabaseHelper::get(", true},
        {"zephbpc::DatabaseHelper::deleteFromDb(", true},
        {"zephbpc::DatabaseHelper::deleteAll()", true},
        {"zephbpc::DatabaseHelper::deleteAllExcept(", true},
        {"zephbpc::DatabaseHelper::databaseInstance()", true},
        {"zephbpc::BaseRepositoryModel::toDictionary", true},
        {"zephbpc::BPCNetworkManager", false},
        {"typeinfo for zephbpc::BPCNetworkManager", false},
        {"zephbpc::WireCodable<zephbpc::InventoryModel>", false},
        {"zephbpc::WireCodable<zephbpc::BPCApiEnvelope<zephbpc::InventoryModel> >", false},
        {"zephbpc::BaseException::messageForErrorCode", false},
        {"zephbpc::BPCBaseNetwork::sendRequest(", false},
        {"zephbpc::BPCBaseNetwork::BPCBaseNetwork(std::shared_ptr<zephbpc::BPCNetworkContext>)",
         false},
        {"zephbpc::ZephBPCManager::ZephBPCManager(", false},
        {"zephbpc::ZephBPCManager::getInventory()", false},
        {"zephbpc::ZephBPCManager::reportInventoryUpdate(", false},
        {"zephbpc::ZephBPCManager::lookupCountryBySlug(", false},
        {"zephbpc::ZephBPCManager::accessTokenManager()", false},
        {"zephbpc::ZephBPCManager::query<", false},
        {"zephbpc::ZephBPCManager::resetForTesting()", false},
        {"zephbpc::DatabaseHelper::resetForTesting()", false},
        {"zephbpc::DatabaseHelper::configure(", false},
        {"zephbpc::DatabaseHelper::closeDatabase()", false},
        {"zephbpc::DatabaseHelper::databaseUnavailable()", false},
        {"zephbpc::DatabaseHelper::recordClasses()", false},
        {"zephbpc::DatabaseHelper::databaseFilePath", false},
        {"zephbpc::BPCBaseNetwork::httpHeadRequest(", false},
    };
    // The same list that allowed the queries now demands them, so a query that is no longer
    // exported fails here.
    for (const char* query : queries)
        expected.push_back({std::string("zephbpc::ZephBPCManager::") + query + "(", true});
    // An entry marked false must begin no exported name at all. Entries that stop before a
    // parenthesis, such as "zephbpc::BPCNetworkManager", therefore cover the class's members as
    // well.
    for (const auto& [start, exported] : expected)
        EXPECT_EQ(exportsNameStartingWith(names, start), exported)
            << start << (exported ? "... is not exported" : "... is exported");
}

// Records what the library keeps in the keychain.
class RecordingStore final : public platform::SecretStore {
public:
    // One call of set, as it was made.
    struct Item {
        std::string prefix, key, value;
    };
    // Answers the first value recorded under the prefix and key, or nothing when there is none.
    std::optional<std::string> get(const std::string& prefix, const std::string& key) override {
        std::lock_guard lock(mutex_);
        for (const auto& item : items_)
            if (item.prefix == prefix && item.key == key)
                return item.value;
        return std::nullopt;
    }
    // Appends instead of replacing, so a second write of the same key shows up as a second item
    // and a test can count the writes.
    bool set(const std::string& prefix, const std::string& key, const std::string& value) override {
        std::lock_guard lock(mutex_);
        items_.push_back({prefix, key, value});
        return true;
    }
    // Reports success but keeps the item: the record shows all that was ever set.
    bool remove(const std::string&, const std::string&) override { return true; }
    // Returns a copy made under the lock, so a test can read it while the library may still be
    // writing.
    std::vector<Item> items() const {
        std::lock_guard lock(mutex_);
        return items_;
    }

private:
    // Mutable because items() is const and has to lock too.
    mutable std::mutex mutex_;
    std::vector<Item> items_;
};

// Puts fakes in the places where the library looks for the program's services, starts or opens the
// library over temporary folders, and takes the fakes out again. Those places are shared by the
// whole process, so whatever a test installs there must be undone in the destructor or by the test
// itself, or the next test would inherit it.
class LibraryHostTest : public testing::Test {
protected:
    // The members are initialized before this body runs, so the validator already exists, and it
    // is in place before a test can start the library.
    LibraryHostTest() { zephcore::TokenValidator::install(validator); }
    // The shutdown comes first, while the fakes are still installed and the members still exist:
    // the run observer holds a pointer to this fixture and writes to its list. The keychain goes
    // back to the tests' own store, the other places to null.
    ~LibraryHostTest() override {
        ZephBPCManager::shutdown();
        zephcore::TokenValidator::install(nullptr);
        zephcore::LatencyOrdering::shared().setSource(nullptr);
        platform::Bundle::setMainForTesting(nullptr);
        platform::KeychainWrapper::setDefaultStore(testsupport::testKeychain());
        platform::HttpClient::shared().setReachability(nullptr);
    }

    // Ties a manager to this fixture's executor and to the given folder. The object storage is at
    // the closed address, so no stored document can be downloaded.
    ZephBPCManager::Environment environment(const std::filesystem::path& data) {
        ZephBPCManager::Environment environment;
        environment.mainExecutor = main;
        environment.dataDirectory = data;
        environment.objectStorageBaseUrl = closedUrl + "/bpc";
        // Keeps only the events that end a run, so the size of the list is the number of finished
        // runs.
        environment.runObserver = [this](const ZephBPCManager::RunEvent& event) {
            if (event.kind == ZephBPCManager::RunEvent::Kind::runFinished)
                runs.push_back(event);
        };
        return environment;
    }

    // A database file holding the sample inventory's first country alone.
    std::filesystem::path oneCountrySeed() {
        // The default options describe the sample inventory; the other tests here generate theirs
        // in the same way.
        Json document = inventorygen::generateInventory({});
        // Json::array makes the list explicit: the result is an array with one country in it, not
        // the country object itself.
        document["countries"] = Json::array({document["countries"][0]});
        // Built in a folder of its own, so that the data folder holds no database when the library
        // starts and the seed has to come from the bundle.
        auto maker = ZephBPCManager::openOffline(environment(made.path()));
        EXPECT_TRUE(maker->storeInventoryDocument(document.dump(), false).stored());
        maker.reset(); // its end closes the file
        std::filesystem::create_directories(resources.path());
        // Copied only once the manager has gone: while a database is open, part of its content may
        // sit in files beside it.
        std::filesystem::copy_file(made / "default.realm", resources / "default.realm");
        return resources / "default.realm";
    }

    // Starts the library as the application does, against addresses where nothing answers.
    std::shared_ptr<ZephBPCManager> start() {
        // Returns once the first run has finished, so the caller can read its outcome from runs.
        // The checks are EXPECT ones because googletest's fatal assertions work only in functions
        // that return void.
        auto configuration = std::make_shared<zephcore::ZephConfiguration>();
        configuration->secretKey = "host-test-secret";
        configuration->baseUrl = closedUrl + "/api/";
        auto manager = ZephBPCManager::sharedInstanceWith(configuration, environment(data.path()));
        EXPECT_TRUE(manager);
        // Waits for any finished run in the list, so a second call within one test would not wait
        // for a run of its own.
        EXPECT_TRUE(main->runUntil([&] { return !runs.empty(); }, 60s));
        return manager;
    }

    // A request of the library's own request object; its error, if any.
    static std::shared_ptr<zephbpc::BaseException> ask(const std::string& url) {
        // Sends one GET and blocks until it is answered; null means success. The main executor is
        // not driven meanwhile, so the answer has to arrive on another thread, which is why a
        // promise carries it over.
        auto network = std::make_shared<zephbpc::BPCBaseNetwork>();
        std::promise<std::shared_ptr<zephbpc::BaseException>> answered;
        // The decoder ignores the body and returns a placeholder object, since the callers look
        // only at the error.
        network->httpRequset(
            "GET", url, std::nullopt, std::nullopt,
            {[](const Json&) { return std::make_shared<int>(0); }, false},
            [&](std::shared_ptr<void>, std::shared_ptr<zephbpc::BaseException> error) {
                answered.set_value(std::move(error));
            });
        auto future = answered.get_future();
        EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
        return future.get();
    }

    // Turns a callback into a return value: passes the request a function that stores the answer,
    // then drives the main executor until it has been called. Callers must name T, as in
    // await<Countries>, because it cannot be deduced from a lambda. Without an answer in 30
    // seconds the check fails and an empty T comes back.
    template <class T> T await(const std::function<void(std::function<void(T)>)>& ask) {
        // The outer optional tells "not answered yet" from an answer that is itself empty, such as
        // a null pointer or a missing list.
        std::optional<T> answer;
        ask([&](T value) { answer = std::move(value); });
        EXPECT_TRUE(main->runUntil([&] { return answer.has_value(); }, 30s));
        return answer ? std::move(*answer) : T{};
    }

    // An address on this machine where nothing listens: connections fail at once and no request
    // leaves the host. It is picked once for each test, so the API and the object storage share
    // it.
    const std::string closedUrl =
        "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort());
    testsupport::TempDir data{"zephbpc-host"};
    testsupport::TempDir made{"zephbpc-host-seed"};
    testsupport::TempDir resources{"zephbpc-host-resources"};
    std::shared_ptr<platform::ManualExecutor> main = std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<zephcore::FakeTokenValidator> validator =
        std::make_shared<zephcore::FakeTokenValidator>();
    // Filled by the observer that environment() sets.
    std::vector<ZephBPCManager::RunEvent> runs;
};

TEST_F(LibraryHostTest, DefaultAccountPasswordsGoToTheProgramsKeychain) {
    auto store = std::make_shared<RecordingStore>();
    // Installed before the manager is opened, so that no write can go to the earlier store.
    platform::KeychainWrapper::setDefaultStore(store);
    const Json document = inventorygen::generateInventory({});
    auto manager = ZephBPCManager::openOffline(environment(data.path()));
    ASSERT_TRUE(manager->storeInventoryDocument(document.dump(), false).stored());

    const auto items = store->items();
    // Storing the document writes to the keychain exactly once, for its one default account.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].prefix, "ZephBPC.DefaultAccount");
    // Compared with the generated document, which shows that the password reaches the program's
    // store unaltered.
    EXPECT_EQ(items[0].value, document["default_account"][0]["vpn_password"]);
}

TEST_F(LibraryHostTest, TheSeedComesFromTheProgramsBundleAndTheTokenFromItsValidator) {
    // The seed has to lie in the resources folder before the library starts. The manager that made
    // it is closed by then and leaves nothing in the data folder.
    oneCountrySeed();
    // Keeps the build's info dictionary and changes only the folder in which resources are looked
    // up, so the seed is the one difference.
    platform::Bundle::setMainForTesting(std::make_shared<platform::Bundle>(
        platform::Bundle::builtInfoDictionary(), std::vector{resources.path()}));
    validator->answerWithRefusal(); // no download: the seed stays the inventory

    auto manager = start();
    ASSERT_EQ(runs.size(), 1u);
    // The run ended at the token, so it was the fake's refusal that the library acted on.
    EXPECT_EQ(runs[0].source, ZephBPCManager::accessTokenTag);
    ASSERT_EQ(validator->calls().size(), 1u);
    // The key set in start() arrives at the fake, which shows that the library calls the validator
    // installed by the program.
    EXPECT_EQ(validator->calls()[0].secretKey, "host-test-secret");

    using Countries = std::optional<std::vector<std::shared_ptr<zephcore::ZephCountry>>>;
    // The inner callback takes its own copy of done, since it may be called after the outer lambda
    // has returned.
    const auto countries = await<Countries>([&](auto done) {
        manager->getCountries([done](Countries list, auto) { done(std::move(list)); });
    });
    ASSERT_TRUE(countries);
    EXPECT_EQ(countries->size(), 1u) << "the seed of the program's bundle, not the build's";
}

TEST_F(LibraryHostTest, TheSlugLookupOrdersByTheProgramsLatencySource) {
    validator->answerWithRefusal(); // the build's seed is the inventory
    auto manager = start();
    auto latencies = std::make_shared<zephcore::ScriptedLatencySource>();
    // Installed from the program's side alone; the library is never handed the source. The
    // destructor takes it out again.
    zephcore::LatencyOrdering::shared().setSource(latencies);

    // Only the country code is filled in. The lookup returns the full record, whose data centres
    // are needed to script a latency.
    auto us = std::make_shared<zephcore::ZephCountry>();
    us->country = "US";
    auto found = await<std::shared_ptr<zephcore::ZephCountry>>([&](auto done) {
        manager->getCountry(us, [done](auto country, auto) { done(std::move(country)); });
    });
    ASSERT_TRUE(found);
    ASSERT_FALSE(found->dataCenters.empty());
    // The only latency scripted: France has none, so the United States should come first.
    latencies->setLatency(found->dataCenters[0]->dataCenterId, 5);

    auto fr = std::make_shared<zephcore::ZephCountry>();
    fr->country = "FR";
    using Countries = std::optional<std::vector<std::shared_ptr<zephcore::ZephCountry>>>;
    const auto ordered = await<Countries>([&](auto done) {
        // The slugs go in as FR, US, the reverse of the expected order, so a lookup that merely
        // kept the order of its input would fail.
        zephbpc::getOptimizedCountriesByCountrySlug(
            {fr, us}, [done](Countries list, auto) { done(std::move(list)); });
    });
    ASSERT_TRUE(ordered);
    ASSERT_EQ(ordered->size(), 2u);
    EXPECT_EQ((*ordered)[0]->country, "US");
    // At least one measurement shows that the order came from asking the program's source.
    EXPECT_GE(latencies->measureCount(), 1);
}

// The library's requests go through the program's HTTP client (which tells "offline" from its
// reachability monitor), and the address that answered goes to the program's user defaults.
TEST_F(LibraryHostTest, RequestsUseTheProgramsHttpClientAndDefaults) {
    devservice::DevService service;
    auto manager = ZephBPCManager::openOffline(environment(data.path()));

    auto offline = std::make_shared<platform::FakeReachabilityMonitor>(
        platform::ReachabilityStatus::NotReachable);
    // Set on the test program's shared client. The library's request can know of it only by using
    // that same client.
    platform::HttpClient::shared().setReachability(offline);
    const auto failed = ask(closedUrl + "/anything");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(failed->innerError());
    // Nothing listens at this address, so the connection fails in any case; the code NotConnected,
    // and not a plain connection failure, shows that the monitor was asked.
    EXPECT_EQ(failed->innerError()->code, platform::HttpError::NotConnected);

    // Removes an address that an earlier request may have saved, so that the one found below comes
    // from the next request.
    platform::UserDefaults::standard().removeObjectForKey("activeUrl");
    // The monitor still says NotReachable and the request succeeds all the same: it serves to
    // explain a failure, not to hold requests back.
    EXPECT_EQ(ask(service.url("/collect/events")), nullptr);
    EXPECT_TRUE(platform::UserDefaults::standard().stringForKey("activeUrl").has_value());
}

// The program's user defaults cannot save what the library sets there (its file was damaged
// behind its back): the program hears of it on its own notification centre, once, as it would
// of its own settings.
TEST_F(LibraryHostTest, DefaultsTheLibraryCannotSaveAreAnnouncedToTheProgram) {
    devservice::DevService service;
    auto manager = ZephBPCManager::openOffline(environment(data.path()));
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // Saved while the file is still intact, to show later that values set before the damage stay
    // readable.
    defaults.set("kept", "before");
    // Atomic because the notification may be posted on the thread that finishes the request.
    std::atomic<int> announced{0};
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        platform::UserDefaults::notSavingNotification,
        [&](const platform::Notification&) { ++announced; });
    // The damage comes after the first value and the observer, so the next write, made by the
    // library, is the one that meets it.
    testsupport::garbleTable(defaults.file(), "defaults");

    testing::internal::CaptureStdout(); // the line that says the file was moved aside
    // The request itself still succeeds: failing to save the address that answered is not an error
    // of the request.
    EXPECT_EQ(ask(service.url("/collect/events")), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(defaults.stringForKey("activeUrl").has_value()) << "kept for the run";
    EXPECT_EQ(defaults.stringForKey("kept"), "before");
    // From here on the values live in memory alone, which is why both lookups above answer
    // although nothing more is saved.
    EXPECT_FALSE(defaults.savesChanges());
    EXPECT_EQ(announced, 1);
    // The standard defaults are shared by the process; without the reset, later tests would go on
    // with an object that no longer saves.
    platform::UserDefaults::resetStandardForTesting();
}

} // namespace
