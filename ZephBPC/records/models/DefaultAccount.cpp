/*
 * Describes the DefaultAccount record class, keyed by id.
 */
#include "ZephBPC/records/models/DefaultAccount.h"

namespace zephbpc {

const platform::objectstore::RecordClass& DefaultAccount::descriptor() {
    // vpn_password is described like the other fields; its handling in the keychain is not
    // expressed here.
    static const platform::objectstore::RecordClass cls =
        describe("DefaultAccount")
            .field("id", &DefaultAccount::id)
            .field("vpn_username", &DefaultAccount::vpn_username)
            .field("vpn_password", &DefaultAccount::vpn_password)
            .field("active", &DefaultAccount::active)
            .primaryKey("id")
            .build();
    return cls;
}

} // namespace zephbpc
