/*
 * Fills a container with in-memory repository doubles and loads the inventory they answer from out
 * of a bundled JSON resource. Construction runs in a fixed order: empty models, then the
 * registrations, then the loading, which needs those registrations to convert the document. Both
 * models and the token share one mutex, and the getters hand out shared pointers, so a caller's
 * model stays alive when a setter replaces it.
 */
#include "ZephBPC/api/DIManagerMock.h"
#include "ZephBPC/api/LibraryRegistrations.h"
#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/mocks/ChannelProtocolDnsRepositoryMock.h"
#include "ZephBPC/records/mocks/ChannelRepositoryMock.h"
#include "ZephBPC/records/mocks/CityProtocolDnsRepositoryMock.h"
#include "ZephBPC/records/mocks/CityRepositoryMock.h"
#include "ZephBPC/records/mocks/CountryProtocolDnsRepositoryMock.h"
#include "ZephBPC/records/mocks/CountryRepositoryMock.h"
#include "ZephBPC/records/mocks/DataCenterRepositoryMock.h"
#include "ZephBPC/records/mocks/DefaultAccountRepositoryMock.h"
#include "ZephBPC/records/mocks/DnsRepositoryMock.h"
#include "ZephBPC/records/mocks/GroupRepositoryMock.h"
#include "ZephBPC/records/mocks/MasterCustomAttributeRepositoryMock.h"
#include "ZephBPC/records/mocks/OvpnConfigRepositoryMock.h"
#include "ZephBPC/records/mocks/PackageRepositoryMock.h"
#include "ZephBPC/records/mocks/ProtocolsRepositoryMock.h"
#include "ZephBPC/records/mocks/PurposeProtoocolDnsRepositoryMock.h"
#include "ZephBPC/records/mocks/PurposeRepositoryMock.h"
#include "ZephBPC/records/mocks/ResellerRepositoryMock.h"
#include "ZephBPC/records/mocks/TimestampRepositoryMock.h"

#include "frameworks/ZephCore/AccessTokenModel.h"
#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "platform/bundle/Bundle.h"
#include "platform/json/Json.h"
#include "platform/log/Log.h"

#include <fstream>
#include <sstream>

namespace zephbpc {

namespace {

// `registerLibraryDependencies` reads these aliases by name, so a missing one stops the build. The
// inventory, API-URL and inventory-update repositories are fixed in that template and have no
// alias here.
struct RepositoryDoubles {
    using Country = CountryRepositoryMock;
    using City = CityRepositoryMock;
    using Purpose = PurposeRepositoryMock;
    using Channel = ChannelRepositoryMock;
    using Group = GroupRepositoryMock;
    using Package = PackageRepositoryMock;
    using Protocols = ProtocolsRepositoryMock;
    using Timestamp = TimestampRepositoryMock;
    using DataCenter = DataCenterRepositoryMock;
    using Dns = DnsRepositoryMock;
    using CityProtocolDns = CityProtocolDnsRepositoryMock;
    using ChannelProtocolDns = ChannelProtocolDnsRepositoryMock;
    using CountryProtocolDns = CountryProtocolDnsRepositoryMock;
    using PurposeProtocolDns = PurposeProtoocolDnsRepositoryMock;
    using DefaultAccount = DefaultAccountRepositoryMock;
    using OvpnConfig = OvpnConfigRepositoryMock;
    using Reseller = ResellerRepositoryMock;
    using MasterCustomAttribute = MasterCustomAttributeRepositoryMock;
};

using Envelope = BPCApiEnvelope<InventoryModel>;

// Summarises a document for the log without printing its content. An absent list counts as 0: two
// countries and no city list give "2 countries, 0 cities".
std::string countsOf(const std::shared_ptr<InventoryModel>& document) {
    if (!document)
        return "no document";
    const auto size = [](const auto& list) { return std::to_string(list ? list->size() : 0); };
    return size(document->countries) + " countries, " + size(document->cities) + " cities";
}

} // namespace

// Both models start empty rather than null, so an early return from `loadMockData` still leaves
// something to read.
DIManagerMock::DIManagerMock()
    : mockDataList_(std::make_shared<zephcore::ZephLocalDataModel>()),
      mockParsedDataList_(std::make_shared<InventoryModel>()) {}

std::unique_ptr<DIManagerMock> DIManagerMock::create() {
    // Uses `new` because `std::make_unique` cannot reach the private constructor.
    std::unique_ptr<DIManagerMock> manager(new DIManagerMock);
    manager->registerDependencies();
    manager->loadMockData();
    return manager;
}

DIManagerMock& DIManagerMock::shared() {
    // Built once under the initialisation guard of a local static, and never destroyed: the
    // doubles may read it from any thread until the process ends.
    static DIManagerMock* const instance = create().release();
    return *instance;
}

std::shared_ptr<zephcore::ZephLocalDataModel> DIManagerMock::mockDataList() const {
    std::lock_guard lock(mutex_);
    return mockDataList_;
}

void DIManagerMock::setMockDataList(std::shared_ptr<zephcore::ZephLocalDataModel> model) {
    std::lock_guard lock(mutex_);
    // Null becomes an empty model, which keeps `mockDataList_` from ever being null.
    mockDataList_ = model ? std::move(model) : std::make_shared<zephcore::ZephLocalDataModel>();
}

std::shared_ptr<InventoryModel> DIManagerMock::mockParsedDataList() const {
    std::lock_guard lock(mutex_);
    return mockParsedDataList_;
}

std::shared_ptr<zephcore::AccessTokenModel> DIManagerMock::auth() const {
    std::lock_guard lock(mutex_);
    return auth_;
}

void DIManagerMock::setAuth(std::shared_ptr<zephcore::AccessTokenModel> token) {
    std::lock_guard lock(mutex_);
    auth_ = std::move(token);
}

void DIManagerMock::registerDependencies() {
    registrations::registerLibraryDependencies<RepositoryDoubles>(dependencyContainer_);
}

// Works on local values and assigns the members only at the end, so each early return leaves both
// inventories as they were.
void DIManagerMock::loadMockData() {
    auto file = platform::Bundle::main()->pathForResource("mockData", "json");
    if (!file) {
        platform::printLine("local File Not Found");
        return;
    }
    std::ifstream in(*file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Catches a file that could not be opened. An empty file passes, since the failed copy marks
    // `bytes` and not `in`, and reaches the parser as an empty string.
    if (!in) {
        platform::printLine("NSData Conversion failed");
        return;
    }
    std::shared_ptr<Envelope> envelope;
    // Covers both steps, the JSON parsing and the decoding into the envelope.
    try {
        envelope = Envelope::fromJson(platform::json::parse(bytes.str(), maxDocumentJsonDepth));
    } catch (const std::exception& error) {
        platform::printLine(error.what());
        platform::printLine("parsing failed");
        return;
    }
    // May be null, when there is no envelope or it has no body; the log line then reads "no
    // document".
    const std::shared_ptr<InventoryModel> body = envelope ? envelope->body : nullptr;
    platform::printLine("Mock inventory: " + countsOf(body));

    // Registered only once the document has decoded, so after an earlier return the class key does
    // not resolve.
    registrations::registerInventoryServiceClass(dependencyContainer_);
    auto parsed = body ? body : std::make_shared<InventoryModel>();
    // The resolved service serves only as a test that its network and repository can be built; the
    // conversion itself is a static call. If the service cannot be built, the doubles get an empty
    // model even though the parsed document is kept.
    auto converted = dependencyContainer_.resolve<InventoryService>()
                         ? InventoryService::makeLocalDataModel(body)
                         : std::make_shared<zephcore::ZephLocalDataModel>();
    // Taken only after the conversion, so readers are not held up by it, and both members change
    // under the same lock.
    std::lock_guard lock(mutex_);
    mockParsedDataList_ = std::move(parsed);
    mockDataList_ = std::move(converted);
}

} // namespace zephbpc
