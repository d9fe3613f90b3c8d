#pragma once

#include "app/core/AccessTokenScope.h"
#include "app/core/Host.h"

#include <array>
#include <string_view>

// The remote resources of the account server and the package bucket. Each case gives its path
// (always beginning with "/", sent exactly as written), its token scope and its host.
class Endpoint {
public:
    enum Case {
        login,
        accountInfo,
        profile,
        zendeskTicket,
        appContent,
        signup,
        verifyEmail,
        pushRegister,
        checkUpdate,
        updateEmail,
        ipAddress,
        dedicatedIpDetail,
        killSession,
        setDesiredOutcome,
        referAFriend,
        portForwarding,
        cloudToken,
        accountStatus,
        setupOtherDevices,
        packageQA,
        packageAlpha,
        packageBeta,
        packageProduction,
    };
    static constexpr std::size_t caseCount = packageProduction + 1;

    constexpr Endpoint(Case value) : value_(value) {}
    constexpr Case value() const { return value_; }

    std::string_view path() const;
    AccessTokenScope scope() const;
    // AuthenticatedTarvex for every account case, S3 for the package cases; never Tarvex.
    Host host() const;

    // The package of a build channel ("Release Code"): "QA", "ALPHA" and "BETA" pick their own,
    // any other code the production package.
    static Endpoint package(std::string_view releaseCode);

    static const std::array<Endpoint, caseCount>& allCases();

    friend constexpr bool operator==(Endpoint a, Endpoint b) { return a.value_ == b.value_; }

private:
    Case value_;
};
