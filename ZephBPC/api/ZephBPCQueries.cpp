// The facade's queries: identifier checks on the caller's thread, the database step on the
// library's queue, every answer on the main executor, exactly once.
#include "ZephBPC/api/DIManager.h"
#include "ZephBPC/api/LibraryQueue.h"
#include "ZephBPC/api/ZephBPCManager.h"
#include "ZephBPC/records/repositories/ChannelRepositoryProtocol.h"
#include "ZephBPC/records/repositories/CityRepositoryProtocol.h"
#include "ZephBPC/records/repositories/CountryRepositoryProtocol.h"
#include "ZephBPC/records/repositories/GroupRepositoryProtocol.h"
#include "ZephBPC/records/repositories/PackagesRepositoryProtocol.h"
#include "ZephBPC/records/repositories/ProtocolsRepositoryProtocol.h"
#include "ZephBPC/services/ChannelsService.h"
#include "ZephBPC/services/CityService.h"
#include "ZephBPC/services/CountryService.h"
#include "ZephBPC/services/GroupService.h"
#include "ZephBPC/services/PackageService.h"
#include "ZephBPC/services/ProtocolsService.h"

#include <atomic>
#include <chrono>

namespace zephbpc {

using namespace zephcore;

namespace {

// How long countriesTry waits between its first and second load of the country list.
constexpr std::chrono::milliseconds countriesRetryDelay{200};
// Kept apart from the list's delay: this wait belongs to countryLookup, which asks for a single
// country.
constexpr std::chrono::milliseconds countryRetryDelay{300};

// Builds a new exception on each call, so the one kept in zephException_ and the one handed to a
// response are separate objects, even for the same failed check.
ZephExceptionPtr notValidated() {
    return std::make_shared<ZephException>(7208, zephExceptionDomain);
}

// A text identifier passes when it is present and not empty; a number when it is not 0.
std::optional<std::string> text(const std::optional<std::string>& identifier) {
    // The presence test has to come first, since calling empty() through a disengaged optional is
    // undefined.
    if (!identifier || identifier->empty())
        return std::nullopt;
    // Returns a copy, so a query waiting on the queue keeps the value it was checked with even if
    // the caller changes the record afterwards.
    return identifier;
}
// The idOf overloads reduce a record to the one identifier a query needs. A null record and a
// record with an unusable identifier give the same nullopt, so callers need a single test for
// both.
std::optional<std::string> idOf(const std::shared_ptr<ZephCountry>& country) {
    return country ? text(country->country) : std::nullopt;
}
std::optional<std::string> idOf(const std::shared_ptr<ZephProtocol>& protocol) {
    return protocol ? text(protocol->protocol) : std::nullopt;
}
std::optional<std::string> idOf(const std::shared_ptr<ZephGroups>& group) {
    return group ? text(group->groupId) : std::nullopt;
}
std::optional<std::string> idOf(const std::shared_ptr<ZephPackages>& package) {
    return package ? text(package->packageId) : std::nullopt;
}
// Only 0 counts as missing here: a cityId of 7 gives 7, a cityId of 0 gives nullopt, and a
// negative number passes through to the repository.
std::optional<std::int64_t> idOf(const std::shared_ptr<ZephCity>& city) {
    return city && city->cityId != 0 ? std::optional(city->cityId) : std::nullopt;
}
std::optional<std::int64_t> idOf(const std::shared_ptr<ZephChannel>& channel) {
    return channel && channel->channelId != 0 ? std::optional(channel->channelId) : std::nullopt;
}

// The repository that answers a service's queries. Repositories hold no state: the one the
// container builds is the one the service holds.
template <class Service> struct QueriedBy;
// Ties a service type to its repository protocol and to its own name as text, which ask puts in
// the error for an unresolved service. The primary template has no definition, so calling ask with
// a service that is not listed below fails to compile instead of failing at run time.
#define VELMORA_QUERIED_BY(Service, RepositoryProtocol)                                            \
    template <> struct QueriedBy<Service> {                                                      \
        using Repository = RepositoryProtocol;                                                   \
        static constexpr const char* serviceName = #Service;                                     \
    };
// A new service needs a line here before query or ask can be used with it.
VELMORA_QUERIED_BY(CountryService, CountryRepositoryProtocol)
VELMORA_QUERIED_BY(CityService, CityRepositoryProtocol)
VELMORA_QUERIED_BY(ChannelsService, ChannelRepositoryProtocol)
VELMORA_QUERIED_BY(GroupService, GroupRepositoryProtocol)
VELMORA_QUERIED_BY(PackageService, PackagesRepositoryProtocol)
VELMORA_QUERIED_BY(ProtocolsService, ProtocolsRepositoryProtocol)
#undef VELMORA_QUERIED_BY

// The repository's answer through the service's result adapter.
template <class Service, class R, class Response>
void adapt(R result, const BaseExceptionPtr& error, const Response& response) {
    // CountryService names its two adapters differently, so the choice is made on R at compile
    // time. With if constexpr the branches not taken are not instantiated, which matters because a
    // service need not have the functions that another branch names.
    if constexpr (std::is_same_v<Service, CountryService>) {
        // A single country goes to forwardCountry; any other R is handed on as a list.
        if constexpr (std::is_same_v<R, std::shared_ptr<ZephCountry>>)
            CountryService::forwardCountry(std::move(result), error, response);
        else
            CountryService::forwardCountries(std::move(result), error, response);
    } else {
        // The other services share one adapter name, so the type of the result picks the matching
        // overload or instantiation.
        Service::forwardResult(std::move(result), error, response);
    }
}

// The response wrapped so that it runs on the main executor, once: a second call is dropped.
template <class R>
std::function<void(R, ZephExceptionPtr)>
answerOnMain(const std::shared_ptr<platform::Executor>& main,
             std::function<void(R, ZephExceptionPtr)> response) {
    // The flag lives on the heap because std::function copies its target: every copy of the
    // returned function has to see the same flag, or each copy could answer once.
    auto answered = std::make_shared<std::atomic_bool>(false);
    return [main, response = std::move(response), answered](R result, ZephExceptionPtr error) {
        // exchange sets the flag and reads its old value in one step, so of two calls racing on
        // different threads exactly one sees false and goes on. With a separate load and store
        // both could pass.
        if (answered->exchange(true))
            return;
        // The result and error move into the task, because the calling frame may be gone by the
        // time the main executor runs it.
        main->post([response, result = std::move(result), error = std::move(error)] {
            // An empty response is accepted: the query still runs and its answer is dropped here.
            if (response)
                response(result, error);
        });
    };
}

// Asks the repository of the service resolved from the container, through its adapter. An
// unresolved service, or a repository that gives no answer, answers an error.
template <class Service, class R, class Call>
void ask(const std::function<void(R, ZephExceptionPtr)>& answer, const Call& call) {
    using Repository = typename QueriedBy<Service>::Repository;
    // The service object is only tested for presence; the query itself goes to the repository.
    // Without a service the repository is not resolved either, and both cases end in the same 7301
    // error carrying the service's name.
    auto service = DIManager::shared().resolve<Service>();
    auto repository = service ? DIManager::shared().resolve<Repository>() : nullptr;
    if (!repository)
        return answer(R{}, DIManager::unresolvedError(7301, QueriedBy<Service>::serviceName));
    // This local is captured by reference below, as is answer, so the repository must call back
    // before its method returns. A later callback would write to a dead stack frame, and the check
    // after the call would already have reported an error.
    bool answered = false;
    // Repositories report a BaseExceptionPtr while answers take a ZephExceptionPtr; adapt bridges
    // the two. A second callback would reach answer again, which answerOnMain drops but a plain
    // lambda, such as the one in loadCountries, would take as a newer value.
    call(*repository, [&](R result, BaseExceptionPtr error) {
        answered = true;
        adapt<Service>(std::move(result), error, answer);
    });
    if (!answered)
        answer(R{}, std::make_shared<ZephException>(7301, zephExceptionDomain));
}

using CountryList = std::optional<std::vector<std::shared_ptr<ZephCountry>>>;
using CountryPtr = std::shared_ptr<ZephCountry>;

// Turns the callback style of ask into a return value. This works because ask delivers its answer
// before it returns. For an unresolved service or a silent repository the result is nullopt and
// failure holds the 7301 error.
CountryList loadCountries(ZephExceptionPtr& failure) {
    CountryList loaded;
    ask<CountryService, CountryList>(
        [&](CountryList countries, ZephExceptionPtr error) {
            loaded = std::move(countries);
            failure = std::move(error);
        },
        [](CountryRepositoryProtocol& repository, const auto& done) {
            repository.getCountries(done);
        });
    return loaded;
}

} // namespace

// Stores the outcome of the latest identifier check in zephException_: a failed check leaves a
// 7208 exception there and a passed one clears whatever an earlier check left. It returns its
// argument so that it can sit directly in a call to query. The lock is needed because checks run
// on the threads of the callers.
bool ZephBPCManager::recordCheck(bool passed) {
    std::lock_guard lock(mutex_);
    zephException_ = passed ? nullptr : notValidated();
    return passed;
}

// The common path of the queries that use no cache. A failed check answers 7208 without touching
// the queue, and call is then never run; that is why the lambdas passed in may dereference their
// captured optionals without testing them. The posted task holds answer and call but not the
// manager, so it does not extend the manager's life.
template <class Service, class Response, class Call>
void ZephBPCManager::query(bool checked, Response response, Call call) {
    auto answer = answerOnMain(mainExecutor_, std::move(response));
    // The empty braces become R's default: nullopt for a list, a null pointer for a single object.
    if (!checked)
        return answer({}, notValidated());
    queue_->post([answer, call = std::move(call)] { ask<Service>(answer, call); });
}

// Countries: the list is cached, and an empty database is asked twice.

void ZephBPCManager::getCountries(ListResponse<ZephCountry> response) {
    auto answer = answerOnMain(mainExecutor_, std::move(response));
    // The task holds a shared_ptr to the manager because it uses countryList_ later.
    // shared_from_this throws if no shared_ptr owns the manager. In these queries countryList_ is
    // read and written only from tasks on queue_, without taking mutex_, so new code that uses it
    // should run there as well.
    queue_->post([self = shared_from_this(), answer] {
        // A list that was never loaded, one lost to a failed reload and one that is present but
        // empty are treated alike: the caller waits for a fresh load.
        if (!self->countryList_ || self->countryList_->empty())
            return self->countriesTry(false, answer);
        // The caller gets the list as cached, and the reload comes after. A country added to the
        // database since the last load is therefore missing from this answer and appears in the
        // next one. The list is passed by value, so replacing the cache below does not change what
        // the response receives.
        answer(self->countryList_, nullptr);
        // The cache follows the database: the reload's list, or nothing after a failed one.
        ZephExceptionPtr ignored;
        self->countryList_ = loadCountries(ignored);
    });
}

// Loads the list for a caller that found no usable cache. Here secondTry means that this is
// already the last attempt. It must run on the queue, since it queries the repository and writes
// countryList_.
void ZephBPCManager::countriesTry(bool secondTry, ListResponse<ZephCountry> answer) {
    ZephExceptionPtr failure;
    CountryList loaded = loadCountries(failure);
    // Only an absent list leads to another try; a present list with no entries is stored and
    // answered at once. The failure of the first try is discarded, so the caller sees only the
    // second outcome. For example, nullopt now and 40 countries about 200 ms later gives one
    // answer with 40 countries and no trace of the first miss.
    if (!loaded && !secondTry) {
        // The delay is spent on the main executor's timer instead of sleeping in the task, so the
        // queue is free for other queries meanwhile. The timer then posts back to the queue,
        // because the load must not run on the main executor. Holding self keeps the manager alive
        // through the wait.
        mainExecutor_->postAfter(countriesRetryDelay, [self = shared_from_this(), answer] {
            self->queue_->post([self, answer] { self->countriesTry(true, answer); });
        });
        return;
    }
    // The cache is filled before the answer because the next line moves loaded away. After a
    // failed second try this stores nullopt, so the next getCountries starts again with two tries.
    countryList_ = loaded;
    answer(std::move(loaded), std::move(failure));
}

void ZephBPCManager::getCountry(const CountryPtr& country, ObjectResponse<ZephCountry> response) {
    auto answer = answerOnMain(mainExecutor_, std::move(response));
    const auto slug = idOf(country);
    // A rejected identifier ends here, and its answer still goes through the main executor like
    // any other.
    if (!recordCheck(slug.has_value()))
        return answer(nullptr, notValidated());
    queue_->post(
        [self = shared_from_this(), slug = *slug, answer] { self->findCountry(slug, answer); });
}

// Unlike the other queries, done is not wrapped by answerOnMain: it runs on the queue, also after
// a retry. It must not be empty, since it is called without a test.
void ZephBPCManager::lookupCountryBySlug(const CountryPtr& country,
                                         std::function<void(CountryPtr)> done) {
    const auto slug = idOf(country);
    recordCheck(slug.has_value());
    // A missing slug is posted too, so done is called from the queue in that case as well and not
    // from inside this call.
    queue_->post([self = shared_from_this(), slug, done = std::move(done)] {
        if (!slug)
            return done(nullptr);
        // The error is dropped, so a null country can mean not found, a failed query or a rejected
        // slug. For the last, recordCheck has left its exception in zephException_.
        self->findCountry(*slug, [done](CountryPtr found, ZephExceptionPtr) { done(found); });
    });
}

// Looks in the cached list first and asks the repository only on a miss. Must run on the queue
// because it reads countryList_. A country found by the repository is not added to the cache.
void ZephBPCManager::findCountry(const std::string& slug, ObjectResponse<ZephCountry> answer) {
    // With nothing cached, the lookup is allowed one retry after 300 ms, since the database may
    // not have been filled yet. With a cached list that merely lacks the slug, the repository is
    // asked once.
    if (!countryList_ || countryList_->empty())
        return countryLookup(slug, true, std::move(answer));
    // The comparison is exact, so a slug that differs only in letter case is a miss. On a hit the
    // caller shares the cached object itself, not a copy of it.
    for (const auto& cached : *countryList_)
        if (cached && cached->country == slug)
            return answer(cached, nullptr);
    countryLookup(slug, false, std::move(answer));
}

// Here secondTry means that one more try is still allowed, the reverse of its sense in
// countriesTry. Passing true gives at most two repository calls, as the retry passes false;
// passing false gives one.
void ZephBPCManager::countryLookup(const std::string& slug, bool secondTry,
                                   ObjectResponse<ZephCountry> answer) {
    CountryPtr found;
    ZephExceptionPtr failure;
    ask<CountryService, CountryPtr>(
        [&](CountryPtr country, ZephExceptionPtr error) {
            found = std::move(country);
            failure = std::move(error);
        },
        [&](CountryRepositoryProtocol& repository, const auto& done) {
            repository.getCountry(slug, done);
        });
    // Any null country counts as a miss, with or without an error, and the failure of this first
    // try is not kept.
    if (!found && secondTry) {
        // slug is a reference to a string owned by the running task, so the capture by value makes
        // the copy that the delayed task needs. As in countriesTry, the timer only hands the work
        // back to the queue.
        mainExecutor_->postAfter(countryRetryDelay, [self = shared_from_this(), slug, answer] {
            self->queue_->post([self, slug, answer] { self->countryLookup(slug, false, answer); });
        });
        return;
    }
    answer(std::move(found), std::move(failure));
}

void ZephBPCManager::getPhysicalCountries(ListResponse<ZephCountry> response) {
    // Passing true skips recordCheck as well, so zephException_ keeps the result of the last
    // checked query. These filtered lists come from the repository each time and neither read nor
    // fill countryList_.
    query<CountryService>(true, std::move(response), [](auto& repository, const auto& done) {
        repository.getPhysicalCountries(done);
    });
}

void ZephBPCManager::getVirtualCountries(ListResponse<ZephCountry> response) {
    query<CountryService>(true, std::move(response), [](auto& repository, const auto& done) {
        repository.getVirtualCountries(done);
    });
}

void ZephBPCManager::getCountriesByProtocol(const std::shared_ptr<ZephProtocol>& protocol,
                                            ListResponse<ZephCountry> response) {
    const auto name = idOf(protocol);
    // recordCheck runs while the arguments are evaluated, so zephException_ is already updated on
    // the caller's thread when query starts.
    query<CountryService>(recordCheck(name.has_value()), std::move(response),
                          [name](auto& repository, const auto& done) {
                              repository.getCountriesByProtocol(*name, done);
                          });
}

void ZephBPCManager::getCountriesByGroup(const std::shared_ptr<ZephGroups>& group,
                                         ListResponse<ZephCountry> response) {
    const auto id = idOf(group);
    query<CountryService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getCountriesByGroup(*id, done); });
}

void ZephBPCManager::getCountriesByPackage(const std::shared_ptr<ZephPackages>& package,
                                           ListResponse<ZephCountry> response) {
    const auto id = idOf(package);
    query<CountryService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getCountriesByPackage(*id, done); });
}

void ZephBPCManager::getCountriesByPackageAndProtocol(const std::shared_ptr<ZephPackages>& package,
                                                      const std::shared_ptr<ZephProtocol>& protocol,
                                                      ListResponse<ZephCountry> response) {
    const auto id = idOf(package);
    const auto name = idOf(protocol);
    // Both identifiers must be present. A package with id "p1" and a null protocol gives false, so
    // the response gets 7208 and the repository is not asked; the error does not tell which of the
    // two was missing.
    query<CountryService>(recordCheck(id && name), std::move(response),
                          [id, name](auto& repository, const auto& done) {
                              repository.getCountriesByPackageAndProtocol(*id, *name, done);
                          });
}

void ZephBPCManager::getCountriesByPackageAndGroup(const std::shared_ptr<ZephPackages>& package,
                                                   const std::shared_ptr<ZephGroups>& group,
                                                   ListResponse<ZephCountry> response) {
    const auto packageId = idOf(package);
    const auto groupId = idOf(group);
    query<CountryService>(recordCheck(packageId && groupId), std::move(response),
                          [packageId, groupId](auto& repository, const auto& done) {
                              // Both arguments are strings, so swapping them would still compile.
                              // The package goes first here, while the matching city query puts
                              // the group first.
                              repository.getCountriesByPackageAndGroup(*packageId, *groupId, done);
                          });
}

// Cities.

void ZephBPCManager::getCities(ListResponse<ZephCity> response) {
    query<CityService>(true, std::move(response),
                       [](auto& repository, const auto& done) { repository.getCities(done); });
}

void ZephBPCManager::getCity(const std::shared_ptr<ZephCity>& city,
                             ObjectResponse<ZephCity> response) {
    const auto id = idOf(city);
    // The number was tested against 0 by idOf, so 0 never reaches the repository as an id.
    query<CityService>(recordCheck(id.has_value()), std::move(response),
                       [id](auto& repository, const auto& done) { repository.getCity(*id, done); });
}

void ZephBPCManager::getCitiesByProtocol(const std::shared_ptr<ZephProtocol>& protocol,
                                         ListResponse<ZephCity> response) {
    const auto name = idOf(protocol);
    query<CityService>(recordCheck(name.has_value()), std::move(response),
                       [name](auto& repository, const auto& done) {
                           repository.getCitiesByProtocol(*name, done);
                       });
}

void ZephBPCManager::getCitiesByCountry(const CountryPtr& country,
                                        ListResponse<ZephCity> response) {
    const auto slug = idOf(country);
    query<CityService>(
        recordCheck(slug.has_value()), std::move(response),
        [slug](auto& repository, const auto& done) { repository.getCitiesByCountry(*slug, done); });
}

void ZephBPCManager::getCitiesByGroup(const std::shared_ptr<ZephGroups>& group,
                                      ListResponse<ZephCity> response) {
    const auto id = idOf(group);
    query<CityService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getCitiesByGroup(*id, done); });
}

void ZephBPCManager::getCitiesByPackage(const std::shared_ptr<ZephPackages>& package,
                                        ListResponse<ZephCity> response) {
    const auto id = idOf(package);
    query<CityService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getCitiesByPackage(*id, done); });
}

void ZephBPCManager::getCitiesByPackageAndProtocol(const std::shared_ptr<ZephProtocol>& protocol,
                                                   const std::shared_ptr<ZephPackages>& package,
                                                   ListResponse<ZephCity> response) {
    const auto name = idOf(protocol);
    const auto id = idOf(package);
    query<CityService>(recordCheck(name && id), std::move(response),
                       [name, id](auto& repository, const auto& done) {
                           // The protocol's name comes before the package's id, the reverse of
                           // getCountriesByPackageAndProtocol. This method's own parameters follow
                           // the same reversed order.
                           repository.getCitiesByPackageAndProtocol(*name, *id, done);
                       });
}

void ZephBPCManager::getCitiesByPackageAndGroup(const std::shared_ptr<ZephGroups>& group,
                                                const std::shared_ptr<ZephPackages>& package,
                                                ListResponse<ZephCity> response) {
    const auto groupId = idOf(group);
    const auto packageId = idOf(package);
    query<CityService>(recordCheck(groupId && packageId), std::move(response),
                       [groupId, packageId](auto& repository, const auto& done) {
                           // Group first, then package, unlike the country and channel queries for
                           // the same pair.
                           repository.getCitiesByPackageAndGroup(*groupId, *packageId, done);
                       });
}

// Channels.

void ZephBPCManager::getChannels(ListResponse<ZephChannel> response) {
    query<ChannelsService>(true, std::move(response), [](auto& repository, const auto& done) {
        repository.getChannels(done);
    });
}

void ZephBPCManager::getChannel(const std::shared_ptr<ZephChannel>& channel,
                                ObjectResponse<ZephChannel> response) {
    const auto id = idOf(channel);
    // A null channel and a channelId of 0 are rejected alike, before anything is queued.
    query<ChannelsService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getChannel(*id, done); });
}

void ZephBPCManager::getChannelsByProtocol(const std::shared_ptr<ZephProtocol>& protocol,
                                           ListResponse<ZephChannel> response) {
    const auto name = idOf(protocol);
    query<ChannelsService>(recordCheck(name.has_value()), std::move(response),
                           [name](auto& repository, const auto& done) {
                               repository.getChannelsByProtocol(*name, done);
                           });
}

void ZephBPCManager::getChannelsByPackage(const std::shared_ptr<ZephPackages>& package,
                                          ListResponse<ZephChannel> response) {
    const auto id = idOf(package);
    query<ChannelsService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getChannelsByPackage(*id, done); });
}

void ZephBPCManager::getChannelsByPackageAndGroup(const std::shared_ptr<ZephPackages>& package,
                                                  const std::shared_ptr<ZephGroups>& group,
                                                  ListResponse<ZephChannel> response) {
    const auto packageId = idOf(package);
    const auto groupId = idOf(group);
    query<ChannelsService>(recordCheck(groupId && packageId), std::move(response),
                           [packageId, groupId](auto& repository, const auto& done) {
                               // The package leads again here, whatever the order of the operands
                               // in the check above.
                               repository.getChannelsByPackageAndGroup(*packageId, *groupId, done);
                           });
}

void ZephBPCManager::getChannelsByGroup(const std::shared_ptr<ZephGroups>& group,
                                        ListResponse<ZephChannel> response) {
    const auto id = idOf(group);
    query<ChannelsService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getChannelsByGroup(*id, done); });
}

void ZephBPCManager::getChannelsByPackageAndProtocols(const std::shared_ptr<ZephPackages>& package,
                                                      const std::shared_ptr<ZephProtocol>& protocol,
                                                      ListResponse<ZephChannel> response) {
    const auto id = idOf(package);
    const auto name = idOf(protocol);
    query<ChannelsService>(recordCheck(id && name), std::move(response),
                           [id, name](auto& repository, const auto& done) {
                               repository.getChannelsByPackageAndProtocols(*id, *name, done);
                           });
}

// Groups and packages.

void ZephBPCManager::getGroups(ListResponse<ZephGroups> response) {
    query<GroupService>(true, std::move(response),
                        [](auto& repository, const auto& done) { repository.getGroups(done); });
}

void ZephBPCManager::getGroup(const std::shared_ptr<ZephGroups>& group,
                              ObjectResponse<ZephGroups> response) {
    const auto id = idOf(group);
    query<GroupService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getGroup(*id, done); });
}

void ZephBPCManager::getPackages(ListResponse<ZephPackages> response) {
    query<PackageService>(true, std::move(response),
                          [](auto& repository, const auto& done) { repository.getPackages(done); });
}

void ZephBPCManager::getPackage(const std::shared_ptr<ZephPackages>& package,
                                ObjectResponse<ZephPackages> response) {
    const auto id = idOf(package);
    query<PackageService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getPackage(*id, done); });
}

void ZephBPCManager::getPackageByGroup(const std::shared_ptr<ZephGroups>& group,
                                       ListResponse<ZephPackages> response) {
    const auto id = idOf(group);
    // Answers a list, although the method's name speaks of one package: the repository is asked
    // for the packages of the group.
    query<PackageService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getPackagesByGroup(*id, done); });
}

// Protocols.

void ZephBPCManager::getProtocols(ListResponse<ZephProtocol> response) {
    query<ProtocolsService>(true, std::move(response), [](auto& repository, const auto& done) {
        repository.getProtocols(done);
    });
}

void ZephBPCManager::getProtocol(const std::shared_ptr<ZephProtocol>& protocol,
                                 ObjectResponse<ZephProtocol> response) {
    const auto name = idOf(protocol);
    // Protocols are looked up by the text in their protocol field, not by a number, so any
    // non-empty text is passed on and the repository decides whether it exists.
    query<ProtocolsService>(
        recordCheck(name.has_value()), std::move(response),
        [name](auto& repository, const auto& done) { repository.getProtocol(*name, done); });
}

void ZephBPCManager::getProtocolsByPackage(const std::shared_ptr<ZephPackages>& package,
                                           ListResponse<ZephProtocol> response) {
    const auto id = idOf(package);
    query<ProtocolsService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getProtocolsByPackage(*id, done); });
}

void ZephBPCManager::getProtocolsByGroup(const std::shared_ptr<ZephGroups>& group,
                                         ListResponse<ZephProtocol> response) {
    const auto id = idOf(group);
    query<ProtocolsService>(
        recordCheck(id.has_value()), std::move(response),
        [id](auto& repository, const auto& done) { repository.getProtocolsByGroup(*id, done); });
}

void ZephBPCManager::getProtocolsByPackageAndGroup(const std::shared_ptr<ZephPackages>& package,
                                                   const std::shared_ptr<ZephGroups>& group,
                                                   ListResponse<ZephProtocol> response) {
    // Only the group is checked; an empty package id finds no package in the group.
    const auto packageId = package ? package->packageId : std::string();
    const auto groupId = idOf(group);
    // packageId is a plain string and not an optional, so a null package neither fails the check
    // nor needs a dereference in the lambda. A missing group still answers 7208 before the queue.
    query<ProtocolsService>(recordCheck(groupId.has_value()), std::move(response),
                            [packageId, groupId](auto& repository, const auto& done) {
                                repository.getProtocolsByPackageAndGroup(packageId, *groupId, done);
                            });
}

} // namespace zephbpc
