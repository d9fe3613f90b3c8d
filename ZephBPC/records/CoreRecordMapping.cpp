#include "ZephBPC/records/CoreRecordMapping.h"

#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/RepositoryLocalDataModel.h"

#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "platform/objectstore/RecordClass.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zephbpc {

namespace os = platform::objectstore;
using namespace zephcore;

namespace {

// The keys of each core model class, as its JSON form writes them, with their members.
template <class V, class S>
void coreFields(V& v, S& m) requires std::is_same_v<std::remove_const_t<S>, ZephCountry> {
    v("country", m.country);
    v("name", m.name);
    v("cities", m.cities);
    v("latitude", m.latitude);
    v("longitude", m.longitude);
    v("latency", m.latency);
    v("rank", m.rank);
    v("iso_code", m.iso_code);
    v("isSmartDialingSupported", m.isSmartDialingSupported);
    v("is_virtual", m.isVirtual);
    v("acknowledgement_server", m.acknowledgement_server);
    v("dataCenters", m.dataCenters);
    v("protocols", m.protocols);
    v("custom_attributes", m.custom_attributes);
    v("countryProtocolDns", m.countryProtocolDns);
    v("active", m.active);
}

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
    v("id", m.id);
    v("reseller", m.reseller);
    v("ovpn_configuration", m.ovpn_configuration);
    v("default_account", m.default_account);
    v("custom_attributes", m.custom_attributes);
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

// A record class's fields by JSON key (writing) or by name (reading).
const os::Field* fieldNamed(const os::RecordClass& cls, std::string_view name, bool byJsonKey) {
    using Index = std::map<std::string, const os::Field*, std::less<>>;
    thread_local std::unordered_map<const os::RecordClass*, Index> byKey, byName;
    auto& table = (byJsonKey ? byKey : byName)[&cls];
    if (table.empty())
        for (const os::Field& field : cls.fields()) {
            if (byJsonKey && !field.jsonKey())
                continue;
            table.emplace(byJsonKey ? *field.jsonKey() : field.name(), &field);
        }
    auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

// Core models into records.
class RecordBuilder {
public:
    std::shared_ptr<RepositoryLocalDataModel> build(const ZephLocalDataModel& model) {
        // The top-level protocols first, so that every other protocol of their name is theirs.
        std::vector<std::pair<const ZephProtocol*, os::RecordPtr>> protocols;
        for (const auto& protocol : model.protocols)
            if (protocol && !built_.count(protocol.get())) {
                auto record = Protocols::descriptor().create();
                built_[protocol.get()] = record;
                topLevel_.try_emplace(protocol->protocol, record);
                protocols.emplace_back(protocol.get(), record);
            }
        for (const auto& [protocol, record] : protocols)
            fill(*record, *protocol);
        auto root = RepositoryLocalDataModel::descriptor().create();
        fill(*root, model);
        return std::static_pointer_cast<RepositoryLocalDataModel>(root);
    }

    template <class M> os::RecordPtr record(const os::RecordClass& cls, const M& model) {
        if (auto known = built_.find(&model); known != built_.end())
            return known->second;
        if constexpr (std::is_same_v<M, ZephProtocol>) {
            // A switch entry or a copy: the protocol of that name stored once.
            if (auto top = topLevel_.find(model.protocol); top != topLevel_.end())
                return built_[&model] = top->second;
            if (auto named = named_.find(model.protocol); named != named_.end())
                return built_[&model] = named->second;
        }
        auto record = cls.create();
        built_[&model] = record;
        if constexpr (std::is_same_v<M, ZephProtocol>)
            named_.emplace(model.protocol, record);
        fill(*record, model);
        return record;
    }

private:
    template <class M> void fill(os::Record& record, const M& model) {
        Visitor visitor{*this, record};
        coreFields(visitor, model);
    }

    struct Visitor {
        RecordBuilder& builder;
        os::Record& record;

        const os::Field* field(std::string_view key) const {
            return fieldNamed(record.recordClass(), key, true);
        }
        void set(std::string_view key, os::Value value) const {
            if (const os::Field* f = field(key))
                f->set(record, std::move(value));
        }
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
            if (value && f && f->kind() == os::FieldKind::Link)
                f->set(record, builder.record(f->target(), *value));
        }
        template <class M>
        void operator()(std::string_view key, const std::vector<std::shared_ptr<M>>& list) const {
            const os::Field* f = field(key);
            if (!f || f->kind() != os::FieldKind::List)
                return;
            os::RecordList records;
            records.reserve(list.size());
            for (const auto& element : list)
                if (element)
                    records.push_back(builder.record(f->target(), *element));
            f->set(record, std::move(records));
        }
    };

    std::unordered_map<const void*, os::RecordPtr> built_;
    std::map<std::optional<std::string>, os::RecordPtr> topLevel_;
    std::map<std::optional<std::string>, os::RecordPtr> named_;
};

// Records into core models.
struct ModelVisitor {
    CoreRecordMapping::Reader& reader;
    const os::Record& record;

    std::optional<os::Value> value(std::string_view name) const {
        if (const os::Field* f = fieldNamed(record.recordClass(), name, false))
            return f->get(record);
        return std::nullopt;
    }
    void operator()(std::string_view key, std::optional<std::string>& member) const {
        if (auto v = value(key); v && std::holds_alternative<std::string>(*v))
            member = std::get<std::string>(std::move(*v));
    }
    void operator()(std::string_view key, std::string& member) const {
        if (auto v = value(key); v && std::holds_alternative<std::string>(*v))
            member = std::get<std::string>(std::move(*v));
    }
    void operator()(std::string_view key, std::int64_t& member) const {
        if (auto v = value(key); v && std::holds_alternative<std::int64_t>(*v))
            member = std::get<std::int64_t>(*v);
    }
    void operator()(std::string_view key, double& member) const {
        if (auto v = value(key)) {
            if (auto* d = std::get_if<double>(&*v))
                member = *d;
            else if (auto* i = std::get_if<std::int64_t>(&*v))
                member = static_cast<double>(*i);
        }
    }
    void operator()(std::string_view key, bool& member) const {
        if (auto v = value(key); v && std::holds_alternative<bool>(*v))
            member = std::get<bool>(*v);
    }
    template <class M> void operator()(std::string_view key, std::shared_ptr<M>& member) const {
        if (auto v = value(key))
            if (auto* target = std::get_if<os::RecordPtr>(&*v); target && *target)
                member = reader.read<M>(**target);
    }
    template <class M>
    void operator()(std::string_view key, std::vector<std::shared_ptr<M>>& member) const {
        auto v = value(key);
        auto* list = v ? std::get_if<os::RecordList>(&*v) : nullptr;
        if (!list)
            return;
        member.clear();
        member.reserve(list->size());
        for (const auto& element : *list)
            if (element)
                member.push_back(reader.read<M>(*element));
    }
};

} // namespace

std::shared_ptr<RepositoryLocalDataModel>
CoreRecordMapping::inventoryRecord(const ZephLocalDataModel& model) {
    return RecordBuilder().build(model);
}

template <class M> std::shared_ptr<M> CoreRecordMapping::Reader::read(const os::Record& record) {
    if (auto known = read_.find(&record); known != read_.end())
        return std::static_pointer_cast<M>(known->second);
    auto model = std::make_shared<M>();
    read_[&record] = model;
    ModelVisitor visitor{*this, record};
    coreFields(visitor, *model);
    if constexpr (std::is_same_v<M, ZephCountry>) {
        // The record's own name of the flag, as the core model also reads it.
        if (auto isVirtual = visitor.value("isVirtual");
            isVirtual && std::holds_alternative<bool>(*isVirtual))
            model->isVirtual = std::get<bool>(*isVirtual);
    }
    return model;
}

template std::shared_ptr<ZephCountry> CoreRecordMapping::Reader::read(const os::Record&);
template std::shared_ptr<ZephCity> CoreRecordMapping::Reader::read(const os::Record&);
template std::shared_ptr<ZephProtocol> CoreRecordMapping::Reader::read(const os::Record&);
template std::shared_ptr<ZephChannel> CoreRecordMapping::Reader::read(const os::Record&);
template std::shared_ptr<ZephGroups> CoreRecordMapping::Reader::read(const os::Record&);
template std::shared_ptr<ZephPackages> CoreRecordMapping::Reader::read(const os::Record&);

} // namespace zephbpc
