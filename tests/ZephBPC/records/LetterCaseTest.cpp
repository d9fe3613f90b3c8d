/*
 * Stores a small graph whose country slug and protocol names are not in upper case, then asks the
 * repositories for them in other spellings. The five records handed to the store carry the rest
 * along, so the whole graph is built before the first lookup. Hits, near misses and the stored
 * spelling are checked first, and the delete comes last because it removes the country the other
 * checks rely on.
 */
#include "tests/ZephBPC/records/DatabaseFixture.h"

#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/Purposes.h"
#include "ZephBPC/records/repositories/CountryProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/CountryRepository.h"
#include "ZephBPC/records/repositories/DataCenterRepository.h"
#include "ZephBPC/records/repositories/GroupRepository.h"
#include "ZephBPC/records/repositories/PackageRepository.h"
#include "ZephBPC/records/repositories/ProtocolsRepository.h"
#include "ZephBPC/records/repositories/PurposeRepository.h"

using namespace zephbpc;

namespace {

// Country slugs and protocol names that were stored in lower case (a document may send them
// so) are still found by every lookup, whatever case the caller uses.
class LetterCase : public DatabaseTest {};

TEST_F(LetterCase, LowerCaseSlugsAndProtocolNamesAreFoundInAnyCase) {
    auto udp = std::make_shared<Protocols>();
    udp->protocol = "udp";
    auto tcp = std::make_shared<Protocols>();
    tcp->protocol = "Tcp";
    // Tcp is not in the list given to the store, so it reaches the database only through this
    // switch list.
    udp->protocolSwitch = {tcp};
    auto dns = std::make_shared<Dns>();
    dns->dnsid = 3;
    auto dc = std::make_shared<Datacenters>();
    dc->dataCenterId = 9;
    auto link = std::make_shared<CountryProtocolDns>();
    link->id = "link";
    link->country = "at";
    link->protocols = udp;
    link->dns = dns;
    auto at = std::make_shared<Country>();
    at->country = "at";
    at->dataCenters = {dc};
    at->countryProtocolDns = {link};
    auto vienna = std::make_shared<City>();
    vienna->cityId = 5;
    // The city names its country as text and holds no country record, so getCityRecords("AT") has
    // to match this "at" whatever its case.
    vienna->country = "at";
    auto purpose = std::make_shared<Purposes>();
    purpose->purposeId = 4;
    purpose->countries = {at};
    auto group = std::make_shared<Groups>();
    group->groupId = "g";
    group->countries = {at};
    group->protocols = {udp};
    auto package = std::make_shared<Packages>();
    package->packageId = "p";
    package->countries = {at};
    package->protocols = {udp};
    store(std::vector<platform::objectstore::RecordPtr>{at, vienna, purpose, group, package});

    EXPECT_TRUE(CountryRepository().getCountryRecord("AT"));
    EXPECT_TRUE(CountryRepository().getCountryRecord("aT"));
    // Case is ignored, but the whole slug must still match: "ATX" begins with "at" and is not
    // found.
    EXPECT_FALSE(CountryRepository().getCountryRecord("ATX"));
    // The answer is the stored spelling "at", not the "aT" that was asked for, so callers can use
    // it as an exact key.
    EXPECT_EQ(CountryRepository().storedCountryCode("aT"), "at") << "as stored";
    EXPECT_EQ(CountryRepository().storedCountryCode("ATX"), std::nullopt);
    EXPECT_EQ(CountryRepository().getCityRecords("AT").size(), 1u);
    EXPECT_TRUE(ProtocolsRepository().findProtocol("UDP"));
    EXPECT_TRUE(ProtocolsRepository().findProtocol("tcp"));
    EXPECT_TRUE(ProtocolsRepository().findProtocolWithSwitch("Udp", "TCP"));
    EXPECT_TRUE(CountryProtocolDnsRepository().findCountryProtocolDns("AT", "UDP", 3));
    EXPECT_EQ(CountryProtocolDnsRepository().findCountryProtocolDnsList("At", "uDp").size(), 1u);
    EXPECT_TRUE(DataCenterRepository().findCountryWithDataCenter(9, "AT"));
    EXPECT_TRUE(PurposeRepository().findPurposeWithCountry(4, "AT"));
    EXPECT_TRUE(GroupRepository().findGroupWithCountry("g", "AT"));
    EXPECT_TRUE(GroupRepository().findGroupWithProtocol("g", "UDP"));
    EXPECT_TRUE(PackageRepository().findPackageWithCountry("p", "AT"));
    EXPECT_TRUE(PackageRepository().findPackageWithProtocol("p", "UDP"));
    // Only the package's own protocol list counts; tcp is stored, yet the package reaches it
    // merely through udp's switch list.
    EXPECT_FALSE(PackageRepository().findPackageWithProtocol("p", "TCP"));

    // Found in upper case, deleted as stored.
    EXPECT_TRUE(CountryRepository().deleteCountry(*CountryRepository().getCountryRecord("AT")));
    // "at" is the stored spelling, so a miss here means the record is gone and not that the case
    // differed.
    EXPECT_FALSE(CountryRepository().getCountryRecord("at"));
    udp->protocolSwitch.clear();
}

} // namespace
