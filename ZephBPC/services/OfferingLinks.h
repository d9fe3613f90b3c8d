#pragma once

#include "ZephBPC/services/MemberLinks.h"

namespace zephbpc {

// The member lists that packages and groups share: protocols, channels, countries, cities and
// purposes.
class OfferingLinks {
public:
    OfferingLinks(ProtocolsRepositoryProtocol& protocols, ChannelRepositoryProtocol& channels,
                  CountryRepositoryProtocol& countries, CityRepositoryProtocol& cities,
                  PurposeRepositoryProtocol& purposes)
        : protocols_(protocols), channels_(channels), countries_(countries), cities_(cities),
          purposes_(purposes) {}

    // Of a new record: every stored member the entry's lists name.
    template <class Record, class Entry> void appendAll(Record& record, const Entry& entry) const {
        MemberLinks::protocols(protocols_).appendAll(record.protocols, entry.protocols);
        MemberLinks::channels(channels_).appendAll(record.channels, entry.channels);
        MemberLinks::countries(countries_).appendAll(record.countries, entry.countries);
        MemberLinks::cities(cities_).appendAll(record.cities, entry.cities);
        MemberLinks::purposes(purposes_).appendAll(record.purposes, entry.purposes);
    }

    // Of a changed record: members marked deleted leave the copy, those marked added and not
    // listed by the stored record join it.
    template <class Record, class Entry>
    void applyAll(Record& copy, const Record& stored, const Entry& entry) const {
        MemberLinks::countries(countries_)
            .applyAll(copy.countries, stored.countries, entry.countries);
        MemberLinks::cities(cities_).applyAll(copy.cities, stored.cities, entry.cities);
        MemberLinks::channels(channels_).applyAll(copy.channels, stored.channels, entry.channels);
        MemberLinks::protocols(protocols_)
            .applyAll(copy.protocols, stored.protocols, entry.protocols);
        MemberLinks::purposes(purposes_).applyAll(copy.purposes, stored.purposes, entry.purposes);
    }

private:
    ProtocolsRepositoryProtocol& protocols_;
    ChannelRepositoryProtocol& channels_;
    CountryRepositoryProtocol& countries_;
    CityRepositoryProtocol& cities_;
    PurposeRepositoryProtocol& purposes_;
};

} // namespace zephbpc
