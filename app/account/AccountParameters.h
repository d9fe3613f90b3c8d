#pragma once

#include "app/core/RequestParameters.h"
#include "app/core/User.h"

// The parameters of a request about the signed-in VPN account, merged over the common ones:
// "username" = the VPN user name and "uuid" = the login's uuid (each "" when not stored), then
// `extra`.
RequestParameters accountParameters(const User& user,
                                    const RequestParameters& extra = RequestParameters::object());
