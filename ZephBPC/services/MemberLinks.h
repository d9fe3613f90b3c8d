#pragma once

#include "ZephBPC/network/ChannelsModel.h"
#include "ZephBPC/network/CityModel.h"
#include "ZephBPC/network/CountryModel.h"
#include "ZephBPC/network/DatacentersModel.h"
#include "ZephBPC/network/PackagesModel.h"
#include "ZephBPC/network/ProtocolsModel.h"
#include "ZephBPC/network/PurposesModel.h"
#include "ZephBPC/services/MemberLinkChanges.h"

#include <cstdint>
#include <string>

namespace zephbpc {

struct Channels;
struct City;
struct Country;
struct Datacenters;
struct Packages;
struct Protocols;
struct Purposes;
class ChannelRepositoryProtocol;
class CityRepositoryProtocol;
class CountryRepositoryProtocol;
class DatacentersRepositoryProtocol;
class PackagesRepositoryProtocol;
class ProtocolsRepositoryProtocol;
class PurposeRepositoryProtocol;

// The member lists that owners link, each keyed as the document names its entries: protocols
// by name and countries by code (both in any letter case), packages by id (exactly), the rest
// by integer id (absent: 0, absent texts: empty).
class MemberLinks {
public:
    static MemberLinkChanges<Protocols, ProtocolsModel, std::string>
    protocols(ProtocolsRepositoryProtocol& repository);
    static MemberLinkChanges<Channels, ChannelsModel, std::int64_t>
    channels(ChannelRepositoryProtocol& repository);
    static MemberLinkChanges<Country, CountryModel, std::string>
    countries(CountryRepositoryProtocol& repository);
    static MemberLinkChanges<City, CityModel, std::int64_t>
    cities(CityRepositoryProtocol& repository);
    static MemberLinkChanges<Purposes, PurposesModel, std::int64_t>
    purposes(PurposeRepositoryProtocol& repository);
    static MemberLinkChanges<Packages, PackagesModel, std::string>
    packages(PackagesRepositoryProtocol& repository);
    static MemberLinkChanges<Datacenters, DatacentersModel, std::int64_t>
    dataCenters(DatacentersRepositoryProtocol& repository);
};

} // namespace zephbpc
