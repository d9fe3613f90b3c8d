/*
 * Applies one channel entry of a delta document to the store. The flags are tested in the order
 * added, updated, deleted, and the first one set decides the path. An add builds a fresh record,
 * an update edits a detached copy, and both end in the same save; a delete works on the stored
 * record directly. Custom attributes and DNS links are left to two helpers set up for each entry.
 */
#include "ZephBPC/services/ChannelsService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/ChannelProtocolDns.h"
#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/CustomAttributeChanges.h"
#include "ZephBPC/services/ProtocolLinkChanges.h"

namespace zephbpc {

namespace {

// Channel links carry the channel's id and every "api_endpoint"; a link refreshed for an added
// protocol keeps its state.
ProtocolLinkChanges<ChannelProtocolDns> linkChanges(ChannelProtocolDnsRepositoryProtocol& links,
                                                    ProtocolsServiceProtocol& protocols,
                                                    DnsServiceProtocol& dns,
                                                    std::int64_t channelId) {
    ProtocolLinkRules<ChannelProtocolDns> rules;
    // The lambdas copy the id but refer to the repository, so the returned rules may outlive this
    // call but not the repository.
    rules.setOwner = [channelId](ChannelProtocolDns& link) { link.channelId = channelId; };
    rules.findLink = [&links, channelId](const std::string& protocol, std::int64_t dnsId) {
        return links.findChannelProtocolDns(channelId, protocol, dnsId);
    };
    rules.findLinks = [&links, channelId](const std::string& protocol) {
        return links.findChannelProtocolDnsList(channelId, protocol);
    };
    rules.addedProtocolActivates = false;
    return {std::move(rules), protocols.protocolRepository(), dns.repository()};
}

} // namespace

ChannelsService::ChannelsService(
    std::shared_ptr<ChannelRepositoryProtocol> channelsRepository,
    std::shared_ptr<ProtocolsServiceProtocol> protocolService,
    std::shared_ptr<DnsServiceProtocol> dnsService,
    std::shared_ptr<ChannelProtocolDnsServiceProtocol> channelProtocolDnsService,
    std::shared_ptr<MasterCustomAttributeService> customAttributeObjService)
    : channelsRepository_(std::move(channelsRepository)),
      protocolService_(std::move(protocolService)), dnsService_(std::move(dnsService)),
      channelProtocolDnsService_(std::move(channelProtocolDnsService)),
      customAttributeObjService_(std::move(customAttributeObjService)) {}

void ChannelsService::applyChannel(const ChannelsModel& entry, int& processedCount,
                                   int& failureCounter) {
    const std::int64_t channelId = entry.channelId.value_or(0);
    const CustomAttributeChanges attributes(customAttributeObjService_->repository());
    // Serves both writing paths: makeLinks for an added entry, applyAll for an updated one.
    const auto links = linkChanges(channelProtocolDnsService_->repository(), *protocolService_,
                                   *dnsService_, channelId);
    if (ChangeFlags::added(entry)) {
        // An id already in use ends the entry with neither counter raised, so applying the same
        // added entry twice counts once at most.
        if (channelsRepository_->findChannel(channelId))
            return;
        auto record = std::make_shared<Channels>();
        record->channelId = channelId;
        record->name = entry.name;
        attributes.appendAll(record->custom_attributes, entry.custom_attributes);
        links.makeLinks(record->protocols, record->channelProtocolDns, entry.protocols);
        save(record, processedCount);
        return;
    }
    if (!ChangeFlags::changed(entry))
        return;
    // A change to an unknown id is dropped silently; an update does not create the channel.
    auto stored = channelsRepository_->findChannel(channelId);
    if (!stored)
        return;
    // The entry is known to be updated or deleted here, so "not updated" means deleted alone. With
    // both flags set this branch is skipped and the channel is updated.
    if (!ChangeFlags::updated(entry)) {
        if (channelsRepository_->deleteChannel(*stored))
            ++processedCount;
        return;
    }
    // Handed to the attribute and link helpers only. A failed final save does not reach it and
    // shows just as a processedCount that did not rise.
    const auto failed = [&] { ++failureCounter; };
    // The edits below go to the copy, and the store sees them when save writes it.
    auto copy = DatabaseHelper::detachedCopy(stored);
    copy->name = entry.name;
    attributes.applyAll(copy->custom_attributes, entry.custom_attributes, failed);
    links.applyAll(copy->channelProtocolDns, entry.protocols, failed);
    save(copy, processedCount);
}

void ChannelsService::save(const std::shared_ptr<Channels>& record, int& processedCount) {
    // The completion uses the caller's counter by reference, so that counter must still exist when
    // it runs. The error value itself goes no further.
    channelsRepository_->insertChannels({record}, [&](std::optional<DatabaseError> error) {
        if (!error)
            ++processedCount;
    });
}

void ChannelsService::forwardResult(
    std::optional<std::vector<std::shared_ptr<zephcore::ZephChannel>>> result,
    const BaseExceptionPtr& error, const ModelsResponse<zephcore::ZephChannel>& response) {
    ServiceResults::forward(std::move(result), error, response);
}

void ChannelsService::forwardResult(std::shared_ptr<zephcore::ZephChannel> result,
                                    const BaseExceptionPtr& error,
                                    const ModelResponse<zephcore::ZephChannel>& response) {
    ServiceResults::forward(std::move(result), error, response);
}

} // namespace zephbpc
