/*
 * Applies a list of OpenVPN configuration entries, each of which adds, updates or deletes the
 * record of its version. An added version is built with its protocol links and inserted whole. An
 * update edits a detached copy: existing links are refreshed and saved one by one, new links are
 * appended, and the copy is then inserted. Records prepared for insertion also collect in
 * allUpdateobjects_, which is shared by every call on the same service.
 */
#include "ZephBPC/services/OvpnConfigService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/OvpnConfiguration.h"
#include "ZephBPC/records/models/OvpnConfigurationProtocol.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/repositories/ProtocolsRepositoryProtocol.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/ServiceWrites.h"

#include "platform/crypto/Crypto.h"

#include <algorithm>

namespace zephbpc {

OvpnConfigService::OvpnConfigService(
    std::shared_ptr<OvpnConfigurationRepositoryProtocol> repository,
    std::shared_ptr<ProtocolsServiceProtocol> protocolService)
    : repository_(std::move(repository)), protocolService_(std::move(protocolService)) {}

std::vector<std::shared_ptr<OvpnConfiguration>> OvpnConfigService::applyOvpnConfigurations(
    const std::optional<ModelList<OvpnConfigurationModel>>& entries, int& failureCounter) {
    int processedCount = 0;
    for (const auto& entry : ChangeFlags::entries(entries)) {
        if (ChangeFlags::added(*entry))
            addOvpnConfiguration(*entry, processedCount);
        else if (ChangeFlags::changed(*entry))
            updateOvpnConfiguration(*entry, processedCount, failureCounter);
    }
    // However many entries went unwritten, the counter rises by one here. With three entries, two
    // written and one without flags, 2 < 3 adds 1; an empty list gives 0 < 0 and adds nothing. An
    // add for a version already stored is also uncounted and so leads here.
    if (entries && processedCount < static_cast<int>(entries->size()))
        ++failureCounter;
    return allUpdateobjects_;
}

void OvpnConfigService::addOvpnConfiguration(const OvpnConfigurationModel& entry,
                                             int& processedCount) {
    const std::string version = entry.configuration_version.value_or("");
    if (repository_->getOvpnConfiguration(version))
        return;
    auto record = std::make_shared<OvpnConfiguration>();
    record->configuration_version = version;
    for (const auto& protocolEntry : ChangeFlags::entries(entry.protocols)) {
        auto link = std::make_shared<OvpnConfigurationProtocol>();
        // refreshLink finds a link in its configuration's list by this id, so each link needs its
        // own.
        link->ovpnConfigurationId = platform::crypto::randomUuid();
        link->protocols = protocolService_->protocolRepository().findProtocol(
            protocolEntry->protocolName.value_or(""));
        link->configuration = protocolEntry->configuration;
        record->protocols.push_back(link);
    }
    // Listed before the insert, so the record stays in the answer even when the write fails.
    allUpdateobjects_.push_back(record);
    insert(record, processedCount);
}

void OvpnConfigService::updateOvpnConfiguration(const OvpnConfigurationModel& entry,
                                                int& processedCount, int& failureCounter) {
    const std::string version = entry.configuration_version.value_or("");
    auto stored = repository_->getOvpnConfiguration(version);
    if (!stored)
        return;
    // The caller passes only changed entries, so one without the updated flag is a delete. When
    // both flags are set, the update wins and the record is kept.
    if (!ChangeFlags::updated(entry)) {
        if (repository_->deleteOvpnConfiguration(*stored))
            ++processedCount;
        return;
    }
    auto copy = DatabaseHelper::detachedCopy(stored);
    copy->configuration_version = version;
    for (const auto& protocolEntry : ChangeFlags::entries(entry.protocols)) {
        const bool added = ChangeFlags::added(*protocolEntry);
        if (!added && !ChangeFlags::changed(*protocolEntry))
            continue;
        const std::string name = protocolEntry->protocolName.value_or("");
        auto protocol = protocolService_->protocolRepository().findProtocol(name);
        // An unknown protocol is skipped here, whereas addOvpnConfiguration still makes a link for
        // it, without a protocol.
        if (!protocol)
            continue;
        if (auto link = repository_->getOvpnConfigurationProtocol(version, name)) {
            // The added flag outranks deleted: an entry marked added and deleted refreshes its
            // link without deactivating it, while one marked updated and deleted, or only deleted,
            // deactivates it.
            refreshLink(*copy, *link, *protocolEntry, entry, protocol,
                        !added && ChangeFlags::deleted(*protocolEntry), failureCounter);
        } else if (added) {
            auto fresh = std::make_shared<OvpnConfigurationProtocol>();
            fresh->ovpnConfigurationId = platform::crypto::randomUuid();
            fresh->configuration = protocolEntry->configuration;
            fresh->configuration_version = version;
            fresh->protocols = protocol;
            copy->protocols.push_back(fresh);
        }
    }
    allUpdateobjects_.push_back(copy);
    insert(copy, processedCount);
}

void OvpnConfigService::refreshLink(OvpnConfiguration& copy,
                                    const OvpnConfigurationProtocol& stored,
                                    const ProtocolsModel& protocolEntry,
                                    const OvpnConfigurationModel& entry,
                                    const std::shared_ptr<Protocols>& protocol, bool deactivate,
                                    int& failureCounter) {
    // Starting from a copy of the stored link keeps its ovpnConfigurationId, which the search
    // below relies on, and leaves the stored object untouched if the save fails.
    auto link = std::make_shared<OvpnConfigurationProtocol>(stored);
    link->configuration = protocolEntry.configuration;
    link->configuration_version = entry.configuration_version;
    link->protocols = protocol;
    if (deactivate)
        link->active = false;
    // On failure the configuration copy keeps its old link, and the caller still goes on to insert
    // that copy.
    if (!ServiceWrites::save(link)) {
        ++failureCounter;
        return;
    }
    auto old = std::find_if(copy.protocols.begin(), copy.protocols.end(), [&](const auto& listed) {
        // The refreshed link is a new object, so comparing pointers would not find its
        // predecessor; the id does.
        return listed && listed->ovpnConfigurationId == link->ovpnConfigurationId;
    });
    if (old != copy.protocols.end())
        *old = link;
}

void OvpnConfigService::insert(const std::shared_ptr<OvpnConfiguration>& record,
                               int& processedCount) {
    // Only a callback without an error counts, so a failed insert shows up in the comparison at
    // the end of applyOvpnConfigurations.
    repository_->insertOvpnConfiguration(record, [&](std::optional<DatabaseError> error) {
        if (!error)
            ++processedCount;
    });
}

} // namespace zephbpc
