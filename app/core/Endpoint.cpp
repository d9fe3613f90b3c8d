/*
 * Gives each remote resource its path, token scope and host. path and scope use the case's number
 * as an index into a constant table, while host compares that number with the first package case.
 * A new case therefore needs a table row at the same position, and account cases must stay before
 * packageQA.
 */
#include "app/core/Endpoint.h"

#include <utility>

namespace {

struct EndpointInfo {
    std::string_view path;
    AccessTokenScope scope;
};

using S = AccessTokenScope;

// In case order.
constexpr std::array<EndpointInfo, Endpoint::caseCount> table = {{
    {"/user/login", S::Authorization},
    {"/user/accountinfo", S::Authorization},
    {"/user/profile", S::User},
    {"/user/zendeskticket", S::User},
    {"/deviceapi/getAppContent", S::Device},
    {"/user/signup", S::Authorization},
    {"/user/verifyemail", S::Authorization},
    {"/push/register", S::User},
    {"/rollout/checkupdate", S::Device},
    {"/user/updateemail", S::User},
    {"/user/ipaddress", S::User},
    {"/user/dedicatedipdetail", S::User},
    {"/user/killsession", S::User},
    {"/user/setdesiredoutcome", S::User},
    {"/user/referafriend", S::User},
    {"/user/portforwarding", S::User},
    {"/user/firestoretoken", S::Authorization},
    {"/user/accountstatus", S::Authorization},
    {"/device/setupotherdevices", S::Device},
    {"/mac-2.0/packages/QA/Velmora.deb", S::None},
    {"/mac-2.0/packages/Alpha/Velmora.deb", S::None},
    {"/mac-2.0/packages/Beta/Velmora.deb", S::None},
    {"/mac-2.0/packages/Production/Velmora.deb", S::None},
}};

} // namespace

std::string_view Endpoint::path() const {
    return table[value_].path;
}

AccessTokenScope Endpoint::scope() const {
    return table[value_].scope;
}

Host Endpoint::host() const {
    // Relies on the package cases being last in the enum.
    return value_ >= packageQA ? Host::S3 : Host::AuthenticatedTarvex;
}

// The comparison is exact, so "Beta" gives the production package.
Endpoint Endpoint::package(std::string_view releaseCode) {
    if (releaseCode == "QA")
        return packageQA;
    if (releaseCode == "ALPHA")
        return packageAlpha;
    if (releaseCode == "BETA")
        return packageBeta;
    return packageProduction;
}

namespace {
// Turns the numbers 0 to N-1 into cases, which needs an enum numbered without gaps.
template <std::size_t... I> constexpr auto everyCase(std::index_sequence<I...>) {
    return std::array<Endpoint, sizeof...(I)>{Endpoint(static_cast<Endpoint::Case>(I))...};
}
} // namespace

const std::array<Endpoint, Endpoint::caseCount>& Endpoint::allCases() {
    // Built at compile time and kept for the whole run, so the returned reference stays valid.
    static constexpr auto cases = everyCase(std::make_index_sequence<caseCount>());
    return cases;
}
