/*
 * Converts inventories between core models and stored records in three ways that share the
 * coreFields member lists. RecordBuilder walks a core model and makes its records, with one record
 * per protocol name. CoreRecordMapping::Reader walks a record already in memory and makes the core
 * models behind it. TableGraph instead reads whole tables, turns row ids into places, marks the
 * rows that reach a cycle and then hands out models by row id. Both ways of reading match fields
 * to members by position, so they need coreFields to visit the members of a class in the same
 * order each time.
 */
#include "ZephBPC/records/CoreRecordMapping.h"

#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/MasterCustomAttributes.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/RepositoryLocalDataModel.h"

#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "platform/objectstore/FlatIndex.h"
#include "platform/objectstore/RecordClass.h"
#include "platform/objectstore/TableReader.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_set>
#include <vector>

namespace zephbpc {

namespace os = platform::objectstore;
using namespace zephcore;

namespace {

// The keys of each core model class, as its JSON form writes them, with their members.
template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephCountry> {
    // Each key does two jobs: writing looks it up among the record class's JSON keys, reading
    // among its field names. A key that finds no field is skipped without an error, so a
    // misspelled key loses its member silently.
    v("country", m.country);
    v("name", m.name);
    v("cities", m.cities);
    v("latitude", m.latitude);
    v("longitude", m.longitude);
    v("latency", m.latency);
    v("rank", m.rank);
    v("iso_code", m.iso_code);
    v("isSmartDialingSupported", m.isSmartDialingSupported);
    // The key differs from the member's name, and a record also has the flag under "isVirtual".
    // Both ways of reading therefore look that name up again after this walk.
    v("is_virtual", m.isVirtual);
    v("acknowledgement_server", m.acknowledgement_server);
    v("dataCenters", m.dataCenters);
    v("protocols", m.protocols);
    v("custom_attributes", m.custom_attributes);
    v("countryProtocolDns", m.countryProtocolDns);
    v("active", m.active);
}

// S is deduced as const when a model is written to records and as non-const when one is filled, so
// one list serves both directions. The requires clause picks the overload for exactly one model
// class.
template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephCity> {
    v("cityId", m.cityId);
    v("name", m.name);
    v("country", m.country);
    v("countryId", m.countryId);
    v("data_centers", m.data_centers);
    v("protocols", m.protocols);
    v("custom_attributes", m.custom_attributes);
    v("cityProtocolDns", m.cityProtocolDns);
    v("active", m.active);
    v("latency", m.latency);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephDatacenters> {
    v("dataCenterId", m.dataCenterId);
    v("name", m.name);
    v("ip", m.ip);
    v("hostname", m.hostname);
    v("custom_attributes", m.custom_attributes);
    v("active", m.active);
    v("latency", m.latency);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephProtocol> {
    v("protocol", m.protocol);
    v("port_number", m.port_number);
    v("multiport_range", m.multiport_range);
    v("configuration", m.configuration);
    v("multiport_supported", m.multiport_supported);
    // Protocols can lead back to protocols through this member. That is why the builder registers
    // a protocol before filling it and why the table graph has to look for cycles.
    v("protocolSwitch", m.protocolSwitch);
    v("custom_attributes", m.custom_attributes);
    v("dns", m.dns);
    v("active", m.active);
    v("name", m.name);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephDns> {
    v("hostname", m.hostname);
    v("type", m.type);
    v("dnsid", m.dnsid);
    v("active", m.active);
}

template <class V, class S>
void coreFields(V& v,
                S& m) requires std::is_same_v<std::remove_const_t<S>, ZephCustomAttributeObjects> {
    v("customAttributeId", m.customAttributeId);
    v("masterCustomAttribute", m.masterCustomAttribute);
    v("value", m.value);
    v("active", m.active);
}

template <class V, class S>
void coreFields(V& v,
                S& m) requires std::is_same_v<std::remove_const_t<S>, ZephMasterCustomAttributes> {
    v("id", m.id);
    v("attribute", m.attribute);
    v("datatype", m.datatype);
    v("active", m.active);
}

// The protocol-DNS entries: the owner's key, then the fields every entry has.
template <class V, class S> void pairingFields(V& v, S& m) {
    v("id", m.id);
    v("protocols", m.protocols);
    v("dns", m.dns);
    v("configuration_version", m.configuration_version);
    v("multiport_supported", m.multiport_supported);
    v("port_number", m.port_number);
    v("api_endpoint", m.api_endpoint);
    v("active", m.active);
}
template <class V, class S>
void coreFields(V& v,
                S& m) requires std::is_same_v<std::remove_const_t<S>, ZephCountryProtocolDns> {
    v("country", m.country);
    // The shared fields follow the owner's key, so the visiting order is the owner first and then
    // the order inside pairingFields.
    pairingFields(v, m);
}
template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephCityProtocolDns> {
    v("cityId", m.cityId);
    pairingFields(v, m);
}
template <class V, class S>
void coreFields(V& v,
                S& m) requires std::is_same_v<std::remove_const_t<S>, ZephChannelProtocolDns> {
    v("channelId", m.channelId);
    pairingFields(v, m);
}
template <class V, class S>
void coreFields(V& v,
                S& m) requires std::is_same_v<std::remove_const_t<S>, ZephPurposeProtocolDns> {
    v("purposeId", m.purposeId);
    pairingFields(v, m);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephChannel> {
    v("channelId", m.channelId);
    v("name", m.name);
    v("protocols", m.protocols);
    v("custom_attributes", m.custom_attributes);
    v("channelProtocolDns", m.channelProtocolDns);
    v("active", m.active);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephPurposes> {
    v("purposeId", m.purposeId);
    v("name", m.name);
    v("countries", m.countries);
    v("protocols", m.protocols);
    v("custom_attributes", m.custom_attributes);
    v("purposeProtocolDns", m.purposeProtocolDns);
    v("active", m.active);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephPackages> {
    v("packageId", m.packageId);
    v("name", m.name);
    v("multi_login", m.multi_login);
    v("session_limit", m.session_limit);
    v("bandwidth", m.bandwidth);
    v("accounts", m.accounts);
    v("concurrent_users", m.concurrent_users);
    v("protocols", m.protocols);
    v("channels", m.channels);
    v("countries", m.countries);
    v("cities", m.cities);
    v("purposes", m.purposes);
    v("custom_attributes", m.custom_attributes);
    v("active", m.active);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephGroups> {
    v("groupId", m.groupId);
    v("name", m.name);
    v("parent_group_id", m.parent_group_id);
    v("custom_attributes", m.custom_attributes);
    v("protocols", m.protocols);
    v("channels", m.channels);
    v("countries", m.countries);
    v("packages", m.packages);
    v("cities", m.cities);
    v("purposes", m.purposes);
    v("active", m.active);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephReseller> {
    v("resellerId", m.resellerId);
    v("resellerUId", m.resellerUId);
    v("active", m.active);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephTimestamp> {
    v("localTimeStamp", m.localTimeStamp);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephDefaultAccount> {
    v("id", m.id);
    v("vpn_username", m.vpn_username);
    v("vpn_password", m.vpn_password);
    v("active", m.active);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephOvpnConfiguration> {
    v("configuration_version", m.configuration_version);
    v("protocols", m.protocols);
    v("active", m.active);
}

template <class V, class S>
void coreFields(
    V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephOvpnConfigurationProtocol> {
    v("ovpnConfigurationId", m.ovpnConfigurationId);
    v("configuration", m.configuration);
    v("configuration_version", m.configuration_version);
    v("protocols", m.protocols);
    v("active", m.active);
}

template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephLocalDataModel> {
    // The order matters to RecordBuilder: among protocols whose name is not at the top level, the
    // first one met supplies the stored record, so a copy under ovpn_configuration wins over one
    // under packages.
    v("id", m.id);
    v("reseller", m.reseller);
    v("ovpn_configuration", m.ovpn_configuration);
    v("default_account", m.default_account);
    v("custom_attributes", m.custom_attributes);
    // When build() gets here these protocols already have records, and the list is filled with
    // those.
    v("protocols", m.protocols);
    v("data_centers", m.data_centers);
    v("dns", m.dns);
    v("packages", m.packages);
    v("groups", m.groups);
    v("channels", m.channels);
    v("countries", m.countries);
    v("cities", m.cities);
    v("purposes", m.purposes);
    v("timestamp", m.timestamp);
}

// True for a shared pointer to a model and for a vector of them, the two member shapes that stand
// for links and lists. All other members count as plain values.
template <class T> constexpr bool isRelationMember = false;
template <class M> constexpr bool isRelationMember<std::shared_ptr<M>> = true;
template <class M> constexpr bool isRelationMember<std::vector<std::shared_ptr<M>>> = true;
// Members of a const model are deduced as const types, which the specializations above would not
// match, so the const is removed first.
template <class T> constexpr bool isRelation = isRelationMember<std::remove_const_t<T>>;

// A record class's field by JSON key, for writing whole inventories (reads find their fields
// once per class, by name).
const os::Field* fieldByJsonKey(const os::RecordClass& cls, std::string_view key) {
    using Index = std::map<std::string, const os::Field*, std::less<>>;
    // One table per thread, so no lock is needed. The reference taken below stays good while other
    // classes are added, because an unordered_map does not move its elements.
    thread_local std::unordered_map<const os::RecordClass*, Index> byKey;
    auto& table = byKey[&cls];
    // The first lookup for a class fills its table. emplace keeps the earlier field if two share a
    // JSON key.
    if (table.empty())
        for (const os::Field& field : cls.fields())
            if (field.jsonKey())
                table.emplace(*field.jsonKey(), &field);
    auto found = table.find(key);
    return found == table.end() ? nullptr : found->second;
}

// Core models into records.
class RecordBuilder {
public:
    // Runs in three steps: make an empty record for each top-level protocol, fill those, then make
    // and fill the root. Filling follows links recursively and makes the other records on demand.
    std::shared_ptr<RepositoryLocalDataModel> build(const ZephLocalDataModel& model) {
        // The top-level protocols first, so that every other protocol of their name is theirs.
        std::vector<std::pair<const ZephProtocol*, std::size_t>> protocols;
        // Skips null entries and a model object listed twice. Nothing is filled in this loop,
        // because a protocol's switch list may name a top-level protocol that comes later; all the
        // names must be known first.
        for (const auto& protocol : model.protocols)
            if (protocol && built_.find(address(protocol.get())) == os::FlatIndex::none) {
                const std::size_t made = make(Protocols::descriptor(), protocol.get());
                // With two top-level protocols of one name both get a record, but the name leads
                // to the first.
                topLevel_.try_emplace(protocol->protocol, made);
                protocols.emplace_back(protocol.get(), made);
            }
        // made_ may grow and move its pointers during fill. The record itself stays where it is,
        // so the reference passed here remains good.
        for (const auto& [protocol, made] : protocols)
            fill(*made_[made], *protocol);
        auto root = RepositoryLocalDataModel::descriptor().create();
        // The root joins the list so that takeRecords() returns it too. It gets no entry in
        // built_, since no model links to the root.
        made_.push_back(root);
        fill(*root, model);
        return std::static_pointer_cast<RepositoryLocalDataModel>(root);
    }

    // Every record build() made, each once.
    os::RecordList takeRecords() { return std::move(made_); }

    // Returns the record for a model, making and filling it on first sight. Models are recognised
    // by address, so an object shared by several owners becomes one shared record, while equal but
    // separate objects get one each, protocols excepted.
    template <class M> os::RecordPtr record(const os::RecordClass& cls, const M& model) {
        if (const std::size_t known = built_.find(address(&model)); known != os::FlatIndex::none)
            return made_[known];
        if constexpr (std::is_same_v<M, ZephProtocol>) {
            // A switch entry or a copy: the protocol of that name stored once.
            for (const auto* byName : {&topLevel_, &named_})
                if (auto found = byName->find(model.protocol); found != byName->end()) {
                    // Remembers this copy's address, so the next meeting is answered by the first
                    // lookup. The copy's own fields are not read: the record found by name stands
                    // for it.
                    built_.tryEmplace(address(&model), found->second);
                    return made_[found->second];
                }
        }
        const std::size_t made = make(cls, &model);
        // Registered before the fill below. If this protocol's switch list leads back to its name,
        // the lookup finds the unfinished record instead of recursing forever.
        if constexpr (std::is_same_v<M, ZephProtocol>)
            named_.emplace(model.protocol, made);
        fill(*made_[made], model);
        // Looked up again by position, because filling may have added records and reallocated
        // made_.
        return made_[made];
    }

private:
    template <class M> void fill(os::Record& record, const M& model) {
        Visitor visitor{*this, record};
        coreFields(visitor, model);
    }

    // Receives the members of one core model from coreFields and stores each in the record's field
    // of the same JSON key. Links and lists go back to the builder, which makes the recursion.
    struct Visitor {
        RecordBuilder& builder;
        os::Record& record;

        const os::Field* field(std::string_view key) const {
            return fieldByJsonKey(record.recordClass(), key);
        }
        void set(std::string_view key, os::Value value) const {
            if (const os::Field* f = field(key))
                f->set(record, std::move(value));
        }
        // An absent text is not written, so the field keeps the value a newly created record has.
        void operator()(std::string_view key, const std::optional<std::string>& value) const {
            if (value)
                set(key, *value);
        }
        void operator()(std::string_view key, const std::string& value) const { set(key, value); }
        void operator()(std::string_view key, std::int64_t value) const { set(key, value); }
        void operator()(std::string_view key, double value) const { set(key, value); }
        void operator()(std::string_view key, bool value) const { set(key, value); }
        template <class M>
        void operator()(std::string_view key, const std::shared_ptr<M>& value) const {
            const os::Field* f = field(key);
            // The field's target class decides which class of record is made. A null link, or a
            // field that is not a link, leaves the record unchanged.
            if (value && f && f->kind() == os::FieldKind::Link)
                f->set(record, builder.record(f->target(), *value));
        }
        template <class M>
        void operator()(std::string_view key, const std::vector<std::shared_ptr<M>>& list) const {
            const os::Field* f = field(key);
            if (!f || f->kind() != os::FieldKind::List)
                return;
            // Null elements are dropped and the order of the others is kept. An empty list is
            // still set.
            os::RecordList records;
            records.reserve(list.size());
            for (const auto& element : list)
                if (element)
                    records.push_back(builder.record(f->target(), *element));
            f->set(record, std::move(records));
        }
    };

    // An address identifies a model only while the object lives, so the inventory must stay alive
    // and unchanged for the whole build.
    static std::uint64_t address(const void* model) { return os::FlatIndex::keyOf(model); }
    // A new record of `cls` for `model`: its position in made_.
    std::size_t make(const os::RecordClass& cls, const void* model) {
        // Positions are handed out instead of pointers into made_, since those would dangle when
        // the vector grows.
        made_.push_back(cls.create());
        built_.tryEmplace(address(model), made_.size() - 1);
        return made_.size() - 1;
    }

    os::FlatIndex built_; // a core model's address to its record in made_
    os::RecordList made_;
    // Protocol names at the top level, complete before the first fill. record() asks this map
    // before named_.
    std::map<std::optional<std::string>, std::size_t> topLevel_;
    // Names met only deeper in the inventory, added on first meeting; a name found in topLevel_
    // never gets in here.
    std::map<std::optional<std::string>, std::size_t> named_;
};

// A record's plain value into a core model's member; a value of another type leaves the member
// as it is.
void assignPlain(std::optional<std::string>& member, os::Value&& value) {
    if (auto* text = std::get_if<std::string>(&value))
        member = std::move(*text);
}
void assignPlain(std::string& member, os::Value&& value) {
    if (auto* text = std::get_if<std::string>(&value))
        member = std::move(*text);
}
void assignPlain(std::int64_t& member, os::Value&& value) {
    if (auto* i = std::get_if<std::int64_t>(&value))
        member = *i;
}
// An integer is accepted too, so a stored 3 becomes 3.0. The integer overload has no such step the
// other way: a stored 3.5 leaves an integer member as it was.
void assignPlain(double& member, os::Value&& value) {
    if (auto* d = std::get_if<double>(&value))
        member = *d;
    else if (auto* i = std::get_if<std::int64_t>(&value))
        member = static_cast<double>(*i);
}
void assignPlain(bool& member, os::Value&& value) {
    if (auto* b = std::get_if<bool>(&value))
        member = *b;
}

// The same from a value seen in place (a text is copied once, into the member).
void assignPlain(std::optional<std::string>& member, const os::ValueView& value) {
    if (auto* text = std::get_if<const std::string*>(&value))
        member = **text;
}
void assignPlain(std::string& member, const os::ValueView& value) {
    if (auto* text = std::get_if<const std::string*>(&value))
        member = **text;
}
void assignPlain(std::int64_t& member, const os::ValueView& value) {
    if (auto* i = std::get_if<std::int64_t>(&value))
        member = *i;
}
// Accepts integers exactly as the overload for owned values does, so both ways of reading give the
// same number.
void assignPlain(double& member, const os::ValueView& value) {
    if (auto* d = std::get_if<double>(&value))
        member = *d;
    else if (auto* i = std::get_if<std::int64_t>(&value))
        member = static_cast<double>(*i);
}
void assignPlain(bool& member, const os::ValueView& value) {
    if (auto* b = std::get_if<bool>(&value))
        member = *b;
}

// Collects the record class's field of each member coreFields visits.
struct RecordFieldCollector {
    const os::RecordClass& cls;
    std::vector<const os::Field*>& fields;
    template <class T> void operator()(std::string_view key, T&) {
        // A missing field is pushed as null and not left out, otherwise all later members would be
        // paired with the wrong field.
        fields.push_back(cls.field(key));
    }
};

// The record class's field of each member of M, in the order coreFields visits them (null for
// a member the class has no field for), found once per class.
template <class M> const std::vector<const os::Field*>& visitedFields(const os::RecordClass& cls) {
    // Kept per model class and per thread. A returned reference survives the recursive reads that
    // add other classes, because the map does not move its elements.
    thread_local std::unordered_map<const os::RecordClass*, std::vector<const os::Field*>> known;
    auto& fields = known[&cls];
    if (fields.empty()) {
        // A throwaway model, needed only because coreFields must have members to visit; its values
        // are ignored.
        M model;
        RecordFieldCollector collector{cls, fields};
        coreFields(collector, model);
    }
    return fields;
}

// Records into core models: each member from its field, seen in place.
struct ModelVisitor {
    // Carries a position through one walk of one record, so a new visitor is needed for every
    // record.
    CoreRecordMapping::Reader& reader;
    const os::Record& record;
    const std::vector<const os::Field*>& fields; // visitedFields
    std::size_t next = 0;

    // Must be called exactly once per visited member, relations included, because the position is
    // the only tie between a member and its field.
    std::optional<os::ValueView> nextValue() {
        const os::Field* f = fields[next++];
        return f ? std::optional<os::ValueView>(f->view(record)) : std::nullopt;
    }
    // A lookup by name that leaves the position alone, for fields outside the coreFields list.
    std::optional<os::Value> value(std::string_view name) const {
        if (const os::Field* f = record.recordClass().field(name))
            return f->get(record);
        return std::nullopt;
    }
    template <class T> void operator()(std::string_view, T& member) requires(!isRelation<T>) {
        if (auto v = nextValue())
            assignPlain(member, *v);
    }
    template <class M> void operator()(std::string_view, std::shared_ptr<M>& member) {
        // A missing field, an empty link or a value of another kind leaves the member as the
        // model's constructor set it.
        if (auto v = nextValue())
            if (auto* target = std::get_if<const os::Record*>(&*v); target && *target)
                member = reader.read<M>(**target);
    }
    template <class M> void operator()(std::string_view, std::vector<std::shared_ptr<M>>& member) {
        auto v = nextValue();
        auto* list = v ? std::get_if<os::ListView>(&*v) : nullptr;
        if (!list)
            return;
        // Cleared only once the field has proved to be a list. Null elements are skipped, so the
        // member can be shorter than the stored list.
        member.clear();
        member.reserve(list->size());
        for (std::size_t i = 0; i < list->size(); ++i)
            if (const os::Record* element = (*list)[i])
                member.push_back(reader.read<M>(*element));
    }
};

} // namespace

// A builder serves one inventory: build() fills its list of records and takeRecords() empties it.
// The graph gets the root and the full list, in which the root also appears.
os::OwnedRecordGraph CoreRecordMapping::inventoryRecord(const ZephLocalDataModel& model) {
    RecordBuilder builder;
    auto root = builder.build(model);
    return os::OwnedRecordGraph(std::move(root), builder.takeRecords());
}

// Reads one record and, through the visitor, everything it links to. The index of records already
// seen lives in the Reader, so several reads with one Reader share models.
template <class M> std::shared_ptr<M> CoreRecordMapping::Reader::read(const os::Record& record) {
    // The size of models_ is the place the new model will take, so the push below must come before
    // any nested read.
    const auto [place, added] = read_.tryEmplace(os::FlatIndex::keyOf(&record), models_.size());
    // The cast is unchecked: within one Reader a record must be asked for as the same model class
    // each time.
    if (!added)
        return std::static_pointer_cast<M>(models_[place]);
    auto model = std::make_shared<M>();
    // Stored before its members are read. A link leading back to this record then gets this same,
    // still unfinished model, which ends the recursion.
    models_.push_back(model);
    ModelVisitor visitor{*this, record, visitedFields<M>(record.recordClass())};
    coreFields(visitor, *model);
    if constexpr (std::is_same_v<M, ZephCountry>) {
        // The record's own name of the flag, as the core model also reads it.
        if (auto isVirtual = visitor.value("isVirtual");
            isVirtual && std::holds_alternative<bool>(*isVirtual))
            model->isVirtual = std::get<bool>(*isVirtual);
    }
    return model;
}

// The template's body is in this source file, so the model classes read directly from elsewhere
// need a line here. Classes reached only through links are instantiated by the visitor.
template std::shared_ptr<ZephCountry> CoreRecordMapping::Reader::read(const os::Record&);
template std::shared_ptr<ZephCity> CoreRecordMapping::Reader::read(const os::Record&);
template std::shared_ptr<ZephProtocol> CoreRecordMapping::Reader::read(const os::Record&);
template std::shared_ptr<ZephChannel> CoreRecordMapping::Reader::read(const os::Record&);
template std::shared_ptr<ZephGroups> CoreRecordMapping::Reader::read(const os::Record&);
template std::shared_ptr<ZephPackages> CoreRecordMapping::Reader::read(const os::Record&);

// Core models straight from stored rows.

namespace {

using Row = os::TableReader::Row;
// Marks "no such field" or "no such relation" in the index vectors below, where 0 is a valid
// index.
constexpr std::size_t none = static_cast<std::size_t>(-1);

struct ModelKind;

// One stored row: its model (plain fields; linked too unless it is tainted). A tainted row
// reaches a cycle: its graph depends on where it is reached.
struct Node {
    std::int64_t id = 0;
    // The type is erased so that one Node serves all tables; the table's ModelKind knows what it
    // points to.
    std::shared_ptr<void> model;
    bool tainted = false;
    unsigned char walk = 0; // while marking: 0 not met, 1 open, 2 done
};

struct Table;

// What one link or list field names, for every row of a table: the n-th row's targets are
// rows[start[n]] up to rows[start[n + 1]], places in the target table's nodes (read as row
// ids first; a row id the target table does not have is left out).
struct Relation {
    std::size_t field = 0;
    Table* target = nullptr;
    // Has one entry more than the table has rows. With {0, 2, 2, 3} the first row has two targets,
    // the second none and the third one.
    std::vector<std::uint32_t> start;
    // Used only while reading; resolveTargets() turns these into `rows` and then empties the
    // vector.
    std::vector<std::int64_t> ids;
    std::vector<std::uint32_t> rows;

    struct Span {
        const std::uint32_t* first;
        const std::uint32_t* last;
        const std::uint32_t* begin() const { return first; }
        const std::uint32_t* end() const { return last; }
        bool empty() const { return first == last; }
        std::size_t size() const { return static_cast<std::size_t>(last - first); }
    };
    // Takes a place in the owning table's nodes, not a row id, and is meaningful only after
    // resolveTargets().
    Span of(std::size_t row) const {
        return {rows.data() + start[row], rows.data() + start[row + 1]};
    }
};

// One stored table held in memory. Nodes are referred to by address and by place, so `nodes` must
// not change after the tables have been read.
struct Table {
    const os::RecordClass* cls = nullptr;
    const ModelKind* kind = nullptr;
    // Per key of the core model, in its visiting order: the record field of that name and of
    // the matching kind (plain, link or list), or none.
    std::vector<std::size_t> keyFields;
    // By field index: the record's default for plain fields that are not optional texts (what
    // a record read keeps when the column holds nothing usable).
    std::vector<os::Value> defaults;
    std::vector<Relation> relations;     // of the relation fields, in field order
    std::vector<std::size_t> relationOf; // by field index: its place in `relations`, or none
    std::vector<Node> nodes;             // in row order
    // By row id less the first one, the place in `nodes` plus one (0: none), when the row ids
    // are dense enough for it.
    std::vector<std::uint32_t> places;

    void index() {
        // Dense means that the ids span less than four times the number of rows. Ids 10, 12 and 19
        // span 9, below 12, and get a direct table; 10, 12 and 22 span 12 and are left to the
        // binary search.
        if (nodes.empty() || nodes.back().id - nodes.front().id >= 4 * std::int64_t(nodes.size()))
            return;
        // For ids 10, 12 and 19 this makes ten entries, where entry 0 holds 1, entry 2 holds 2,
        // entry 9 holds 3 and the others hold 0.
        places.assign(static_cast<std::size_t>(nodes.back().id - nodes.front().id + 1), 0);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            places[static_cast<std::size_t>(nodes[i].id - nodes.front().id)] =
                static_cast<std::uint32_t>(i + 1);
    }
    // Gives the node of a row id, or null. It uses the direct table when there is one: with ids
    // 10, 12 and 19, id 12 reads entry 2 and gives the second node, while id 13 finds a 0.
    Node* find(std::int64_t id) {
        if (!places.empty()) {
            const std::int64_t at = id - nodes.front().id;
            if (at < 0 || at >= std::int64_t(places.size()) || !places[std::size_t(at)])
                return nullptr;
            return &nodes[places[std::size_t(at)] - 1];
        }
        // The search relies on the nodes being in ascending order of row id. It also covers an
        // empty table, which never has a direct one.
        auto at =
            std::lower_bound(nodes.begin(), nodes.end(), id,
                             [](const Node& node, std::int64_t row) { return node.id < row; });
        return at != nodes.end() && at->id == id ? &*at : nullptr;
    }
};

// Lets the link step ask for a target model without knowing whether it will get the shared one or
// a copy made for the current graph.
class Resolver {
public:
    virtual ~Resolver() = default;
    // The model of a row (a place in the table's nodes) as the current graph has it; nothing
    // when the table's models are not of that type.
    virtual std::shared_ptr<void> resolve(Table& table, std::size_t row, std::type_index type) = 0;
};

// What a core model class needs: made from a row, copied, linked.
struct ModelKind {
    // The visitors are templates over the model class while the tables are not. These function
    // pointers, one set per class, bridge the two.
    std::type_index type;
    void (*plan)(Table& table);
    std::shared_ptr<void> (*fromRow)(const Table& table, const Row& row);
    std::shared_ptr<void> (*copy)(const void* model);
    void (*link)(void* model, const Table& table, const Node& node, Resolver& resolver);
};

template <class T> constexpr bool isList = false;
template <class M> constexpr bool isList<std::vector<std::shared_ptr<M>>> = true;

// Decides once per table which record field feeds each model member, so that reading a row needs
// no lookup by name.
struct PlanVisitor {
    Table& table;
    template <class T> void operator()(std::string_view key, T&) {
        const os::Field* field = table.cls->field(key);
        std::size_t index = none;
        if (field) {
            // The shape of the member must agree with the kind of the field. A mismatch counts as
            // a missing field, so the later steps need not check again.
            const bool fits = isList<T>             ? field->kind() == os::FieldKind::List
                              : isRelationMember<T> ? field->kind() == os::FieldKind::Link
                                                    : !os::isRelation(field->kind());
            // The field's distance from the start of the class's field list is its index, which
            // the defaults, relations and row values all use.
            if (fits)
                index = static_cast<std::size_t>(field - table.cls->fields().data());
        }
        // Pushed even when nothing fits, to keep one entry per member.
        table.keyFields.push_back(index);
    }
};

// Fills the plain members of a model from one row. Links and lists are left for LinkVisitor, since
// their targets may not have been read yet.
struct RowVisitor {
    const Table& table;
    const Row& row;
    std::size_t next = 0;

    os::Value value(std::size_t field) const {
        os::Value value = row.value(field);
        // An empty column falls back to the value a newly created record has, which may differ
        // from the core model's own initial value.
        if (std::holds_alternative<std::monostate>(value))
            return table.defaults[field];
        return value;
    }
    template <class T> void operator()(std::string_view, T& member) {
        // Advances for relation members too, although they are not read here; otherwise the
        // members after them would take the wrong fields.
        const std::size_t field = table.keyFields[next++];
        if constexpr (!isRelation<T>)
            if (field != none)
                assignPlain(member, value(field));
    }
};

// Second pass over a model whose plain members are set: fills its links and lists with the models
// the resolver gives for the target rows.
struct LinkVisitor {
    const Table& table;
    const Node& node;
    Resolver& resolver;
    std::size_t next = 0;

    const Relation* relation(std::size_t field) const {
        if (field == none)
            return nullptr;
        // PlanVisitor put a field index here only if its kind matches, so for a link or list
        // member relationOf holds a valid place.
        const Relation& r = table.relations[table.relationOf[field]];
        // There is no target when the linked class has no core model and its table was therefore
        // not read.
        return r.target ? &r : nullptr;
    }
    Relation::Span targets(const Relation& r) const {
        // The place is worked out from the node's address, so `node` has to be the element inside
        // table.nodes and not a copy of it.
        return r.of(static_cast<std::size_t>(&node - table.nodes.data()));
    }
    // Plain members are already set; only the position moves on.
    template <class T> void operator()(std::string_view, T&) requires(!isRelation<T>) { ++next; }
    template <class M> void operator()(std::string_view, std::shared_ptr<M>& member) {
        const Relation* r = relation(table.keyFields[next++]);
        // An empty link, or one whose target row does not exist, has no targets and leaves the
        // member as it was.
        if (!r || targets(*r).empty())
            return;
        if (auto target = resolver.resolve(*r->target, *targets(*r).first, typeid(M)))
            member = std::static_pointer_cast<M>(std::move(target));
    }
    template <class M> void operator()(std::string_view, std::vector<std::shared_ptr<M>>& member) {
        const Relation* r = relation(table.keyFields[next++]);
        if (!r)
            return;
        // Safe to fill in any order of tables, because the elements are pointers: a model linked
        // later is seen complete by those that already hold it.
        member.clear();
        member.reserve(targets(*r).size());
        for (std::uint32_t row : targets(*r))
            if (auto element = resolver.resolve(*r->target, row, typeid(M)))
                member.push_back(std::static_pointer_cast<M>(std::move(element)));
    }
};

template <class M> void planOf(Table& table) {
    M model;
    PlanVisitor visitor{table};
    coreFields(visitor, model);
}

template <class M> std::shared_ptr<void> fromRowOf(const Table& table, const Row& row) {
    auto model = std::make_shared<M>();
    RowVisitor visitor{table, row};
    coreFields(visitor, *model);
    if constexpr (std::is_same_v<M, ZephCountry>) {
        // The record's own name of the flag, as the core model also reads it.
        if (const os::Field* isVirtual = table.cls->field("isVirtual"))
            assignPlain(model->isVirtual, visitor.value(static_cast<std::size_t>(
                                              isVirtual - table.cls->fields().data())));
    }
    return model;
}

template <class M> std::shared_ptr<void> copyOf(const void* model) {
    // A shallow copy. The resolver copies only tainted rows, and their table models are never
    // linked, so the copy starts with plain fields alone.
    return std::make_shared<M>(*static_cast<const M*>(model));
}

template <class M>
void linkOf(void* model, const Table& table, const Node& node, Resolver& resolver) {
    LinkVisitor visitor{table, node, resolver};
    coreFields(visitor, *static_cast<M*>(model));
}

template <class M> const ModelKind& kindOf() {
    // One instance per model class, so its address can be shared by the tables that use it.
    static const ModelKind kind{typeid(M), &planOf<M>, &fromRowOf<M>, &copyOf<M>, &linkOf<M>};
    return kind;
}

// The core model class of each record class the location graphs reach.
const ModelKind* kindFor(const os::RecordClass& cls) {
    // Also sets how far a graph extends: a relation to a record class that is not listed here is
    // dropped, and its table is not read.
    static const std::unordered_map<const os::RecordClass*, const ModelKind*> kinds{
        {&Country::descriptor(), &kindOf<ZephCountry>()},
        {&City::descriptor(), &kindOf<ZephCity>()},
        {&Datacenters::descriptor(), &kindOf<ZephDatacenters>()},
        {&Protocols::descriptor(), &kindOf<ZephProtocol>()},
        {&CustomAttributeObjects::descriptor(), &kindOf<ZephCustomAttributeObjects>()},
        {&MasterCustomAttributes::descriptor(), &kindOf<ZephMasterCustomAttributes>()},
        {&Dns::descriptor(), &kindOf<ZephDns>()},
        {&CountryProtocolDns::descriptor(), &kindOf<ZephCountryProtocolDns>()},
        {&CityProtocolDns::descriptor(), &kindOf<ZephCityProtocolDns>()},
    };
    auto found = kinds.find(&cls);
    return found == kinds.end() ? nullptr : found->second;
}

} // namespace

// The tables of one graph by record class. The steps must run in the order read, resolveTargets,
// markTainted, since each uses the result of the one before.
struct CoreRecordMapping::TableGraph::Tables {
    std::unordered_map<const os::RecordClass*, Table> byClass;

    Table* table(const os::RecordClass& cls) {
        // Pointers to tables stay good as more are added, because the map does not move its
        // elements; Relation::target depends on this.
        auto found = byClass.find(&cls);
        return found == byClass.end() ? nullptr : &found->second;
    }

    void read(os::TableReader& reader, const std::vector<const os::RecordClass*>& classes) {
        // Reversed so that taking from the back starts with the first class asked for.
        std::vector<const os::RecordClass*> pending(classes.rbegin(), classes.rend());
        while (!pending.empty()) {
            const os::RecordClass& cls = *pending.back();
            pending.pop_back();
            const ModelKind* kind = kindFor(cls);
            // The second test also ends the walk when classes link to each other or to themselves.
            if (!kind || byClass.count(&cls))
                continue;
            Table& t = byClass[&cls];
            t.cls = &cls;
            t.kind = kind;
            readTable(reader, t);
            // Follows each relation to its class, so the caller names only the starting classes
            // and the linked tables come along.
            for (const Relation& relation : t.relations)
                pending.push_back(&cls.fields()[relation.field].target());
        }
    }

    static void readTable(os::TableReader& reader, Table& t) {
        const auto& fields = t.cls->fields();
        // An untouched record serves as the source of the defaults.
        const os::RecordPtr defaults = t.cls->create();
        t.defaults.resize(fields.size());
        t.relationOf.assign(fields.size(), none);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const os::FieldKind kind = fields[i].kind();
            if (os::isRelation(kind)) {
                t.relationOf[i] = t.relations.size();
                // The offsets start with a single 0, and each row then adds its end. An empty
                // table therefore still has valid offsets.
                t.relations.push_back({i, nullptr, {0}, {}, {}});
            } else if (kind != os::FieldKind::OptionalText) {
                t.defaults[i] = fields[i].get(*defaults);
            }
        }
        // Must come before the rows are read, because fromRow takes its field indexes from the
        // plan.
        t.kind->plan(t);
        reader.rows(*t.cls, {}, [&](const Row& row) {
            Node& node = t.nodes.emplace_back();
            node.id = row.id();
            node.model = t.kind->fromRow(t, row);
            for (Relation& relation : t.relations) {
                // A link column holds the target's row id. An empty one adds no id, which makes
                // the row's span empty.
                if (fields[relation.field].kind() == os::FieldKind::Link)
                    if (auto target = row.value(relation.field);
                        std::holds_alternative<std::int64_t>(target))
                        relation.ids.push_back(std::get<std::int64_t>(target));
                // Runs for lists too. Their ids are still empty, so this only gives the offsets
                // their full length in zeros, to be overwritten below.
                relation.start.push_back(static_cast<std::uint32_t>(relation.ids.size()));
            }
        });
        for (Relation& relation : t.relations) {
            if (fields[relation.field].kind() != os::FieldKind::List)
                continue;
            // The elements come by owner, as the rows do.
            std::size_t at = 0;
            reader.listElements(*t.cls, relation.field, [&](std::int64_t owner, std::int64_t id) {
                // Closes each row before the owner. With rows 1, 3 and 5 and elements (3, 10), (3,
                // 11) and (5, 12), the offsets become {0, 0, 2, 3}.
                while (at < t.nodes.size() && t.nodes[at].id < owner)
                    relation.start[++at] = static_cast<std::uint32_t>(relation.ids.size());
                // An element whose owner is not among the rows is dropped.
                if (at < t.nodes.size() && t.nodes[at].id == owner)
                    relation.ids.push_back(id);
            });
            // Closes the last owner and the rows after it, which have no elements.
            while (at < t.nodes.size())
                relation.start[++at] = static_cast<std::uint32_t>(relation.ids.size());
        }
    }

    // Turns the row ids that relations name into places in their target tables.
    void resolveTargets() {
        // Every table is indexed before the first lookup, since a relation may point to a table
        // that comes later in the map.
        for (auto& [cls, t] : byClass)
            t.index();
        for (auto& [cls, t] : byClass)
            for (Relation& relation : t.relations) {
                relation.target = table(cls->fields()[relation.field].target());
                // Offsets are rebuilt because dropped ids shift them. With offsets {0, 2, 3}, ids
                // {7, 9, 7} and no row 9, two places remain and the new offsets are {0, 1, 2}.
                std::vector<std::uint32_t> start{0};
                start.reserve(relation.start.size());
                relation.rows.reserve(relation.ids.size());
                for (std::size_t row = 0; row + 1 < relation.start.size(); ++row) {
                    // Still runs over the old offsets, which is why the new ones are collected
                    // apart and moved in only after the loop.
                    for (std::uint32_t i = relation.start[row]; i < relation.start[row + 1]; ++i)
                        if (Node* node =
                                relation.target ? relation.target->find(relation.ids[i]) : nullptr)
                            relation.rows.push_back(
                                static_cast<std::uint32_t>(node - relation.target->nodes.data()));
                    start.push_back(static_cast<std::uint32_t>(relation.rows.size()));
                }
                relation.start = std::move(start);
                // The row ids are no longer needed, so they are dropped.
                relation.ids = {};
            }
    }

    // Marks every row whose graph reaches a cycle (one walk over all rows, without recursion).
    void markTainted() {
        // These are the values described at Node::walk; unseen must be 0, the value a new node
        // has.
        enum : unsigned char { unseen, open, done };
        // One row being walked: the relation and the target within it to visit next, and whether a
        // cycle has been found below it so far.
        struct Frame {
            Table* table;
            Node* node;
            std::size_t relation = 0, next = 0;
            bool tainted = false;
        };
        std::vector<Frame> stack;
        for (auto& [cls, start] : byClass)
            for (Node& root : start.nodes) {
                // Already handled in the walk from an earlier row. Each row is entered once, so
                // the work grows with the rows and links, not with the paths.
                if (root.walk != unseen)
                    continue;
                root.walk = open;
                stack.push_back({&start, &root});
                while (!stack.empty()) {
                    Frame& frame = stack.back();
                    if (frame.relation == frame.table->relations.size()) {
                        // All targets have been walked, so the verdict is final. It is copied
                        // before the pop destroys the frame and then passed to the row that led
                        // here.
                        frame.node->tainted = frame.tainted;
                        frame.node->walk = done;
                        const bool tainted = frame.tainted;
                        stack.pop_back();
                        if (!stack.empty())
                            stack.back().tainted |= tainted;
                        continue;
                    }
                    const Relation& relation = frame.table->relations[frame.relation];
                    const auto ids = relation.of(
                        static_cast<std::size_t>(frame.node - frame.table->nodes.data()));
                    if (frame.next == ids.size()) {
                        ++frame.relation;
                        frame.next = 0;
                        continue;
                    }
                    // Cannot be null here: a relation without a target table has no rows, and the
                    // check above has moved past it.
                    Table* targetTable = relation.target;
                    Node* next = &targetTable->nodes[ids.first[frame.next]];
                    // Moved on before the push below, so the walk resumes with the following
                    // target when it returns to this row.
                    ++frame.next;
                    if (next->walk == open)
                        frame.tainted = true; // a cycle through every open row back to it
                    else if (next->walk == done)
                        frame.tainted |= next->tainted;
                    else {
                        // Opened at the push, so a row that links to itself finds itself open and
                        // is tainted.
                        next->walk = open;
                        stack.push_back({targetTable, next}); // `frame` is invalid from here
                    }
                }
            }
    }
};

namespace {

// One graph as a record read builds it: a row that reaches no cycle is its one model, wherever
// reached; a tainted row reached twice is one model, one reached again while its own graph is
// being built is a copy with its plain fields only.
class GraphResolver : public Resolver {
public:
    std::shared_ptr<void> resolve(Table& table, std::size_t row, std::type_index type) override {
        // Refuses a wrong model class, which makes the unchecked pointer casts of the callers
        // valid.
        if (table.kind->type != type)
            return nullptr;
        Node* node = &table.nodes[row];
        // Shared between graphs: its content is the same wherever it is reached.
        if (!node->tainted)
            return node->model;
        // Only rows whose links are finished are in here, so this is a complete model of the
        // current graph.
        if (auto done = built_.find(node); done != built_.end())
            return done->second;
        std::shared_ptr<void> model = table.kind->copy(node->model.get());
        // The row is already being linked further up, so its plain copy ends the recursion. For A
        // and B linking to each other, asking for A gives A with B, and that B holds a second A
        // without links. No model ends up owning itself.
        if (!onPath_.insert(node).second)
            return model;
        table.kind->link(model.get(), table, *node, *this);
        onPath_.erase(node);
        // Recorded only after linking. Recorded earlier, a link back would get the unfinished
        // model and close a ring of shared pointers.
        built_.emplace(node, model);
        return model;
    }

private:
    // Belongs to one graph: a tainted row looks different depending on the row the graph starts
    // from.
    std::unordered_map<const Node*, std::shared_ptr<void>> built_;
    // The tainted rows being linked at the moment, from the start of the graph down to the current
    // row.
    std::unordered_set<const Node*> onPath_;
};

} // namespace

CoreRecordMapping::TableGraph::TableGraph(os::TableReader& reader,
                                          const std::vector<const os::RecordClass*>& classes)
    : tables_(std::make_unique<Tables>()) {
    tables_->read(reader, classes);
    tables_->resolveTargets();
    tables_->markTainted();
    // Rows that reach no cycle only reach such rows: their models are linked once.
    GraphResolver shared;
    // Runs after markTainted(), whose flags decide which models may be linked in place. Linking a
    // tainted one here would spoil the plain copies made from it later.
    for (auto& [cls, table] : tables_->byClass)
        for (Node& node : table.nodes)
            if (!node.tainted)
                table.kind->link(node.model.get(), table, node, shared);
}

// Defined here, where Tables is a complete type, as the unique_ptr needs for deleting it.
CoreRecordMapping::TableGraph::~TableGraph() = default;

template <class M>
std::shared_ptr<M> CoreRecordMapping::TableGraph::model(const os::RecordClass& cls,
                                                        std::int64_t row) {
    // A class whose table was not read and a row id that does not exist both give null.
    Table* table = tables_->table(cls);
    Node* node = table ? table->find(row) : nullptr;
    if (!node)
        return nullptr;
    // A new resolver per call keeps the copies of tainted rows apart between graphs. Models of
    // untainted rows are the same objects in each answer, so a change to one shows in the others.
    return std::static_pointer_cast<M>(GraphResolver().resolve(
        *table, static_cast<std::size_t>(node - table->nodes.data()), typeid(M)));
}

// Only countries and cities are handed out as starting points; the other classes are reached
// through their links.
template std::shared_ptr<ZephCountry> CoreRecordMapping::TableGraph::model(const os::RecordClass&,
                                                                           std::int64_t);
template std::shared_ptr<ZephCity> CoreRecordMapping::TableGraph::model(const os::RecordClass&,
                                                                        std::int64_t);

} // namespace zephbpc
