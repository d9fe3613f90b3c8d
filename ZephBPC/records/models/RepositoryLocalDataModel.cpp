/*
 * Describes the root record from which a whole inventory can be reached. The reseller and the time
 * stamp are single links; the other entities hang on lists, one for each kind. The linked classes
 * describe their own fields, as Packages and Purposes do, so this descriptor names the links and
 * not what lies behind them.
 */
#include "ZephBPC/records/models/RepositoryLocalDataModel.h"

#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/DefaultAccount.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/MasterCustomAttributes.h"
#include "ZephBPC/records/models/OvpnConfiguration.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/Purposes.h"
#include "ZephBPC/records/models/RepoTimestamp.h"
#include "ZephBPC/records/models/Reseller.h"

namespace zephbpc {

const platform::objectstore::RecordClass& RepositoryLocalDataModel::descriptor() {
    // The same field name can lead to different classes: custom_attributes links to
    // MasterCustomAttributes here, whereas in Packages, Protocols and Purposes it links to
    // CustomAttributeObjects. Code that uses this name must know which record it starts from.
    static const platform::objectstore::RecordClass cls =
        describe("RepositoryLocalDataModel")
            .field("id", &RepositoryLocalDataModel::id)
            .field("reseller", &RepositoryLocalDataModel::reseller)
            .field("ovpn_configuration", &RepositoryLocalDataModel::ovpn_configuration)
            .field("default_account", &RepositoryLocalDataModel::default_account)
            .field("custom_attributes", &RepositoryLocalDataModel::custom_attributes)
            .field("protocols", &RepositoryLocalDataModel::protocols)
            .field("data_centers", &RepositoryLocalDataModel::data_centers)
            .field("dns", &RepositoryLocalDataModel::dns)
            .field("packages", &RepositoryLocalDataModel::packages)
            .field("groups", &RepositoryLocalDataModel::groups)
            .field("channels", &RepositoryLocalDataModel::channels)
            .field("countries", &RepositoryLocalDataModel::countries)
            .field("cities", &RepositoryLocalDataModel::cities)
            .field("purposes", &RepositoryLocalDataModel::purposes)
            .field("timestamp", &RepositoryLocalDataModel::timestamp)
            .primaryKey("id")
            .build();
    return cls;
}

} // namespace zephbpc
