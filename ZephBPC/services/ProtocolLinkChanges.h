#pragma once

#include "ZephBPC/network/ProtocolsModel.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/repositories/DnsRepositoryProtocol.h"
#include "ZephBPC/records/repositories/ProtocolsRepositoryProtocol.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/ServiceWrites.h"
#include "ZephBPC/services/ValueRules.h"

#include "platform/crypto/Crypto.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

// What differs between the protocol-DNS links of countries, cities, channels and purposes.
template <class Link> struct ProtocolLinkRules {
    // Sets the owner's key on a link.
    std::function<void(Link&)> setOwner;
    // The owner's stored link to the protocol (name in any case) and DNS entry, or none; and
    // every stored link of the owner to the protocol.
    std::function<std::shared_ptr<Link>(const std::string& protocol, std::int64_t dnsId)> findLink;
    std::function<std::vector<std::shared_ptr<Link>>(const std::string& protocol)> findLinks;
    // Whether a new link takes the entry's "api_endpoint".
    bool apiEndpointOnNewLinks = true;
    // Whether a stored link refreshed for an added protocol, or for an added DNS entry of an
    // updated protocol, takes the entry's "api_endpoint".
    bool apiEndpointOnAddedRefresh = true;
    // Whether a stored link refreshed for an added protocol is made active (else it keeps its
    // state).
    bool addedProtocolActivates = true;
};

// The protocol-DNS links of one owner, built from the owner's "protocols" entries: one link per
// stored protocol and stored DNS entry it names.
template <class Link> class ProtocolLinkChanges {
public:
    using Links = std::vector<std::shared_ptr<Link>>;
    using ProtocolList = std::vector<std::shared_ptr<Protocols>>;
    using Entries = std::optional<ModelList<ProtocolsModel>>;

    ProtocolLinkChanges(ProtocolLinkRules<Link> rules, ProtocolsRepositoryProtocol& protocols,
                        DnsRepositoryProtocol& dns)
        : rules_(std::move(rules)), protocols_(protocols), dns_(dns) {}

    // Of a new owner, whatever the flags: for each entry whose protocol is stored, a new link per
    // DNS entry that is stored, then the protocol itself appended to `protocols`.
    void makeLinks(ProtocolList& protocols, Links& links, const Entries& entries) const {
        for (const auto& entry : ChangeFlags::entries(entries)) {
            auto protocol = protocols_.findProtocol(entry->protocolName.value_or(""));
            if (!protocol)
                continue;
            for (const auto& dnsEntry : ChangeFlags::entries(entry->dns))
                if (auto dns = dns_.findDns(dnsEntry->dns_id.value_or(0)))
                    links.push_back(newLink(*dnsEntry, protocol, dns));
            protocols.push_back(protocol);
        }
    }

    // Of a changed owner, whose (detached) link list is `links`; its protocol list stays as it
    // is. Per entry whose protocol is stored:
    //   added:   per stored DNS entry, a new link, or the stored link refreshed
    //   updated: per stored DNS entry marked added, as above (the link keeps its state); marked
    //            updated or deleted, the stored link refreshed and made active, or inactive
    //   deleted: every stored link of the protocol made inactive
    // A refreshed link is stored at once in a write of its own; `failed` is called for each
    // write that fails. New links are stored with the owner.
    void applyAll(Links& links, const Entries& entries, const std::function<void()>& failed) const {
        for (const auto& entry : ChangeFlags::entries(entries))
            apply(links, *entry, failed);
    }

private:
    enum class Activity { Keep, Active, Inactive };

    void apply(Links& links, const ProtocolsModel& entry,
               const std::function<void()>& failed) const {
        if (!ChangeFlags::added(entry) && !ChangeFlags::changed(entry))
            return;
        const std::string name = entry.protocolName.value_or("");
        auto protocol = protocols_.findProtocol(name);
        if (!protocol)
            return;
        if (ChangeFlags::added(entry) || ChangeFlags::updated(entry)) {
            const bool protocolAdded = ChangeFlags::added(entry);
            for (const auto& dnsEntry : ChangeFlags::entries(entry.dns)) {
                const std::int64_t dnsId = dnsEntry->dns_id.value_or(0);
                auto dns = dns_.findDns(dnsId);
                if (!dns)
                    continue;
                if (protocolAdded || ChangeFlags::added(*dnsEntry)) {
                    auto stored = rules_.findLink(name, dnsId);
                    if (!stored) {
                        links.push_back(newLink(*dnsEntry, protocol, dns));
                        continue;
                    }
                    const Activity activity = protocolAdded && rules_.addedProtocolActivates
                                                  ? Activity::Active
                                                  : Activity::Keep;
                    refresh(links, *stored, *dnsEntry, protocol, dns,
                            rules_.apiEndpointOnAddedRefresh, activity, failed);
                } else if (ChangeFlags::changed(*dnsEntry)) {
                    if (auto stored = rules_.findLink(name, dnsId))
                        refresh(links, *stored, *dnsEntry, protocol, dns, true,
                                ChangeFlags::deleted(*dnsEntry) ? Activity::Inactive
                                                                : Activity::Active,
                                failed);
                }
            }
        } else if (ChangeFlags::deleted(entry)) {
            for (const auto& stored : rules_.findLinks(name)) {
                auto copy = DatabaseHelper::detachedCopy(stored);
                copy->active = false;
                store(links, copy, failed);
            }
        }
    }

    std::shared_ptr<Link> newLink(const ProtocolsDnsModel& entry,
                                  const std::shared_ptr<Protocols>& protocol,
                                  const std::shared_ptr<Dns>& dns) const {
        auto link = std::make_shared<Link>();
        link->id = platform::crypto::randomUuid();
        fill(*link, entry, protocol, dns, rules_.apiEndpointOnNewLinks);
        return link;
    }

    void fill(Link& link, const ProtocolsDnsModel& entry,
              const std::shared_ptr<Protocols>& protocol, const std::shared_ptr<Dns>& dns,
              bool apiEndpoint) const {
        link.multiport_supported = entry.multiport_supported.value_or(false);
        link.port_number = entry.port_number.value_or(0);
        rules_.setOwner(link);
        if (apiEndpoint)
            link.api_endpoint = entry.api_endpoint.value_or(0);
        link.dns = dns;
        link.protocols = protocol;
        if (auto version = ValueRules::text(entry.configuration_version))
            link.configuration_version = std::move(*version);
    }

    void refresh(Links& links, const Link& stored, const ProtocolsDnsModel& entry,
                 const std::shared_ptr<Protocols>& protocol, const std::shared_ptr<Dns>& dns,
                 bool apiEndpoint, Activity activity, const std::function<void()>& failed) const {
        auto copy = std::make_shared<Link>(stored);
        fill(*copy, entry, protocol, dns, apiEndpoint);
        if (activity != Activity::Keep)
            copy->active = activity == Activity::Active;
        store(links, copy, failed);
    }

    // Stores a changed link and puts it in the owner's list in place of its old state.
    static void store(Links& links, const std::shared_ptr<Link>& copy,
                      const std::function<void()>& failed) {
        if (!ServiceWrites::save(copy)) {
            failed();
            return;
        }
        auto old = std::find_if(links.begin(), links.end(),
                                [&](const auto& link) { return link && link->id == copy->id; });
        if (old != links.end())
            *old = copy;
    }

    ProtocolLinkRules<Link> rules_;
    ProtocolsRepositoryProtocol& protocols_;
    DnsRepositoryProtocol& dns_;
};

} // namespace zephbpc
