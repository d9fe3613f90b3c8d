/*
 * Starts and stops the inventory library and drives its downloads. A start-up names the queue,
 * folder and addresses to the database and network layer, installs the seed data, schedules the
 * timer and validates the token; the outcome picks the source of the first download. Later timer
 * ticks compare file headers and may start a refresh, and fetched runs end in finishRun(). State
 * falls under three regimes: the singleton under sharedMutex, the fields that several threads use
 * under mutex_, and the run flag and country cache under no lock, because work on the serial queue
 * alone touches them. Callbacks that outlive a call hold the manager weakly and do nothing once it
 * is gone.
 */
#include "ZephBPC/api/ZephBPCManager.h"

#include "ZephBPC/api/DIManager.h"
#include "ZephBPC/api/LibraryQueue.h"
#include "ZephBPC/network/AccessTokenManager.h"
#include "ZephBPC/network/ApiUrlsService.h"
#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/BPCNetworkContext.h"
#include "ZephBPC/network/EnvelopeCheck.h"
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/BPCHelperMethods.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/Reseller.h"
#include "ZephBPC/services/InventoryService.h"
#include "ZephBPC/services/InventoryUpdateService.h"
#include "ZephBPC/services/LocalInventoryData.h"
#include "ZephBPC/services/ResellerService.h"

#include "frameworks/ZephCore/AccessTokenModel.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <malloc.h>

namespace zephbpc {

namespace {

// Guards sharedManager. It stays locked while a first manager is built and attached, so two
// start-ups at the same moment cannot make two.
std::mutex sharedMutex;
std::shared_ptr<ZephBPCManager> sharedManager;

// The interval in force for a value of the API-URL document.
double clampedInterval(std::optional<double> seconds) {
    // These cases must go before the clamp: NaN compares false with both bounds and would pass
    // through it unchanged. Absent, infinite, zero and negative values also give 3600. Of the
    // rest, 5 becomes 60, 7200 stays, and 10000000 becomes 2592000 (30 days).
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return ZephBPCManager::defaultUpdateInterval;
    return std::clamp(*seconds, ZephBPCManager::minimumUpdateInterval,
                      ZephBPCManager::maximumUpdateInterval);
}

// Without a registered API-URL service the default interval applies, so a timer can be scheduled
// before any document has been loaded.
double intervalOfApiUrls() {
    auto apiUrls = DIManager::shared().resolve<ApiUrlsService>();
    return clampedInterval(apiUrls ? apiUrls->apiUrlModel()->data_update_interval_in_seconds
                                   : std::nullopt);
}

// Whether `a` is later than `b`, to the second.
bool isRemoteNewer(ZephBPCManager::Date a, ZephBPCManager::Date b) {
    // Fractions are cut off both dates: 12:00:05.9 is not later than 12:00:05.1, but 12:00:06.0 is
    // later than 12:00:05.9.
    return std::chrono::floor<std::chrono::seconds>(a) >
           std::chrono::floor<std::chrono::seconds>(b);
}

// Missing knowledge counts in favour of a refresh: with no local file information, or a date
// absent on either side, there is nothing to compare.
bool refreshIsDue(const HeaderInformation& remote, const HeaderInformation* local) {
    if (!remote.lastModified || !local || !local->lastModified)
        return true;
    if (isRemoteNewer(*remote.lastModified, *local->lastModified))
        return true;
    // The dates call for no refresh here, but a local file of zero or unknown length does.
    // Otherwise an empty file with a recent date would keep its place until the remote one
    // changed.
    return !local->contentLength || *local->contentLength == 0;
}

// Accepts a text that is a number from first to last character: "42" gives 42, while "42x", " 42",
// "+42", an empty text and a value beyond 64 bits give nullopt. "-7" gives -7, so callers check
// the sign themselves.
std::optional<std::int64_t> decimal(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

} // namespace

// The executor is copied before the environment is moved from. That order comes from the
// declaration order of the members, not from this list, so mainExecutor_ must stay declared ahead
// of environment_.
ZephBPCManager::ZephBPCManager(Environment environment)
    : mainExecutor_(environment.mainExecutor), queue_(std::make_shared<LibraryQueue>()),
      environment_(std::move(environment)) {}

// No lock is needed on mutex_, since the last owner is gone. For a singleton that shutdown() has
// already detached, the queue is closed a second time here, so close() has to stay repeatable.
ZephBPCManager::~ZephBPCManager() {
    if (dataUpdateTimer_)
        dataUpdateTimer_->invalidate();
    // The singleton's end is shutdown(), which the host calls before it exits. A manager of
    // openOffline gives back what it took when its host lets it go; when the last reference goes
    // with a task of its own queue instead, the host may be exiting meanwhile, so the database is
    // left to the process's end, as the singleton's is.
    if (offline_ && !queue_->isCurrent())
        detach();
    else
        queue_->close();
}

std::shared_ptr<ZephBPCManager>
ZephBPCManager::sharedInstanceWith(std::shared_ptr<zephcore::ZephConfiguration> zephConfiguration,
                                   Environment environment) {
    // Declared outside the block so that configureShared() runs after sharedMutex is released.
    std::shared_ptr<ZephBPCManager> manager;
    {
        std::lock_guard lock(sharedMutex);
        // The key is checked first, also when the library already runs.
        if (!zephConfiguration || !zephConfiguration->secretKey ||
            zephConfiguration->secretKey->empty()) {
            platform::printLine("Secret Key is required");
            return nullptr;
        }
        if (sharedManager)
            return sharedManager;
        // Needed by a first start alone; a later call without an executor has already been
        // answered with the running manager.
        if (!environment.mainExecutor) {
            platform::printLine("The inventory library needs the host's main executor");
            return nullptr;
        }
        manager = std::shared_ptr<ZephBPCManager>(new ZephBPCManager(std::move(environment)));
        // Runs under sharedMutex, which is not recursive, so nothing in attach() may call shared()
        // on this thread. The singleton is assigned afterwards: if attach() throws, sharedManager
        // stays empty and a later call can try again.
        manager->attach();
        sharedManager = manager;
    }
    manager->configureShared(std::move(zephConfiguration));
    return manager;
}

std::shared_ptr<ZephBPCManager> ZephBPCManager::sharedInstance() {
    auto manager = shared();
    if (!manager)
        platform::printLine(notStartedMessage);
    return manager;
}

std::shared_ptr<ZephBPCManager> ZephBPCManager::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedManager;
}

std::shared_ptr<ZephBPCManager> ZephBPCManager::openOffline(Environment environment) {
    if (!environment.mainExecutor)
        return nullptr;
    auto manager = std::shared_ptr<ZephBPCManager>(new ZephBPCManager(std::move(environment)));
    // Set before attach(), so that if attach() throws, the destructor already takes the branch
    // that gives the settings back.
    manager->offline_ = true;
    manager->attach();
    return manager;
}

void ZephBPCManager::shutdown() {
    std::shared_ptr<ZephBPCManager> manager;
    {
        std::lock_guard lock(sharedMutex);
        // Once the pointer is moved out, shared() answers nullptr and a second shutdown() finds
        // nothing to stop. The lock ends before detach() waits for the queue, because a queued
        // task that calls shared() would otherwise block for good.
        manager = std::move(sharedManager);
    }
    if (manager) {
        {
            // Held for the timer alone. Tasks on the queue lock mutex_ too, so keeping it during
            // detach(), which waits for that queue, would deadlock.
            std::lock_guard lock(manager->mutex_);
            if (manager->dataUpdateTimer_)
                manager->dataUpdateTimer_->invalidate();
        }
        manager->detach();
    }
    // Runs even when no manager was started, so a network context installed by other means is
    // dropped as well.
    BPCNetworkContext::setShared(nullptr);
}

void ZephBPCManager::resetForTesting() {
    // Goes first, so that the manager's queue is closed before the services and settings it uses
    // are replaced.
    shutdown();
    HostServices::install({});
    DIManager::shared().resetForTesting();
    DatabaseHelper::resetForTesting();
}

// Sets process-wide state: the host services, the database settings and the network context. A
// second attach() replaces the first one's, which is why two managers cannot work side by side.
void ZephBPCManager::attach() {
    HostServices::install(environment_.host);
    DatabaseHelper::configure(
        {environment_.dataDirectory, queue_, environment_.faults,
         [](const std::filesystem::path& file) { LocalInventoryData::seedDatabaseFile(file); }});
    BPCNetworkContext::Options options;
    // The queue also marks the context as this manager's: detach() compares it before removing the
    // context.
    options.executor = queue_;
    if (!environment_.objectStorageBaseUrl.empty())
        options.objectStorageBaseUrl = environment_.objectStorageBaseUrl;
    options.extraCaFile = environment_.extraCaFile;
    BPCNetworkContext::setShared(std::make_shared<BPCNetworkContext>(std::move(options)));
}

// Uses sync() with a plain `this` rather than onQueue(): in the destructor the weak reference has
// already expired, and onQueue() would drop the task. The wait keeps `this` valid. A call from the
// queue itself must not wait, as it would be waiting for its own end.
void ZephBPCManager::detach() {
    // The connection is closed on the queue it belongs to.
    if (queue_->isCurrent())
        DatabaseHelper::release(queue_);
    else
        queue_->sync([this] { DatabaseHelper::release(queue_); });
    // Closed after the release, which still needs the queue to run.
    queue_->close();
    // A context that another manager installed in the meantime has a different executor and stays
    // in place.
    if (BPCNetworkContext::shared()->executor() == queue_)
        BPCNetworkContext::setShared(nullptr);
}

void ZephBPCManager::configureShared(
    std::shared_ptr<zephcore::ZephConfiguration> zephConfiguration) {
    // Before anything opens the database.
    onQueue([](ZephBPCManager& self) {
        LocalInventoryData::seedDatabaseFile();
        self.startUpdateSchedule();
    });
    // A second task, which the serial queue runs after the seeding one. The network context
    // receives the URL service and the token manager before validation starts.
    onQueue([zephConfiguration = std::move(zephConfiguration)](ZephBPCManager& self) {
        auto apiUrls = DIManager::shared().resolve<ApiUrlsService>();
        auto context = BPCNetworkContext::shared();
        context->setApiUrlsService(apiUrls);
        auto tokenManager = std::make_shared<AccessTokenManager>(zephConfiguration, apiUrls);
        context->setAccessTokenManager(tokenManager);
        {
            std::lock_guard lock(self.mutex_);
            self.accessTokenManager_ = tokenManager;
        }
        HostServices::current().tokenValidator()->validate(
            *tokenManager,
            AccessTokenManager::mapApiException(
                [weak = self.weak_from_this()](std::shared_ptr<zephcore::AccessTokenModel> token,
                                               ZephExceptionPtr error) {
                    // The answer is queued again instead of handled on the thread that delivers
                    // it, because what follows touches the run flag, which has no lock.
                    if (auto manager = weak.lock())
                        manager->onQueue([token, error](ZephBPCManager& self) {
                            self.handleTokenValidation(token, error);
                        });
                }));
    });
}

std::shared_ptr<UpdateInventoryDelegate> ZephBPCManager::updateInventoryDelegate() const {
    // The pointer is copied under the lock, so a caller keeps its delegate alive even if the host
    // replaces it a moment later.
    std::lock_guard lock(mutex_);
    return updateInventoryDelegate_;
}

void ZephBPCManager::setUpdateInventoryDelegate(std::shared_ptr<UpdateInventoryDelegate> delegate) {
    std::lock_guard lock(mutex_);
    updateInventoryDelegate_ = std::move(delegate);
}

std::shared_ptr<AccessTokenManager> ZephBPCManager::accessTokenManager() const {
    std::lock_guard lock(mutex_);
    return accessTokenManager_;
}

ZephExceptionPtr ZephBPCManager::zephException() const {
    std::lock_guard lock(mutex_);
    return zephException_;
}

std::optional<double> ZephBPCManager::updateInterval() const {
    std::lock_guard lock(mutex_);
    return updateInterval_;
}

std::shared_ptr<platform::Executor> ZephBPCManager::queue() const {
    return queue_;
}

void ZephBPCManager::sync(const std::function<void()>& task) const {
    queue_->sync(task);
}

ZephBPCManager::StoreOutcome ZephBPCManager::storeInventoryDocument(std::string document,
                                                                    bool delta) {
    StoreOutcome outcome;
    std::shared_ptr<InventoryModel> model;
    try {
        platform::json::Json json = platform::json::parse(document, maxDocumentJsonDepth);
        // Frees the text before the model is built, so that text, JSON tree and model are not all
        // in memory together.
        document = std::string();
        // An object with a "header" or a "body" counts as a reply envelope and must pass the
        // check; anything else, an array included, is decoded as the bare document.
        if (!json.is_object() || (!json.contains("header") && !json.contains("body"))) {
            model = InventoryModel::fromJson(json);
        } else {
            auto envelope = BPCApiEnvelope<InventoryModel>::fromJson(json);
            json = platform::json::Json();
            // The callback writes to locals by reference and outcome.refused is read right after
            // the block, so the check has to answer before it returns.
            checkEnvelope<InventoryModel>(envelope, nullptr, 1, 10011,
                                          [&](auto body, BaseExceptionPtr error) {
                                              model = std::move(body);
                                              outcome.refused = std::move(error);
                                          });
        }
    } catch (const std::exception& error) {
        // Parsing and model decoding share this handler, so a failure in either leaves before the
        // store is reached.
        outcome.unreadable = error.what();
        return outcome;
    }
    if (outcome.refused)
        return outcome;
    // The decoded JSON tree is gone: its memory goes back to the system before the store
    // allocates its own.
    ::malloc_trim(0);
    // Storing and closing form one queue task, so no other task can use the database between them.
    // Capturing by reference is sound because sync() waits.
    sync([&] {
        outcome.error = delta ? InventoryService::applyDeltaInventory(model)
                              : InventoryService::storeFullInventory(model);
        DatabaseHelper::closeDatabase();
    });
    return outcome;
}

// While `work` runs, the task holds a strong reference. If the host lets go meanwhile, the manager
// is destroyed on its own queue, the case the destructor asks isCurrent() about.
void ZephBPCManager::onQueue(std::function<void(ZephBPCManager&)> work) {
    queue_->post([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock())
            work(*self);
    });
}

// The observer is copied into the task, so an event already posted still arrives after the manager
// is gone.
void ZephBPCManager::notifyRunObserver(RunEvent event) {
    if (environment_.runObserver)
        mainExecutor_->post(
            [observer = environment_.runObserver, event = std::move(event)] { observer(event); });
}

// Refresh and update timer.

void ZephBPCManager::startUpdateSchedule() {
    // The API-URL service is read on the queue; the timer is scheduled on the main executor.
    const double interval = intervalOfApiUrls();
    mainExecutor_->post([weak = weak_from_this(), interval] {
        if (auto self = weak.lock())
            self->scheduleUpdateTimer(interval);
    });
}

// Stops the former timer before making a new one, so that two never tick together. The timer and
// its interval change under one lock, so updateInterval() does not report a value whose timer is
// not yet set.
void ZephBPCManager::scheduleUpdateTimer(double interval) {
    std::lock_guard lock(mutex_);
    if (dataUpdateTimer_)
        dataUpdateTimer_->invalidate();
    dataUpdateTimer_ = mainExecutor_->scheduleRepeating(
        std::chrono::duration_cast<platform::SteadyClock::duration>(
            std::chrono::duration<double>(interval)),
        [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->getInventoryInXInterval();
        });
    updateInterval_ = interval;
}

void ZephBPCManager::rescheduleFromApiUrls() {
    // An unscheduled timer has no interval, which differs from any number, so it is scheduled too.
    // Exact comparison works because both sides went through the same clamp: documents saying 10
    // and 30 both mean 60 and leave the timer alone, and its countdown is not restarted by each
    // download.
    if (updateInterval() != intervalOfApiUrls())
        startUpdateSchedule();
}

void ZephBPCManager::handleTokenValidation(std::shared_ptr<zephcore::AccessTokenModel> token,
                                           ZephExceptionPtr error) {
    // Error 5003 ends the start-up with no download. Other errors fall back to the stored document
    // without keeping a token, and a validated token leads to the inventory API.
    if (error && error->errorCode == 5003) {
        BPCHelperMethods::reportError(error, accessTokenTag);
        notifyRunObserver({RunEvent::Kind::runFinished, false, accessTokenTag, error});
        return;
    }
    if (error) {
        fetchInventory(storageSource, std::nullopt);
        return;
    }
    // Kept in the container for later refreshes: refreshInventory() looks there first and skips
    // validation if the token has a resellerUid.
    DIManager::shared().setAuth(std::move(token));
    fetchInventory(inventoryApiSource, std::nullopt);
}

// This and the next three methods just queue their work, so they may be called from any thread,
// and the run flag is still touched on the queue alone.
void ZephBPCManager::getInventory() {
    onQueue([](ZephBPCManager& self) { self.refreshInventory(std::nullopt); });
}

void ZephBPCManager::getInventoryFromApi() {
    onQueue([](ZephBPCManager& self) { self.fetchInventory(inventoryApiSource, std::nullopt); });
}

void ZephBPCManager::getInventoryFromS3() {
    onQueue([](ZephBPCManager& self) { self.fetchInventory(storageSource, std::nullopt); });
}

void ZephBPCManager::getInventoryInXInterval() {
    onQueue([](ZephBPCManager& self) { self.checkInventoryInterval(); });
}

void ZephBPCManager::checkInventoryInterval() {
    auto service = DIManager::shared().resolve<InventoryService>();
    if (!service) {
        platform::printLine("The inventory check cannot run: no inventory service");
        notifyRunObserver({RunEvent::Kind::checkFinished, false, {}, nullptr});
        return;
    }
    // The error is ignored: a failed check shows as absent headers, which start no refresh. The
    // reply is used without queuing it again, since the network context delivers on the library's
    // queue.
    service->checkInventoryHeaders(
        [weak = weak_from_this()](std::shared_ptr<HeaderInformation> headers, ZephExceptionPtr) {
            if (auto self = weak.lock())
                self->compareInventoryHeaders(std::move(headers));
        });
}

void ZephBPCManager::compareInventoryHeaders(std::shared_ptr<HeaderInformation> remote) {
    const bool refresh =
        remote && refreshIsDue(*remote, LocalInventoryData::databaseFileInformation().get());
    // Posted before the refresh starts, so the observer hears of the check ahead of the run it
    // causes.
    notifyRunObserver({RunEvent::Kind::checkFinished, refresh, {}, nullptr});
    if (refresh)
        refreshInventory(remote->lastModified);
}

void ZephBPCManager::refreshInventory(std::optional<Date> remoteDate) {
    // Looks for a token in the container, then through its resolver, and validates anew if neither
    // yields one with a resellerUid.
    auto auth = DIManager::shared().auth();
    if (!auth) {
        auth = DIManager::shared().resolve<zephcore::AccessTokenModel>();
        DIManager::shared().setAuth(auth);
    }
    if (auth && auth->resellerUid) {
        fetchInventory(storageSource, remoteDate);
        return;
    }
    auto tokenManager = accessTokenManager();
    // A manager of openOffline has no token manager, so without a usable token its refresh ends
    // here, with no event.
    if (!tokenManager)
        return;
    HostServices::current().tokenValidator()->validate(
        *tokenManager,
        AccessTokenManager::mapApiException(
            [weak = weak_from_this(), remoteDate](std::shared_ptr<zephcore::AccessTokenModel> token,
                                                  ZephExceptionPtr error) {
                if (auto manager = weak.lock())
                    manager->onQueue([token, error, remoteDate](ZephBPCManager& self) {
                        self.handleRefreshToken(token, error, remoteDate);
                    });
            }));
}

void ZephBPCManager::handleRefreshToken(std::shared_ptr<zephcore::AccessTokenModel> token,
                                        ZephExceptionPtr error, std::optional<Date> remoteDate) {
    // Without a token, or with one of no valid reseller, there is nothing to download.
    const auto resellerId = token ? decimal(token->resellerId) : std::nullopt;
    // Ids such as "0", "-3" and "12a" are turned down. The validator's own error is passed on if
    // there is one, otherwise 7205. With a valid reseller id, an error that came along is
    // disregarded.
    if (!token || !resellerId || *resellerId <= 0) {
        notifyRunObserver(
            {RunEvent::Kind::runFinished, false, storageSource,
             error ? error : std::make_shared<ZephException>(7205, zephExceptionDomain)});
        return;
    }
    auto resellerService = DIManager::shared().resolve<ResellerService>();
    if (!resellerService) {
        notifyRunObserver({RunEvent::Kind::runFinished, false, storageSource,
                           DIManager::unresolvedError(7205, "ResellerService")});
        return;
    }
    ResellerModel model;
    model.resellerId = resellerId;
    model.reselleUId = token->resellerUid;
    auto reseller = std::make_shared<Reseller>();
    resellerService->fillReseller(*reseller, model);
    // The stored document's path is the one stored reseller's.
    std::optional<DatabaseError> failure;
    // `failure` is read straight after the call, so this relies on saveReseller() answering before
    // it returns.
    resellerService->saveReseller(reseller,
                                  [&](std::optional<DatabaseError> error) { failure = error; });
    if (failure) {
        notifyRunObserver({RunEvent::Kind::runFinished, false, storageSource,
                           std::make_shared<ZephException>(7205, repositoryExceptionDomain)});
        return;
    }
    // The token is kept once the reseller is stored. Kept earlier, a failed save would let the
    // next refresh find a resellerUid, skip this step and download with no reseller stored.
    DIManager::shared().setAuth(std::move(token));
    fetchInventory(storageSource, remoteDate);
}

void ZephBPCManager::fetchInventory(const std::string& source, std::optional<Date> remoteDate) {
    // A request during a run is dropped, not queued, and the observer hears nothing of it. A plain
    // bool is enough because the queue runs one task at a time.
    if (runInProgress_) {
        platform::printLine("An inventory download is already running");
        return;
    }
    auto service = DIManager::shared().resolve<InventoryService>();
    if (!service) {
        finishRun(source, source, DIManager::unresolvedError(7204, "InventoryService"));
        return;
    }
    // Set before the service is called: if the completion came during the call, setting the flag
    // afterwards would leave it on and block later runs.
    runInProgress_ = true;
    service->apiUrlsLoaded = [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->rescheduleFromApiUrls();
    };
    service->fetchInventory(
        source, remoteDate,
        [weak = weak_from_this(), source](ZephExceptionPtr error, const std::string& answered) {
            if (auto self = weak.lock())
                self->finishRun(source, answered, std::move(error));
        });
}

void ZephBPCManager::finishRun(const std::string& source, const std::string& answeredSource,
                               ZephExceptionPtr error) {
    // Cleared on success and failure alike; otherwise no further run could start.
    runInProgress_ = false;
    // The cached countries may be stale now.
    countryList_.reset();
    // The download and the store are done and their memory is free: give it back to the system
    // rather than leave it in the allocator's free lists. Queued, so that it runs once the run's
    // own call chain (which may still hold the document) has unwound.
    queue_->post([] { ::malloc_trim(0); });
    // A failure is reported under the source the run asked; the observer hears which answered.
    BPCHelperMethods::reportError(error, source);
    // Comes after reportError() because the error is moved away here. On success both receive a
    // null error.
    notifyRunObserver({RunEvent::Kind::runFinished, false, answeredSource, std::move(error)});
}

void ZephBPCManager::reportInventoryUpdate(const std::vector<InventoryUpdateTypes>& kinds) {
    std::vector<std::type_index> types;
    for (auto kind : InventoryUpdateService::uniqueUpdateTypes(kinds))
        types.push_back(InventoryUpdateService::coreClass(kind));
    if (types.empty())
        return;
    // The delegate is looked up at delivery, so one set or cleared after posting counts. It is
    // called without mutex_ held and may therefore call back into the manager.
    mainExecutor_->post([weak = weak_from_this(), types = std::move(types)] {
        auto self = weak.lock();
        auto delegate = self ? self->updateInventoryDelegate() : nullptr;
        if (delegate)
            delegate->inventoryDidUpdateWithTypes(types);
    });
}

} // namespace zephbpc
