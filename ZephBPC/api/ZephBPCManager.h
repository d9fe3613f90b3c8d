#pragma once

#include "ZephBPC/ZephBPCExport.h"

#include "ZephBPC/api/UpdateInventoryDelegate.h"
#include "ZephBPC/records/HostServices.h"
#include "ZephBPC/records/InventoryUpdateTypes.h"
#include "ZephBPC/records/ZephException.h"
#include "ZephBPC/services/ServiceResults.h"

#include "frameworks/ZephCore/ZephChannel.h"
#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephConfiguration.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephGroups.h"
#include "frameworks/ZephCore/ZephPackages.h"
#include "frameworks/ZephCore/ZephProtocol.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Executor;
class Timer;
namespace objectstore {
class FaultInjector;
}
} // namespace platform

namespace zephcore {
class AccessTokenModel;
}

namespace zephbpc {

class AccessTokenManager;
class HeaderInformation;
class LibraryQueue;

// A query's answer: the list (or object) and an error, exactly one of them usually present.
template <class M> using ListResponse = ModelsResponse<M>;
template <class M> using ObjectResponse = ModelResponse<M>;

// The library's facade: the host starts it once with its configuration and its main executor,
// then asks its questions about the inventory and may set a delegate that hears of changes.
//
// Threads: the library keeps one serial queue of its own, on which every database read and
// write, every network reply and every inventory run happens, one at a time. Every answer, every
// change report and the update timer run on the host's main executor. Each query's response is
// called exactly once, never before the call returns.
class ZEPHBPC_EXPORT ZephBPCManager : public std::enable_shared_from_this<ZephBPCManager> {
public:
    using Date = std::chrono::system_clock::time_point;

    // What happened to a header check or an inventory run (for tools and tests).
    struct RunEvent {
        enum class Kind { checkFinished, runFinished } kind;
        bool refreshDue = false; // checkFinished: whether a refresh was started
        // runFinished: the tag of the source that answered (the stored document's after a
        // fallback from the inventory API; "AccessToken": a refused token)
        std::string source;
        ZephExceptionPtr error; // runFinished: the run's failure, if any
    };

    // What the host provides besides its configuration.
    struct Environment {
        // Where answers, change reports and the update timer run (required).
        std::shared_ptr<platform::Executor> mainExecutor;
        // The folder of the database; empty: the application's data folder.
        std::filesystem::path dataDirectory{};
        // The object-storage address (path ending in "/bpc"); empty: the built-in one.
        std::string objectStorageBaseUrl{};
        // Further CA certificates to trust (a test service's); verification stays on.
        std::optional<std::filesystem::path> extraCaFile{};
        // Tests only: fails chosen database writes.
        std::shared_ptr<platform::objectstore::FaultInjector> faults{};
        // Hears of every header check and inventory run, on the main executor.
        std::function<void(const RunEvent&)> runObserver{};
        // The services the library shares with the host (the keychain, user defaults, main
        // bundle, HTTP client, token validator and latency ordering): by default the host's own
        // (see HostServices).
        HostServices host{};
    };

    // What storing an inventory document ended with (storeInventoryDocument).
    struct StoreOutcome {
        // The document did not decode (bad JSON, nesting too deep, an integer out of range):
        // why. Nothing was stored.
        std::optional<std::string> unreadable;
        // The reply envelope failed the inventory API's reply check: nothing was stored.
        BaseExceptionPtr refused;
        // The store's failure: nothing was stored, or the delta was not applied in full.
        ZephExceptionPtr error;

        bool stored() const { return !unreadable && !refused && !error; }
    };

    // Source tags of the two inventory sources, also the tags of their failure reports.
    static constexpr const char* inventoryApiSource = "InventoryApi";
    static constexpr const char* storageSource = "S3AmazonApi";
    static constexpr const char* accessTokenTag = "AccessToken";
    // What sharedInstance() prints before a start-up succeeded.
    static constexpr const char* notStartedMessage =
        "Before using sharedInstance(), you have to initialize "
        "sharedInstanceWith(zephConfiguration: ) first.";

    // Update interval bounds, in seconds.
    static constexpr double defaultUpdateInterval = 3600.0;
    static constexpr double minimumUpdateInterval = 60.0;
    static constexpr double maximumUpdateInterval = 30.0 * 24 * 3600;

    // Starts the library: checks the secret key (an absent or empty one prints "Secret Key is
    // required" and answers nullptr), installs the seed database, schedules the update timer,
    // validates the access token and downloads the inventory. The first start-up makes the
    // singleton; a later call answers it and changes nothing.
    static std::shared_ptr<ZephBPCManager>
    sharedInstanceWith(std::shared_ptr<zephcore::ZephConfiguration> zephConfiguration,
                       Environment environment);
    // The singleton, or nullptr (after printing a line) before a start-up succeeded.
    static std::shared_ptr<ZephBPCManager> sharedInstance();
    // The singleton, or nullptr, without printing.
    static std::shared_ptr<ZephBPCManager> shared();

    // A manager over the database alone, not the singleton: no token, no download, no timer.
    // For development tools; only one manager may use the database at a time.
    static std::shared_ptr<ZephBPCManager> openOffline(Environment environment);

    // Stops the singleton before the host exits: its update timer, the work in hand on the
    // library's queue, the queue, the database connection and the network client. A later
    // start-up makes a new manager. A manager of openOffline stops likewise when it goes.
    static void shutdown();
    // Tests: shuts down, forgets the container's token, and leaves the database and network
    // settings at their defaults.
    ZEPHBPC_INTERNAL static void resetForTesting();

    ZEPHBPC_INTERNAL ~ZephBPCManager();
    ZephBPCManager(const ZephBPCManager&) = delete;
    ZephBPCManager& operator=(const ZephBPCManager&) = delete;

    // The host's change delegate (held strongly); nullptr stops change reports.
    std::shared_ptr<UpdateInventoryDelegate> updateInventoryDelegate() const;
    void setUpdateInventoryDelegate(std::shared_ptr<UpdateInventoryDelegate> delegate);

    ZEPHBPC_INTERNAL std::shared_ptr<AccessTokenManager> accessTokenManager() const;
    // The outcome of the last identifier check of a query or slug lookup: 7208, or nullptr.
    ZEPHBPC_INTERNAL ZephExceptionPtr zephException() const;
    // The update timer's interval, once it is scheduled.
    ZEPHBPC_INTERNAL std::optional<double> updateInterval() const;

    const std::shared_ptr<platform::Executor>& mainExecutor() const { return mainExecutor_; }
    // The library's queue.
    ZEPHBPC_INTERNAL std::shared_ptr<platform::Executor> queue() const;
    // Runs the task on the library's queue and waits for it (not from the queue itself).
    ZEPHBPC_INTERNAL void sync(const std::function<void()>& task) const;

    // For tools and tests: stores an inventory document as a download would be stored, in full
    // or as a delta. The text is the document, bare or in its reply envelope (which must pass
    // the inventory API's reply check: response code 1 or 10011 and a body). Decodes on the
    // calling thread, stores on the library's queue and waits (not from the queue itself);
    // afterwards the database file alone holds the inventory (its log folded in).
    StoreOutcome storeInventoryDocument(std::string document, bool delta);

    // Refresh operations: a refresh as the timer makes it; a download from the inventory API;
    // a download of the stored document; and one header check, as at each timer tick.
    ZEPHBPC_INTERNAL void getInventory();
    ZEPHBPC_INTERNAL void getInventoryFromApi();
    ZEPHBPC_INTERNAL void getInventoryFromS3();
    ZEPHBPC_INTERNAL void getInventoryInXInterval();

    // The 34 queries. Identifiers are checked first: an absent or empty text, or a zero id,
    // answers (nullptr, ZephException 7208).
    void getCountries(ListResponse<zephcore::ZephCountry> response);
    void getPhysicalCountries(ListResponse<zephcore::ZephCountry> response);
    void getVirtualCountries(ListResponse<zephcore::ZephCountry> response);
    void getCountriesByProtocol(const std::shared_ptr<zephcore::ZephProtocol>& protocol,
                                ListResponse<zephcore::ZephCountry> response);
    void getCountry(const std::shared_ptr<zephcore::ZephCountry>& country,
                    ObjectResponse<zephcore::ZephCountry> response);
    void getCountriesByGroup(const std::shared_ptr<zephcore::ZephGroups>& group,
                             ListResponse<zephcore::ZephCountry> response);
    void getCountriesByPackage(const std::shared_ptr<zephcore::ZephPackages>& package,
                               ListResponse<zephcore::ZephCountry> response);
    void getCountriesByPackageAndProtocol(const std::shared_ptr<zephcore::ZephPackages>& package,
                                          const std::shared_ptr<zephcore::ZephProtocol>& protocol,
                                          ListResponse<zephcore::ZephCountry> response);
    void getCountriesByPackageAndGroup(const std::shared_ptr<zephcore::ZephPackages>& package,
                                       const std::shared_ptr<zephcore::ZephGroups>& group,
                                       ListResponse<zephcore::ZephCountry> response);
    void getCities(ListResponse<zephcore::ZephCity> response);
    void getCity(const std::shared_ptr<zephcore::ZephCity>& city,
                 ObjectResponse<zephcore::ZephCity> response);
    void getCitiesByProtocol(const std::shared_ptr<zephcore::ZephProtocol>& protocol,
                             ListResponse<zephcore::ZephCity> response);
    void getCitiesByCountry(const std::shared_ptr<zephcore::ZephCountry>& country,
                            ListResponse<zephcore::ZephCity> response);
    void getCitiesByGroup(const std::shared_ptr<zephcore::ZephGroups>& group,
                          ListResponse<zephcore::ZephCity> response);
    void getCitiesByPackage(const std::shared_ptr<zephcore::ZephPackages>& package,
                            ListResponse<zephcore::ZephCity> response);
    void getCitiesByPackageAndProtocol(const std::shared_ptr<zephcore::ZephProtocol>& protocol,
                                       const std::shared_ptr<zephcore::ZephPackages>& package,
                                       ListResponse<zephcore::ZephCity> response);
    void getCitiesByPackageAndGroup(const std::shared_ptr<zephcore::ZephGroups>& group,
                                    const std::shared_ptr<zephcore::ZephPackages>& package,
                                    ListResponse<zephcore::ZephCity> response);
    void getChannels(ListResponse<zephcore::ZephChannel> response);
    void getChannel(const std::shared_ptr<zephcore::ZephChannel>& channel,
                    ObjectResponse<zephcore::ZephChannel> response);
    void getChannelsByProtocol(const std::shared_ptr<zephcore::ZephProtocol>& protocol,
                               ListResponse<zephcore::ZephChannel> response);
    void getChannelsByPackage(const std::shared_ptr<zephcore::ZephPackages>& package,
                              ListResponse<zephcore::ZephChannel> response);
    void getChannelsByPackageAndGroup(const std::shared_ptr<zephcore::ZephPackages>& package,
                                      const std::shared_ptr<zephcore::ZephGroups>& group,
                                      ListResponse<zephcore::ZephChannel> response);
    void getChannelsByGroup(const std::shared_ptr<zephcore::ZephGroups>& group,
                            ListResponse<zephcore::ZephChannel> response);
    void getChannelsByPackageAndProtocols(const std::shared_ptr<zephcore::ZephPackages>& package,
                                          const std::shared_ptr<zephcore::ZephProtocol>& protocol,
                                          ListResponse<zephcore::ZephChannel> response);
    void getGroups(ListResponse<zephcore::ZephGroups> response);
    void getGroup(const std::shared_ptr<zephcore::ZephGroups>& group,
                  ObjectResponse<zephcore::ZephGroups> response);
    void getPackages(ListResponse<zephcore::ZephPackages> response);
    void getPackage(const std::shared_ptr<zephcore::ZephPackages>& package,
                    ObjectResponse<zephcore::ZephPackages> response);
    void getPackageByGroup(const std::shared_ptr<zephcore::ZephGroups>& group,
                           ListResponse<zephcore::ZephPackages> response);
    void getProtocols(ListResponse<zephcore::ZephProtocol> response);
    void getProtocol(const std::shared_ptr<zephcore::ZephProtocol>& protocol,
                     ObjectResponse<zephcore::ZephProtocol> response);
    void getProtocolsByPackage(const std::shared_ptr<zephcore::ZephPackages>& package,
                               ListResponse<zephcore::ZephProtocol> response);
    void getProtocolsByGroup(const std::shared_ptr<zephcore::ZephGroups>& group,
                             ListResponse<zephcore::ZephProtocol> response);
    void getProtocolsByPackageAndGroup(const std::shared_ptr<zephcore::ZephPackages>& package,
                                       const std::shared_ptr<zephcore::ZephGroups>& group,
                                       ListResponse<zephcore::ZephProtocol> response);

    // Sends the change report of the kinds, without repeats, to the delegate on the main
    // executor. Nothing for an empty list.
    ZEPHBPC_INTERNAL void reportInventoryUpdate(const std::vector<InventoryUpdateTypes>& kinds);

    // The country-slug lookup of one country (the slug extension's step): checks the slug as
    // getCountry does, then calls `done` once with the country found or nullptr, on the
    // library's queue.
    ZEPHBPC_INTERNAL void
    lookupCountryBySlug(const std::shared_ptr<zephcore::ZephCountry>& country,
                        std::function<void(std::shared_ptr<zephcore::ZephCountry>)> done);

private:
    ZEPHBPC_INTERNAL explicit ZephBPCManager(Environment environment);

    // Names the manager's queue, folder and addresses to the database and the network layer.
    ZEPHBPC_INTERNAL void attach();
    // Stops the queue and gives back what attach() named, where it is still this manager's: the
    // database is closed and no longer kept to the queue (it opens again, in the same folder, on
    // the thread that next uses it), and the network layer goes back to its defaults.
    ZEPHBPC_INTERNAL void detach();
    ZEPHBPC_INTERNAL void
    configureShared(std::shared_ptr<zephcore::ZephConfiguration> zephConfiguration);

    ZEPHBPC_INTERNAL void startUpdateSchedule();
    ZEPHBPC_INTERNAL void scheduleUpdateTimer(double interval);
    ZEPHBPC_INTERNAL void rescheduleFromApiUrls();
    ZEPHBPC_INTERNAL void handleTokenValidation(std::shared_ptr<zephcore::AccessTokenModel> token,
                                                ZephExceptionPtr error);
    ZEPHBPC_INTERNAL void checkInventoryInterval();
    ZEPHBPC_INTERNAL void compareInventoryHeaders(std::shared_ptr<HeaderInformation> remote);
    ZEPHBPC_INTERNAL void refreshInventory(std::optional<Date> remoteDate);
    ZEPHBPC_INTERNAL void handleRefreshToken(std::shared_ptr<zephcore::AccessTokenModel> token,
                                             ZephExceptionPtr error,
                                             std::optional<Date> remoteDate);
    ZEPHBPC_INTERNAL void fetchInventory(const std::string& source, std::optional<Date> remoteDate);
    // Ends a run that `source` started and `answeredSource` answered.
    ZEPHBPC_INTERNAL void finishRun(const std::string& source, const std::string& answeredSource,
                                    ZephExceptionPtr error);
    ZEPHBPC_INTERNAL void notifyRunObserver(RunEvent event);

    // Records the check's outcome and answers whether it passed.
    ZEPHBPC_INTERNAL bool recordCheck(bool passed);
    // Runs `work` on the queue unless the manager is gone.
    ZEPHBPC_INTERNAL void onQueue(std::function<void(ZephBPCManager&)> work);

    // A query of the common path: answers 7208 at once when the check failed, otherwise asks
    // `call(repository, completion)` on the queue through the service's result adapter.
    template <class Service, class Response, class Call>
    ZEPHBPC_INTERNAL void query(bool checked, Response response, Call call);
    ZEPHBPC_INTERNAL void countriesTry(bool secondTry, ListResponse<zephcore::ZephCountry> answer);
    // The country of a slug, from the cached list or the database (on the queue).
    ZEPHBPC_INTERNAL void findCountry(const std::string& slug,
                                      ObjectResponse<zephcore::ZephCountry> answer);
    ZEPHBPC_INTERNAL void countryLookup(const std::string& slug, bool secondTry,
                                        ObjectResponse<zephcore::ZephCountry> answer);

    const std::shared_ptr<platform::Executor> mainExecutor_;
    const std::shared_ptr<LibraryQueue> queue_;
    const Environment environment_;
    bool offline_ = false; // made by openOffline

    mutable std::mutex mutex_;
    std::shared_ptr<UpdateInventoryDelegate> updateInventoryDelegate_;
    std::shared_ptr<AccessTokenManager> accessTokenManager_;
    ZephExceptionPtr zephException_;
    std::shared_ptr<platform::Timer> dataUpdateTimer_;
    std::optional<double> updateInterval_;

    // Confined to the library's queue.
    std::optional<std::vector<std::shared_ptr<zephcore::ZephCountry>>> countryList_;
    bool runInProgress_ = false;
};

} // namespace zephbpc
