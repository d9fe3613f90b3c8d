/*
 * Supplies the matching rules with which MemberLinkChanges edits the lists an owner links. Each
 * factory returns three functions: one reads the key from a document entry, one fetches the stored
 * record from the repository, and one compares a listed record with a key. The fetching function
 * keeps only a reference, so a result must not outlive the repository it was made from.
 */
#include "ZephBPC/services/MemberLinks.h"

#include "ZephBPC/records/BPCHelperMethods.h"
#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/Purposes.h"
#include "ZephBPC/records/repositories/ChannelRepositoryProtocol.h"
#include "ZephBPC/records/repositories/CityRepositoryProtocol.h"
#include "ZephBPC/records/repositories/CountryRepositoryProtocol.h"
#include "ZephBPC/records/repositories/DatacentersRepositoryProtocol.h"
#include "ZephBPC/records/repositories/PackagesRepositoryProtocol.h"
#include "ZephBPC/records/repositories/ProtocolsRepositoryProtocol.h"
#include "ZephBPC/records/repositories/PurposeRepositoryProtocol.h"

namespace zephbpc {

namespace {

// Both sides are uppercased, so a stored "udp" matches the key "UDP". A stored value that is
// absent counts as empty and matches the key of an entry without a name.
bool equalIgnoringCase(const std::optional<std::string>& stored, const std::string& key) {
    return BPCHelperMethods::uppercased(stored.value_or("")) == BPCHelperMethods::uppercased(key);
}

} // namespace

MemberLinkChanges<Protocols, ProtocolsModel, std::string>
MemberLinks::protocols(ProtocolsRepositoryProtocol& repository) {
    // The initialisers are positional: keyOf, find, hasKey. The fourth member, addsListedAgain, is
    // left out and keeps its default of false, so a record the owner already lists is not appended
    // again by applyAll.
    return {[](const ProtocolsModel& entry) { return entry.protocolName.value_or(""); },
            [&repository](const std::string& name) { return repository.findProtocol(name); },
            [](const Protocols& protocol, const std::string& name) {
                // This comparison only decides whether the owner lists the protocol; the record to
                // append comes from findProtocol. Both have to agree on letter case, or a listed
                // protocol could be taken for a new one.
                return equalIgnoringCase(protocol.protocol, name);
            }};
}

MemberLinkChanges<Channels, ChannelsModel, std::int64_t>
MemberLinks::channels(ChannelRepositoryProtocol& repository) {
    return {[](const ChannelsModel& entry) { return entry.channelId.value_or(0); },
            [&repository](std::int64_t id) { return repository.findChannel(id); },
            [](const Channels& channel, std::int64_t id) { return channel.channelId == id; }};
}

MemberLinkChanges<Country, CountryModel, std::string>
MemberLinks::countries(CountryRepositoryProtocol& repository) {
    return {[](const CountryModel& entry) { return entry.country.value_or(""); },
            [&repository](const std::string& code) { return repository.getCountryRecord(code); },
            [](const Country& country, const std::string& code) {
                return equalIgnoringCase(country.country, code);
            }};
}

MemberLinkChanges<City, CityModel, std::int64_t>
MemberLinks::cities(CityRepositoryProtocol& repository) {
    // Worked example for applyAll: the stored list holds cities 4 and 7. An entry deleting 7
    // removes it from the copy, one adding 4 changes nothing, and one adding 9 appends city 9 if
    // the repository has it.
    return {[](const CityModel& entry) { return entry.cityId.value_or(0); },
            [&repository](std::int64_t id) { return repository.getCityRecord(id); },
            [](const City& city, std::int64_t id) { return city.cityId == id; }};
}

MemberLinkChanges<Purposes, PurposesModel, std::int64_t>
MemberLinks::purposes(PurposeRepositoryProtocol& repository) {
    return {[](const PurposesModel& entry) { return entry.purposeId.value_or(0); },
            [&repository](std::int64_t id) { return repository.findPurpose(id); },
            [](const Purposes& purpose, std::int64_t id) { return purpose.purposeId == id; }};
}

MemberLinkChanges<Packages, PackagesModel, std::string>
MemberLinks::packages(PackagesRepositoryProtocol& repository) {
    // Package ids are compared as they are, so "Gold" and "gold" are different members here,
    // unlike protocol names and country codes.
    return {[](const PackagesModel& entry) { return entry.packageId.value_or(""); },
            [&repository](const std::string& id) { return repository.findPackage(id); },
            [](const Packages& package, const std::string& id) { return package.packageId == id; }};
}

MemberLinkChanges<Datacenters, DatacentersModel, std::int64_t>
MemberLinks::dataCenters(DatacentersRepositoryProtocol& repository) {
    return {[](const DatacentersModel& entry) { return entry.dataCenterId.value_or(0); },
            [&repository](std::int64_t id) { return repository.findDataCenter(id); },
            [](const Datacenters& dataCenter, std::int64_t id) {
                return dataCenter.dataCenterId == id;
            }};
}

} // namespace zephbpc
