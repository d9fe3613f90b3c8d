#pragma once

#include "app/cloud/CloudStoreSchema.h"
#include "app/cloud/DocumentSnapshot.h"
#include "app/core/CoreDataService.h"
#include "app/core/User.h"
#include "tests/app/core/NetworkTestSupport.h"
#include "tests/support/SanitizerTime.h"

#include <memory>
#include <string>

namespace cloudtest {

// A document as a listener hands it over.
inline DocumentSnapshot document(const std::string& path, DocumentData fields = {},
                                 bool fromCache = false) {
    return DocumentSnapshot{*DocumentPath::parse(path), std::move(fields), std::nullopt,
                            {fromCache}};
}

// A network test whose shared message store is a fresh "Velmora.sqlite" of its own, with the
// application's schema.
class CloudTest : public nettest::NetworkTest {
protected:
    CloudTest() : NetworkTest(serviceOptions()) {}

    // A listener holds its stream back while it decodes what it read, which a busy machine (or a
    // sanitizer) can make last many seconds: the service waits for it as a real one would.
    static devservice::DevService::Options serviceOptions() {
        auto options = nettest::serviceOptions();
        options.writeTimeout = std::chrono::duration_cast<std::chrono::seconds>(
            testsupport::scaledForSanitizer(std::chrono::seconds(60)));
        return options;
    }

    void SetUp() override {
        NetworkTest::SetUp();
        auto values = networkInfo();
        values["Product Web Host"] = std::string("www.velmora.com");
        useBundle(values, {resources.path()});
        coreData = std::make_shared<CoreDataService>(
            home.path() / "data" / "app" / "Velmora.sqlite", CloudStoreSchema::migrations());
        CoreDataService::setSharedForTesting(coreData);
    }

    void TearDown() override {
        executor->runUntilIdle();
        CoreDataService::setSharedForTesting(nullptr);
        coreData.reset();
        NetworkTest::TearDown();
    }

    // The signed-in account's VPN user name (none signs out of it).
    void useAccount(const std::optional<std::string>& vpnUsername,
                    const std::optional<std::string>& uuid = "uuid-1") {
        User().setVpnUsername(vpnUsername);
        User().setUuid(uuid);
    }

    // The analytics events sent so far (after the main queue's pending work) of that name.
    std::vector<nettest::RecordingTracking::Sent> events(const std::string& name) {
        executor->runUntilIdle();
        std::vector<nettest::RecordingTracking::Sent> found;
        for (auto& sent : tracking->events())
            if (sent.event == name)
                found.push_back(sent);
        return found;
    }

    std::int64_t rowCount(const std::string& entity) {
        auto rows = coreData->managedObjectContext().fetch("SELECT count(*) FROM " + entity);
        return rows.ok() ? std::get<std::int64_t>(rows.value()[0][0]) : -1;
    }

    std::shared_ptr<CoreDataService> coreData;
};

} // namespace cloudtest
