/*
 * Builds the core model entity kind by entity kind. Each step turns one document list into core
 * objects, appends them to the model and, for kinds that other entities refer to, enters the same
 * pointers into an index. Later steps resolve the document's keys through those indexes, so a step
 * has to run after the steps that fill the indexes it reads. Most links are shared pointers, so a
 * later change to a linked object shows through its holders, while protocol-DNS entries and
 * protocol alternatives hold copies.
 */
#include "ZephBPC/services/LocalDataModelConversion.h"

#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/ValueRules.h"

#include "frameworks/ZephCore/ZephLocalDataModel.h"

#include "platform/crypto/Crypto.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace zephbpc {

using namespace zephcore;

namespace {

// Objects by integer key; the first of equal keys wins and an absent reference finds nothing.
template <class T> class IdIndex {
public:
    // emplace leaves an existing entry alone, which is what makes the first of equal keys win. The
    // converters pass 0 for an entity without an id, so such an entity competes for key 0 with one
    // whose id really is 0.
    void add(std::int64_t key, const std::shared_ptr<T>& object) { byKey_.emplace(key, object); }
    std::shared_ptr<T> find(const std::optional<std::int64_t>& key) const {
        // An absent reference must stop here: falling back to 0 would find an entity that was
        // merely stored without an id.
        if (!key)
            return nullptr;
        auto found = byKey_.find(*key);
        return found == byKey_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::int64_t, std::shared_ptr<T>> byKey_;
};

// Objects by a text key that may be absent: two absent keys match, an absent key never matches
// a present one, present keys match when their texts are equal (letter case included). The
// first of equal keys wins.
template <class T> class TextIndex {
public:
    // The absent key has its own slot instead of standing for some text, so it stays distinct from
    // any present key, even an empty one.
    void add(const std::optional<std::string>& key, const std::shared_ptr<T>& object) {
        if (key)
            byKey_.emplace(*key, object);
        else if (!absent_)
            absent_ = object;
    }
    std::shared_ptr<T> find(const std::optional<std::string>& key) const {
        // Unlike IdIndex, absence is a key here: a city without a country code finds the first
        // country without one.
        if (!key)
            return absent_;
        auto found = byKey_.find(*key);
        return found == byKey_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::string, std::shared_ptr<T>> byKey_;
    std::shared_ptr<T> absent_;
};

// Passes on a reference, so the loops below walk the document's own lists. They dereference the
// entries untested, so a list must not hold null entries.
template <class M> const ModelList<M>& entries(const std::optional<ModelList<M>>& list) {
    return ChangeFlags::entries(list);
}

// The owner key and list of the protocol-DNS entries of each kind of owner.
void setOwner(ZephCountryProtocolDns& entry, const ZephCountry& owner) {
    // addProtocolDnsEntries picks the overload by the types of entry and owner. A new kind of
    // owner needs its own overload, or that template does not compile.
    entry.country = owner.country;
}
void setOwner(ZephCityProtocolDns& entry, const ZephCity& owner) {
    entry.cityId = owner.cityId;
}
void setOwner(ZephChannelProtocolDns& entry, const ZephChannel& owner) {
    entry.channelId = owner.channelId;
}
void setOwner(ZephPurposeProtocolDns& entry, const ZephPurposes& owner) {
    entry.purposeId = owner.purposeId;
}

// Holds the state of a single conversion. The document is borrowed and must outlive run(), which
// is meant to be called once: a second call would append the same entities to the same model
// again.
class Conversion {
public:
    explicit Conversion(const InventoryModel* document)
        : document_(document), model_(std::make_shared<ZephLocalDataModel>()) {}

    // The order follows the references. Masters come before anything with custom attributes, DNS
    // entries and protocols before the owners of protocol-DNS entries, data centres before
    // countries and cities, and countries before cities and purposes. Packages need protocols,
    // channels, countries, cities and purposes, and groups need packages as well. Moving a step
    // ahead of one it depends on raises no error; the lookups just find nothing and the links are
    // missing.
    std::shared_ptr<ZephLocalDataModel> run() {
        // These two steps test document_ themselves and so run without a document too. The steps
        // inside the condition dereference it unchecked.
        convertTimestamp();
        convertReseller();
        if (document_) {
            convertMasterCustomAttributes();
            convertDefaultAccounts();
            convertDns();
            convertDataCenters();
            convertProtocols();
            convertOvpnConfigurations();
            convertCountries();
            convertCities();
            // Needs both lists complete. Later holders of a country share its object and therefore
            // see the city list set here.
            linkCitiesToCountries();
            convertChannels();
            convertPurposes();
            convertPackages();
            convertGroups();
        }
        return model_;
    }

private:
    // Two levels can be missing, the extras and the time stamp inside them; only the second is
    // replaced by 0 here, while missing extras leave the field as the new object has it.
    void convertTimestamp() {
        model_->timestamp = std::make_shared<ZephTimestamp>();
        if (document_ && document_->extras)
            model_->timestamp->localTimeStamp = document_->extras->time_stamp.value_or(0);
    }

    // The document and its reseller can each be missing. Both cases take the same defaults, so the
    // model gets a reseller object either way.
    void convertReseller() {
        auto reseller = std::make_shared<ZephReseller>();
        const ResellerModel* entry = document_ ? document_->reseller.get() : nullptr;
        reseller->resellerId = entry ? entry->resellerId.value_or(0) : 0;
        reseller->resellerUId = entry ? entry->reselleUId.value_or("") : "";
        model_->reseller = reseller;
    }

    void convertMasterCustomAttributes() {
        for (const auto& entry : entries(document_->custom_attributes)) {
            auto master = std::make_shared<ZephMasterCustomAttributes>();
            // The default makes the key present even when the document has no id, so the absent
            // slot of masters_ is never filled.
            master->id = entry->customAttributeId.value_or("");
            master->attribute = entry->attribute;
            master->datatype = entry->dataType;
            model_->custom_attributes.push_back(master);
            masters_.add(master->id, master);
        }
    }

    void convertDefaultAccounts() {
        for (const auto& entry : entries(document_->default_account)) {
            auto account = std::make_shared<ZephDefaultAccount>();
            // The id is random, not derived from the entry, so converting the same document twice
            // gives accounts with different ids.
            account->id = platform::crypto::randomUuid();
            account->vpn_username = entry->vpn_username;
            account->vpn_password = entry->vpn_password;
            model_->default_account.push_back(account);
        }
    }

    void convertDns() {
        for (const auto& entry : entries(document_->dns)) {
            auto dns = std::make_shared<ZephDns>();
            dns->dnsid = entry->dnsId.value_or(0);
            dns->hostname = entry->hostname;
            dns->type = entry->type;
            model_->dns.push_back(dns);
            // Indexed under the defaulted id, the same value the core object carries, so index and
            // model agree on the key.
            dns_.add(dns->dnsid, dns);
        }
    }

    void convertDataCenters() {
        for (const auto& entry : entries(document_->data_centers)) {
            auto dataCenter = std::make_shared<ZephDatacenters>();
            dataCenter->dataCenterId = entry->dataCenterId.value_or(0);
            dataCenter->name = entry->name;
            dataCenter->hostname = entry->hostname;
            dataCenter->ip = entry->ip;
            addCustomAttributes(dataCenter->custom_attributes, entry->custom_attributes);
            model_->data_centers.push_back(dataCenter);
            dataCenters_.add(dataCenter->dataCenterId, dataCenter);
        }
    }

    // The fields a top-level protocol and a switch entry share.
    static std::shared_ptr<ZephProtocol> protocolFrom(const ProtocolsModel& entry) {
        // Leaves configuration and custom attributes to the callers, which treat them differently:
        // only switch entries get a configuration, only top-level protocols get attributes.
        auto protocol = std::make_shared<ZephProtocol>();
        protocol->protocol = entry.protocolName;
        protocol->multiport_range = entry.multiport_range;
        protocol->multiport_supported = entry.multiport_supported.value_or(false);
        // Without a port number in the document the field keeps the value a new ZephProtocol has.
        if (entry.port_number)
            protocol->port_number = ValueRules::port(*entry.port_number);
        return protocol;
    }

    void convertProtocols() {
        for (const auto& entry : entries(document_->protocols)) {
            auto protocol = protocolFrom(*entry);
            // A switch entry's own switch list and attributes are not read, so nothing nests.
            for (const auto& switchEntry : entries(entry->protocol_switch)) {
                auto alternative = protocolFrom(*switchEntry);
                // Has to be set before the copy below, because the copy is what gets stored. An
                // alternative that cannot be copied is left out.
                alternative->configuration = switchEntry->configuration;
                if (auto copy = alternative->copyObject())
                    protocol->protocolSwitch.push_back(copy);
            }
            addCustomAttributes(protocol->custom_attributes, entry->custom_attributes);
            model_->protocols.push_back(protocol);
            // Only top-level protocols are indexed, so a name that occurs just as a switch
            // alternative resolves to nothing. The object must be complete by the end of this
            // step, since later steps copy it as it stands.
            protocols_.add(protocol->protocol, protocol);
        }
    }

    void convertOvpnConfigurations() {
        for (const auto& entry : entries(document_->ovpn_configuration)) {
            auto configuration = std::make_shared<ZephOvpnConfiguration>();
            // Set before the loop because each link repeats this version.
            configuration->configuration_version = entry->configuration_version.value_or("");
            for (const auto& protocolEntry : entries(entry->protocols)) {
                auto link = std::make_shared<ZephOvpnConfigurationProtocol>();
                link->ovpnConfigurationId = platform::crypto::randomUuid();
                // A name without a converted protocol leaves link->protocols unset, but the link
                // is still stored with its configuration and version.
                if (auto protocol = protocols_.find(protocolEntry->protocolName)) {
                    auto copy = protocol->copyObject();
                    // Falls back to the shared object when the copy fails, whereas
                    // addProtocolDnsEntries drops its entry in that case.
                    link->protocols = copy ? copy : protocol;
                }
                link->configuration = protocolEntry->configuration;
                link->configuration_version = configuration->configuration_version;
                configuration->protocols.push_back(link);
            }
            model_->ovpn_configuration.push_back(configuration);
        }
    }

    void convertCountries() {
        for (const auto& entry : entries(document_->countries)) {
            auto country = std::make_shared<ZephCountry>();
            country->country = entry->country;
            country->name = entry->name;
            country->latitude = entry->latitude.value_or(0.0);
            country->longitude = entry->longitude.value_or(0.0);
            country->rank = entry->rank.value_or(0);
            country->isVirtual = entry->is_virtual.value_or(false);
            country->isSmartDialingSupported = entry->smart_dialing_supported.value_or(false);
            country->acknowledgement_server = entry->acknowledgement_server;
            // Only the id of the nested data centre is read; its other fields come from the
            // top-level list. An id named twice is linked twice.
            for (const auto& dataCenter : entries(entry->data_centers))
                if (auto found = dataCenters_.find(dataCenter->dataCenterId))
                    country->dataCenters.push_back(found);
            addCustomAttributes(country->custom_attributes, entry->custom_attributes);
            // The country code must already be set, because setOwner copies it into each entry.
            // Countries are the only owner that passes true.
            addProtocolDnsEntries(*country, country->countryProtocolDns, entry->protocols, true);
            model_->countries.push_back(country);
            countries_.add(country->country, country);
        }
    }

    void convertCities() {
        for (const auto& entry : entries(document_->cities)) {
            auto city = std::make_shared<ZephCity>();
            city->cityId = entry->cityId.value_or(0);
            city->name = entry->name;
            // The code is taken over only when a converted country has it. A city naming "XX" when
            // no country has that code keeps no code, and linkCitiesToCountries then groups it
            // with the cities that came without one.
            if (auto country = countries_.find(entry->country))
                city->country = country->country;
            for (const auto& dataCenter : entries(entry->data_centers))
                if (auto found = dataCenters_.find(dataCenter->dataCenterId))
                    city->data_centers.push_back(found);
            addCustomAttributes(city->custom_attributes, entry->custom_attributes);
            addProtocolDnsEntries(*city, city->cityProtocolDns, entry->protocols, false);
            model_->cities.push_back(city);
            cities_.add(city->cityId, city);
        }
    }

    // Each country's cities are the converted cities with its code, in their order; countries
    // with equal codes get the same cities.
    void linkCitiesToCountries() {
        // Grouping first means one pass over the cities and one over the countries, not a scan of
        // the cities per country. Cities A, B and C with the codes DE, FR and DE give DE the list
        // A, C and FR the list B.
        std::unordered_map<std::string, std::vector<std::shared_ptr<ZephCity>>> byCode;
        std::vector<std::shared_ptr<ZephCity>> withoutCode;
        // Both branches name an existing vector rather than a copy, so push_back reaches the
        // chosen list; byCode creates the list at the first city of a code.
        for (const auto& city : model_->cities)
            (city->country ? byCode[*city->country] : withoutCode).push_back(city);
        for (const auto& country : model_->countries) {
            // Mirrors the lookup rule of TextIndex, where an absent code matches an absent code.
            if (!country->country) {
                country->cities = withoutCode;
                continue;
            }
            // Looked up with find so that a country without cities adds no entry to byCode; it
            // gets an empty list.
            auto found = byCode.find(*country->country);
            country->cities =
                found == byCode.end() ? std::vector<std::shared_ptr<ZephCity>>() : found->second;
        }
    }

    void convertChannels() {
        for (const auto& entry : entries(document_->channels)) {
            auto channel = std::make_shared<ZephChannel>();
            channel->channelId = entry->channelId.value_or(0);
            channel->name = entry->name;
            addCustomAttributes(channel->custom_attributes, entry->custom_attributes);
            // Reads channel->channelId through setOwner, so the id has to be assigned first.
            addProtocolDnsEntries(*channel, channel->channelProtocolDns, entry->protocols, false);
            model_->channels.push_back(channel);
            channels_.add(channel->channelId, channel);
        }
    }

    void convertPurposes() {
        for (const auto& entry : entries(document_->purposes)) {
            auto purpose = std::make_shared<ZephPurposes>();
            purpose->purposeId = entry->purposeId.value_or(0);
            purpose->name = entry->name;
            // Purposes point to the shared country objects and are themselves linked by packages
            // and groups, which places this step between the countries and those two.
            linkCountries(purpose->countries, entry->countries);
            addCustomAttributes(purpose->custom_attributes, entry->custom_attributes);
            addProtocolDnsEntries(*purpose, purpose->purposeProtocolDns, entry->protocols, false);
            model_->purposes.push_back(purpose);
            purposes_.add(purpose->purposeId, purpose);
        }
    }

    // The member lists of a package or group, in the order of their fields.
    template <class Owner, class Entry> void linkMembers(Owner& owner, const Entry& entry) {
        for (const auto& protocol : entries(entry.protocols))
            if (auto found = protocols_.find(protocol->protocolName))
                owner.protocols.push_back(found);
        for (const auto& channel : entries(entry.channels))
            if (auto found = channels_.find(channel->channelId))
                owner.channels.push_back(found);
        linkCountries(owner.countries, entry.countries);
        for (const auto& city : entries(entry.cities))
            if (auto found = cities_.find(city->cityId))
                owner.cities.push_back(found);
    }

    void linkCountries(std::vector<std::shared_ptr<ZephCountry>>& countries,
                       const std::optional<ModelList<CountryModel>>& references) {
        for (const auto& country : entries(references))
            if (auto found = countries_.find(country->country))
                countries.push_back(found);
    }

    // A reference without a purposeId links nothing, but one with the id 0 finds the first purpose
    // stored under 0, which may be one that came without an id.
    template <class Owner>
    void linkPurposes(Owner& owner, const std::optional<ModelList<PurposesModel>>& references) {
        for (const auto& purpose : entries(references))
            if (auto found = purposes_.find(purpose->purposeId))
                owner.purposes.push_back(found);
    }

    void convertPackages() {
        for (const auto& entry : entries(document_->packages)) {
            auto package = std::make_shared<ZephPackages>();
            package->packageId = entry->packageId.value_or("");
            package->name = entry->name;
            package->multi_login = entry->multi_login.value_or("");
            package->session_limit = entry->session_limit.value_or("");
            package->accounts = entry->accounts.value_or("");
            package->concurrent_users = entry->concurrent_users.value_or("");
            package->bandwidth = entry->bandwidth.value_or(0);
            linkMembers(*package, *entry);
            linkPurposes(*package, entry->purposes);
            addCustomAttributes(package->custom_attributes, entry->custom_attributes);
            model_->packages.push_back(package);
            // A package without an id is indexed under the default text, not in the absent slot.
            packages_.add(package->packageId, package);
        }
    }

    void convertGroups() {
        for (const auto& entry : entries(document_->groups)) {
            auto group = std::make_shared<ZephGroups>();
            group->groupId = entry->groupId.value_or("");
            group->name = entry->name;
            // Kept as plain text and not resolved to a group object, so a parent may come later in
            // the list or be missing from it.
            group->parent_group_id = entry->parent_group_id.value_or("");
            linkMembers(*group, *entry);
            // References without an id are passed over before the lookup. Packages have to be
            // converted by now, or group->packages would stay empty.
            for (const auto& package : entries(entry->packages))
                if (package->packageId)
                    if (auto found = packages_.find(package->packageId))
                        group->packages.push_back(found);
            linkPurposes(*group, entry->purposes);
            addCustomAttributes(group->custom_attributes, entry->custom_attributes);
            model_->groups.push_back(group);
        }
    }

    // Adds one object per attribute even when its master is unknown or its value gives no text;
    // the field concerned is then left without a value. Needs masters_ to be filled.
    void addCustomAttributes(std::vector<std::shared_ptr<ZephCustomAttributeObjects>>& objects,
                             const std::optional<ModelList<CustomAttributesModel>>& attributes) {
        for (const auto& entry : entries(attributes)) {
            auto object = std::make_shared<ZephCustomAttributeObjects>();
            object->customAttributeId = platform::crypto::randomUuid();
            if (entry->customAttributeId)
                object->masterCustomAttribute = masters_.find(entry->customAttributeId);
            // Assigned only when the rule yields a text, so otherwise the field keeps its initial
            // state.
            if (auto value = ValueRules::text(entry->value))
                object->value = std::move(value);
            objects.push_back(object);
        }
    }

    // One entry per DNS reference of each of the owner's protocols that names a converted
    // protocol and a converted DNS entry; only country entries take "api_endpoint".
    template <class Owner, class Entry>
    void addProtocolDnsEntries(const Owner& owner, std::vector<std::shared_ptr<Entry>>& list,
                               const std::optional<ModelList<ProtocolsModel>>& protocols,
                               bool apiEndpoint) {
        // Two protocols with three and one DNS references, where one of the three names no
        // converted DNS entry, give 2 + 1 = 3 entries for the owner. A protocol without DNS
        // references gives none.
        for (const auto& protocolEntry : entries(protocols)) {
            std::shared_ptr<ZephProtocol> protocol = protocols_.find(protocolEntry->protocolName);
            if (!protocol)
                continue;
            for (const auto& reference : entries(protocolEntry->dns)) {
                auto dns = dns_.find(reference->dns_id);
                if (!dns)
                    continue;
                auto entry = std::make_shared<Entry>();
                // Each entry gets its own random id, so two references to the same DNS entry stay
                // separate entries.
                entry->id = platform::crypto::randomUuid();
                entry->multiport_supported = reference->multiport_supported.value_or(false);
                if (apiEndpoint)
                    entry->api_endpoint = reference->api_endpoint.value_or(0);
                entry->port_number = reference->port_number.value_or(0);
                // Stores the owner's key and no pointer, so callers must assign that key before
                // they call.
                setOwner(*entry, owner);
                entry->configuration_version = ValueRules::text(reference->configuration_version);
                // The entry gets its own DNS object, detached from the one in the model's list.
                // When either copy fails, only this reference is dropped and the loop goes on.
                entry->dns = dns->copyObject();
                if (!entry->dns)
                    continue;
                entry->protocols = protocol->copyObject();
                if (!entry->protocols)
                    continue;
                // Only the local pointer moves on: the indexed protocol stays as it is. With two
                // usable references the first entry copies the indexed protocol and the second
                // copies the first entry's copy.
                protocol = entry->protocols; // stands in for the next references
                if (auto copy = entry->copyObject())
                    list.push_back(copy);
            }
        }
    }

    // Not owned, and null when there is no document.
    const InventoryModel* document_;
    // Shared with the caller once run() returns it.
    std::shared_ptr<ZephLocalDataModel> model_;
    TextIndex<ZephMasterCustomAttributes> masters_;
    IdIndex<ZephDns> dns_;
    IdIndex<ZephDatacenters> dataCenters_;
    // Keyed by the protocol name, which is also how nested lists refer to a protocol.
    TextIndex<ZephProtocol> protocols_;
    TextIndex<ZephCountry> countries_;
    IdIndex<ZephCity> cities_;
    IdIndex<ZephChannel> channels_;
    IdIndex<ZephPurposes> purposes_;
    TextIndex<ZephPackages> packages_;
};

} // namespace

std::shared_ptr<ZephLocalDataModel>
LocalDataModelConversion::makeLocalDataModel(const InventoryModel* document) {
    // Each call uses a fresh Conversion, so calls share no indexes. The temporary ends with this
    // statement, and the returned pointer keeps the model alive.
    return Conversion(document).run();
}

} // namespace zephbpc
