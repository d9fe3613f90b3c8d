/*
 * Describes the Groups record class, which links a group to its protocols, channels, countries,
 * packages, cities and purposes. The primary key is groupId, a string.
 */
#include "ZephBPC/records/models/Groups.h"

#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/Purposes.h"

namespace zephbpc {

const platform::objectstore::RecordClass& Groups::descriptor() {
    // parent_group_id is described as a plain value, not as a link like the lists, so going from a
    // group to its parent takes a lookup by groupId.
    static const platform::objectstore::RecordClass cls =
        describe("Groups")
            .field("groupId", &Groups::groupId)
            .field("name", &Groups::name)
            .field("parent_group_id", &Groups::parent_group_id)
            .field("custom_attributes", &Groups::custom_attributes)
            .field("protocols", &Groups::protocols)
            .field("channels", &Groups::channels)
            .field("countries", &Groups::countries)
            .field("packages", &Groups::packages)
            .field("cities", &Groups::cities)
            .field("purposes", &Groups::purposes)
            .field("active", &Groups::active)
            .primaryKey("groupId")
            .build();
    return cls;
}

} // namespace zephbpc
