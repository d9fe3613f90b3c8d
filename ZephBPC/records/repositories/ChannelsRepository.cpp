/*
 * Answers questions about channels from the stored records. Lookups by package or group find that
 * one record and hand out the channel list of its core model; lookups by protocol go through the
 * ChannelProtocolDns links. The combined lookups fetch two such lists and keep the channels found
 * in both, matched by channelId. These results and errors go to the completion, while findChannel,
 * insertChannels and deleteChannel work on the stored records themselves.
 */
#include "ZephBPC/records/repositories/ChannelsRepository.h"

#include "ZephBPC/records/models/ChannelProtocolDns.h"
#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/repositories/CoreModelLists.h"

#include "frameworks/ZephCore/ZephChannel.h"
#include "frameworks/ZephCore/ZephGroups.h"
#include "frameworks/ZephCore/ZephPackages.h"

namespace zephbpc {

namespace os = platform::objectstore;
using zephcore::ZephChannel;
using zephcore::ZephChannelProtocolDns;
using zephcore::ZephGroups;
using zephcore::ZephPackages;

namespace {

// The channels that an active link ties to the protocol.
CoreModels<ZephChannel> channelsOfProtocol(const std::string& protocol) {
    // Works in two steps: read the active links of the protocol, then the channels whose channelId
    // they carry. Links with channelId 4 and 9 lead to channels 4 and 9.
    return corelists::linkedOwners<Channels, ZephChannel>(
        BaseRepository::fetchActive<ChannelProtocolDns, ZephChannelProtocolDns>(
            corelists::linksOfProtocol(protocol)),
        protocol, &ZephChannelProtocolDns::channelId, "channelId");
}

} // namespace

void ChannelsRepository::getChannels(const CoreModelsCompletion<ZephChannel>& completion) {
    fetchCoreModels<Channels, ZephChannel>({}, true, completion);
}

void ChannelsRepository::getChannel(std::int64_t channelId,
                                    const CoreModelCompletion<ZephChannel>& completion) {
    fetchFirst<Channels, ZephChannel>(os::key("channelId") == channelId, completion);
}

void ChannelsRepository::getChannelsByProtocol(
    const std::string& protocol, const CoreModelsCompletion<ZephChannel>& completion) {
    auto answer = channelsOfProtocol(protocol);
    completion(std::move(answer.models), std::move(answer.error));
}

void ChannelsRepository::getChannelsByPackage(const std::string& packageId,
                                              const CoreModelsCompletion<ZephChannel>& completion) {
    auto answer = corelists::listOfFirst<Packages>(os::key("packageId") == packageId,
                                                   &ZephPackages::channels);
    completion(std::move(answer.models), std::move(answer.error));
}

void ChannelsRepository::getChannelsByPackageAndGroup(
    const std::string& packageId, const std::string& groupId,
    const CoreModelsCompletion<ZephChannel>& completion) {
    // The group must also list the package: a group with the right groupId but without this
    // packageId is not found.
    auto ofGroup = corelists::listOfFirst<Groups>(os::anyOf("packages.packageId") == packageId &&
                                                      os::key("groupId") == groupId,
                                                  &ZephGroups::channels);
    // Without the group there is nothing to compare, so its error is the answer and the package is
    // not read.
    if (ofGroup.error) {
        completion(std::nullopt, ofGroup.error);
        return;
    }
    auto ofPackage = corelists::listOfFirst<Packages>(os::key("packageId") == packageId,
                                                      &ZephPackages::channels);
    // The first list sets the order: group channels 7, 3, 5 and package channels 3, 5, 8 give 3,
    // 5.
    corelists::intersect(ofGroup, ofPackage, &ZephChannel::channelId, completion);
}

void ChannelsRepository::getChannelsByGroup(const std::string& groupId,
                                            const CoreModelsCompletion<ZephChannel>& completion) {
    auto answer =
        corelists::listOfFirst<Groups>(os::key("groupId") == groupId, &ZephGroups::channels);
    completion(std::move(answer.models), std::move(answer.error));
}

void ChannelsRepository::getChannelsByPackageAndProtocols(
    const std::string& packageId, const std::string& protocol,
    const CoreModelsCompletion<ZephChannel>& completion) {
    // The package must itself list the protocol, in any letter case (openvpn finds OPENVPN).
    // Otherwise the package is not found, even if some of its channels are linked to the protocol.
    auto ofPackage = corelists::listOfFirst<Packages>(
        os::key("packageId") == packageId &&
            os::anyOf("protocols.protocol").equalsIgnoringCase(protocol),
        &ZephPackages::channels);
    if (ofPackage.error) {
        completion(std::nullopt, ofPackage.error);
        return;
    }
    // The package's list comes first to keep its order: 9, 4, 6 with protocol channels 4, 9 gives
    // 9, 4.
    corelists::intersect(ofPackage, channelsOfProtocol(protocol), &ZephChannel::channelId,
                         completion);
}

std::shared_ptr<Channels> ChannelsRepository::findChannel(std::int64_t channelId) {
    return findFirst<Channels>(os::key("channelId") == channelId);
}

void ChannelsRepository::insertChannels(const std::vector<std::shared_ptr<Channels>>& records,
                                        const DatabaseCompletion& completion) {
    // DatabaseError::Channel is the error for this kind of record; ZephChannel is the update kind
    // that a committed write records.
    insertRecords(records, DatabaseError::Channel, InventoryUpdateTypes::ZephChannel, completion);
}

bool ChannelsRepository::deleteChannel(const Channels& record) {
    return deleteRecord(record, InventoryUpdateTypes::ZephChannel);
}

} // namespace zephbpc
