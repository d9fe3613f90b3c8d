// The program over the transport of a real deployment: a TLS front end offering HTTP/2 (nghttpx)
// before the journey's devservice, with a certificate from a CA made for the journey, which the
// program trusts through VELMORA_EXTRA_CA_FILE and nothing else does.

#include "devservice/TlsFrontEnd.h"
#include "tests/e2e/JourneyFixture.h"
#include "tests/support/SessionBusTest.h"

#include <algorithm>
#include <memory>

namespace {

using devservice::TlsFrontEnd;

class SecureTransportJourney : public e2e::JourneyFixture {
protected:
    // Every address of the program at the front end.
    QProcessEnvironment overTheFrontEnd() {
        const int port = std::stoi(serviceURL.substr(serviceURL.rfind(':') + 1));
        front = std::make_unique<TlsFrontEnd>(TlsFrontEnd::Options{.backendPort = port});
        QProcessEnvironment extra;
        extra.insert("VELMORA_SERVICE_URL", QString::fromStdString(front->baseUrl()));
        extra.insert("VELMORA_EXTRA_CA_FILE", QString::fromStdString(front->caFile().string()));
        return extra;
    }

    // Whether the front end served a request of `method` to a path that starts with `prefix`
    // and holds `part`.
    bool served(const std::string& method, const std::string& prefix,
                const std::string& part = "") const {
        return std::ranges::any_of(front->served(), [&](const TlsFrontEnd::Served& entry) {
            return entry.method == method && entry.path.starts_with(prefix) &&
                   entry.path.find(part) != std::string::npos && entry.status / 100 == 2;
        });
    }

    std::string servedList() const {
        std::string list;
        for (const auto& entry : front->served())
            list += entry.protocol + " " + entry.method + " " + entry.path + " " +
                    std::to_string(entry.status) + "\n";
        return list + front->errors();
    }

    std::unique_ptr<TlsFrontEnd> front;
};

TEST_F(SecureTransportJourney, SignsInListsLocationsAndTakesAMessageThroughTheFrontEnd) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn(overTheFrontEnd()));
    EXPECT_TRUE(printed("velmora: trusting the certificates of " + front->caFile().string()))
        << appOutput();

    // The inventory the library downloaded through the front end.
    ASSERT_TRUE(openTab("locationTabButton", "searchField")) << servedList();
    ASSERT_TRUE(becomes([&] { return shownNames("rowView").size() > 3; })) << servedList();
    screenshot("01-locations", "mainWindow");

    // A message written to devservice's document store while the program listens through the
    // front end.
    ASSERT_NO_FATAL_FAILURE(publishMessage("tls-journey", "A message over the front end"));
    ASSERT_TRUE(listsMessage("A message over the front end")) << servedList();
    screenshot("02-notifications", "mainWindow");

    // HTTP/2 negotiated: every request but the event streams, which the client may hold on
    // connections of their own, went over it.
    EXPECT_TRUE(served("POST", "/gateway/")) << servedList();
    EXPECT_TRUE(served("GET", "/api/")) << servedList();
    EXPECT_TRUE(served("GET", "/cloud/", "/listen/")) << servedList();
    for (const auto& entry : front->served()) {
        if (entry.path.find("/listen/") == std::string::npos) {
            EXPECT_EQ(entry.protocol, "h2") << entry.method << " " << entry.path;
        }
    }
}

} // namespace
