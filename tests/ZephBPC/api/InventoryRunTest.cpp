/*
 * Tests what a download run leaves in the database, above all when something goes wrong on the
 * way. A test starts from a completed first download, changes what the service will answer,
 * sometimes arms a fault in the object store, and starts another run. It then compares queries and
 * the stored time stamp with those from before. The stamp is the key to recovery: the next delta
 * is asked for from it, so it may move on just when the whole delta has been stored.
 */
#include "tests/ZephBPC/api/FacadeFixture.h"

#include "ZephBPC/records/models/RepoTimestamp.h"
#include "ZephBPC/services/LocalInventoryData.h"

#include <mutex>

using namespace facadetest;
using platform::json::Json;
using platform::objectstore::FaultPoint;

namespace {

// Adds snapshots of the stored inventory, ready-made changes on the service's side, and a helper
// that runs one download to its end.
class InventoryRunTest : public FacadeTest {
protected:
    // What the application asks, in short: each country's slug, name and data centres, and
    // the city's name and data centres (generated link ids left out).
    std::vector<std::string> appQueries() {
        // The key of the list is a parameter because the two answers spell it differently: a
        // country has dataCenters, a city data_centers.
        auto describe = [](const Json& location, const char* dataCenters) {
            std::string text = location.value("country", "") + ":" + location.value("name", "");
            for (const auto& dataCenter : location.value(dataCenters, Json::array()))
                text += " " + dataCenter.value("hostname", "");
            return text;
        };
        std::vector<std::string> answers;
        for (const auto& country : query("getCountriesByProtocol", {"UDP"}).value)
            answers.push_back(describe(country, "dataCenters"));
        answers.push_back(describe(query("getCountry", {"DE"}).value, "dataCenters"));
        answers.push_back(describe(query("getCity", {"1000"}).value, "data_centers"));
        // The number of countries goes last, so a test can read it with back().
        answers.push_back(std::to_string(query("getCountries").value.size()));
        return answers;
    }

    std::vector<std::int64_t> storedTimestamps() {
        std::vector<std::int64_t> stamps;
        // The database is read on the library's own queue, where its writes are made; sync returns
        // when the read is done, so the list is complete on return.
        manager->sync([&] {
            for (const auto& stamp : zephbpc::DatabaseHelper::get<zephbpc::RepoTimestamp>())
                stamps.push_back(stamp->localTimeStamp);
        });
        return stamps;
    }

    // Another inventory: other names, one country fewer, a later time stamp.
    static Json nextInventory() {
        // A different seed changes the names, so a mix of old and new records would show in
        // appQueries. Removing one country changes the count as well, to 59.
        inventorygen::Options options;
        options.seed = 5;
        options.timestamp = 1700007200;
        Json document = inventorygen::generateInventory(options);
        document["countries"].erase(document["countries"].begin());
        return document;
    }

    // The service answers the delta from 1700000000 to 1700000100 with these changes.
    void offerDelta(Json changes) {
        // The stored document gets the new time stamp too, so both sources agree on how far the
        // inventory has moved. Any extras in `changes` are replaced.
        Json current = inventorygen::generateInventory({});
        current["extras"]["time_stamp"] = 1700000100;
        service.inventory().setDocument(current);
        changes["extras"] = {{"time_stamp", 1700000100}};
        service.inventory().addDelta(1700000000, changes);
    }

    // Returns a copy, since the events list may grow later. It needs an earlier finished run, as
    // after startAndDownload; if the wait times out, the expectation fails and that earlier run is
    // what comes back.
    RunEvent download(const std::function<void()>& start) {
        start();
        EXPECT_TRUE(awaitRun());
        return *last(RunEvent::Kind::runFinished);
    }
};

// Makes the first, second and third write, then the first, second and third commit, fail in turn.
// A full store either happens whole or not at all, so the queries must match the old inventory
// completely or the new one completely.
TEST_F(InventoryRunTest, AFailedWriteAtAnyStepOfAFullStoreKeepsTheOldInventory) {
    startAndDownload();
    service.inventory().setDocument(nextInventory());

    bool sawFailure = false;
    for (FaultPoint point : {FaultPoint::Write, FaultPoint::Commit}) {
        for (int step = 1; step <= 3; ++step) {
            const auto old = appQueries();
            // Armed after the snapshot and cleared straight after the run. A fault that was not
            // reached would otherwise hit the next round.
            faults->failAt(point, step);
            const RunEvent run = download([&] { manager->getInventoryFromS3(); });
            faults->clear();
            SCOPED_TRACE(std::string(point == FaultPoint::Write ? "write" : "commit") + " " +
                         std::to_string(step));
            // An error means that the store was undone: the run reports 7206 and all the answers
            // are as before. Without an error the new inventory must be there in full.
            if (run.error) {
                sawFailure = true;
                EXPECT_EQ(run.error->errorCode, 7206);
                EXPECT_EQ(appQueries(), old) << "step " << step;
            } else {
                // The write that failed came after the store: the new inventory is whole.
                const auto stored = appQueries();
                EXPECT_NE(stored, old);
                EXPECT_EQ(stored.back(), "59");
                // Back to the first inventory for the next step.
                service.inventory().setDocument(inventorygen::generateInventory({}));
                // The next round needs an old inventory that differs from the one on offer,
                // otherwise the check that they differ could not hold.
                ASSERT_EQ(download([&] { manager->getInventoryFromS3(); }).error, nullptr);
                service.inventory().setDocument(nextInventory());
            }
        }
    }
    // Guards the loop itself: if no fault had reached the store, each round would have taken the
    // other branch and nothing about failure would have been tested.
    EXPECT_TRUE(sawFailure);
}

// Five replies that give no document, each with its own code: an accepted header without a body, a
// body without a header, a refusing response code, text that is not JSON, and an HTTP error.
TEST_F(InventoryRunTest, AReplyWithoutADocumentStoresNothing) {
    startAndDownload();
    const auto old = appQueries();
    const auto stamps = storedTimestamps();

    struct Case {
        std::string body;
        int status;
        std::int64_t code;
    };
    const Case cases[] = {
        {R"({"header": {"response_code": 1, "message": "OK"}})", 200, 7503},
        {R"({"body": {"countries": []}})", 200, 5081},
        {R"({"header": {"response_code": 10011, "message": "Moved"}, "body": {}})", 200, 7204},
        {"not json", 200, 7202},
        {"", 503, 7203},
    };
    for (const auto& c : cases) {
        // The added route answers in place of the stored document, and the one added in the next
        // round replaces it in turn.
        service.addRoute(
            {.method = "GET", .path = storedDocument, .status = c.status, .body = c.body});
        const RunEvent run = download([&] { manager->getInventoryFromS3(); });
        ASSERT_NE(run.error, nullptr) << c.body;
        EXPECT_EQ(run.error->errorCode, c.code) << c.body;
        // The snapshot is taken once for all cases. Because none of them stores anything, the same
        // answers stay valid to the end of the loop.
        EXPECT_EQ(appQueries(), old) << c.body;
        EXPECT_EQ(storedTimestamps(), stamps);
    }
}

// The delta deletes France and its commit fails. The stamp stays at 1700000000, so the next run
// asks from the same point, gets the same delta, and this time deletes France and moves on to
// 1700000100.
TEST_F(InventoryRunTest, AFailedDeltaKeepsItsTimeStampAndIsFetchedAgain) {
    startAndDownload();
    ASSERT_EQ(storedTimestamps(), std::vector<std::int64_t>{1700000000});
    Json current = inventorygen::generateInventory({});
    current["extras"]["time_stamp"] = 1700000100;
    service.inventory().setDocument(current);
    service.inventory().addDelta(
        1700000000, {{"countries", Json::array({{{"country", "FR"}, {"deleted", true}}})},
                     {"extras", {{"time_stamp", 1700000100}}}});

    const std::string fromStored = "/api/bpc/v3/reseller/inventory/shared/mac/1700000000";
    // Counted beforehand, so the check at the end does not depend on what the start-up run asked
    // for.
    const auto asked = service.requests("GET", fromStored).size();
    faults->failAt(FaultPoint::Commit);
    const RunEvent failed = download([&] { manager->getInventoryFromApi(); });
    ASSERT_NE(failed.error, nullptr);
    EXPECT_EQ(failed.error->errorCode, 7206);
    EXPECT_EQ(storedTimestamps(), std::vector<std::int64_t>{1700000000});
    EXPECT_EQ(query("getCountry", {"FR"}).value["country"], "FR");
    // The next header check refreshes.
    manager->sync([&] {
        // A failed run leaves no date for the stored document, so the check has nothing to match
        // and cannot take the inventory for current.
        EXPECT_FALSE(zephbpc::LocalInventoryData::databaseFileInformation()->lastModified);
    });

    // The fault is not cleared here: it is used up by the commit it broke, so this run goes
    // through.
    const RunEvent again = download([&] { manager->getInventoryFromApi(); });
    EXPECT_EQ(again.error, nullptr);
    // Two more requests on the same path, the failed run's and this one's; had the stamp moved,
    // the second would have gone to another path.
    EXPECT_EQ(service.requests("GET", fromStored).size(), asked + 2);
    EXPECT_EQ(storedTimestamps(), std::vector<std::int64_t>{1700000100});
    EXPECT_EQ(query("getCountry", {"FR"}).code(), 7301);
}

// Whatever the change, a write that does not commit fails the delta and keeps the time stamp,
// also where the service itself only leaves the entry out of its processed count.
TEST_F(InventoryRunTest, EveryKindOfFailedDeltaWriteKeepsTheTimeStamp) {
    startAndDownload();
    // Each delta holds a single change, so the commit that fails belongs to it. Deleting, updating
    // and adding are covered, over cities, channels, accounts and attributes.
    const Json changes[] = {
        {{"cities", Json::array({{{"id", 1000}, {"deleted", true}}})}},
        {{"cities", Json::array({{{"id", 1000}, {"updated", true}, {"name", "Renamed"}}})}},
        {{"cities", Json::array({{{"id", 990001}, {"country", "DE"}, {"added", true}}})}},
        {{"channels", Json::array({{{"id", 1}, {"updated", true}, {"name", "Renamed"}}})}},
        {{"default_account",
          Json::array({{{"vpn_username", "second"}, {"vpn_password", "p"}, {"added", true}}})}},
        {{"custom_attributes",
          Json::array(
              {{{"id", "ca-new"}, {"type", "int"}, {"attribute", "new"}, {"added", true}}})}},
    };
    Json current = inventorygen::generateInventory({});
    current["extras"]["time_stamp"] = 1700000100;
    service.inventory().setDocument(current);
    // Taken by copy because the time stamp is added to it. All the deltas start from 1700000000,
    // which works as long as the failed round before has left the stamp there.
    for (Json delta : changes) {
        delta["extras"] = {{"time_stamp", 1700000100}};
        service.inventory().addDelta(1700000000, delta);
        faults->failAt(FaultPoint::Commit);
        const RunEvent failed = download([&] { manager->getInventoryFromApi(); });
        faults->clear();
        ASSERT_NE(failed.error, nullptr) << delta.dump();
        EXPECT_EQ(failed.error->errorCode, 7206) << delta.dump();
        EXPECT_EQ(storedTimestamps(), std::vector<std::int64_t>{1700000000}) << delta.dump();
    }
}

// A write that fails inside a delta fails alone: the other changes are kept, the run fails and
// the time stamp stays. A country or city whose own fields change keeps its lists.
TEST_F(InventoryRunTest, ADeltaGoesOnPastAFailedWriteAndKeepsTheListsItDoesNotChange) {
    startAndDownload();
    // Gives the name, then a fixed mark, then the host names, as in "Name | host1 host2", so that
    // the name and the list can be compared apart.
    const auto describe = [this](const char* operation, const char* key, const char* list) {
        const Json answer = query(operation, {key}).value;
        std::string text = answer.value("name", "") + " |";
        for (const auto& member : answer.value(list, Json::array()))
            text += " " + member.value("hostname", "");
        return text;
    };
    const std::string germany = describe("getCountry", "DE", "dataCenters");
    const std::string france = describe("getCountry", "FR", "dataCenters");
    const std::string city = describe("getCity", "1000", "data_centers");
    // An entry without an added, updated or deleted flag. Sent along with a changed country or
    // city, it must leave the stored list as it is.
    const Json unflagged = Json::array({{{"id", 1}, {"name", "ignored"}}});
    // The first code is sent in lower case on purpose: "de" has to find the stored country DE.
    offerDelta({{"countries",
                 Json::array({{{"country", "de"},
                               {"name", "Renamed DE"},
                               {"updated", true},
                               {"data_centers", unflagged}},
                              {{"country", "FR"}, {"name", "Renamed FR"}, {"updated", true}}})},
                {"cities", Json::array({{{"id", 1000},
                                         {"updated", true},
                                         {"name", "Renamed city"},
                                         {"data_centers", unflagged}}})}});

    faults->failAt(FaultPoint::Commit, 2); // France's write
    const RunEvent failed = download([&] { manager->getInventoryFromApi(); });
    faults->clear();
    ASSERT_NE(failed.error, nullptr);
    EXPECT_EQ(failed.error->errorCode, 7206);
    // Two of the three changes are kept below, yet the stamp does not move, so the next run asks
    // for the whole delta again and France gets another chance.
    EXPECT_EQ(storedTimestamps(), std::vector<std::int64_t>{1700000000});
    // Cuts the name off: "Name | host1" gives " | host1". The mark is in each text that describe
    // returns, so find succeeds even for an empty list.
    const auto rest = [](const std::string& text) { return text.substr(text.find(" |")); };
    EXPECT_EQ(describe("getCountry", "DE", "dataCenters"), "Renamed DE" + rest(germany));
    // Compared in full, name included, because France's own write is the one that failed.
    EXPECT_EQ(describe("getCountry", "FR", "dataCenters"), france);
    EXPECT_EQ(describe("getCity", "1000", "data_centers"), "Renamed city" + rest(city));
}

// A country that a delta adds is known to the rest of that delta: its cities, added or moved to
// it in any letter case, belong to it.
TEST_F(InventoryRunTest, CitiesOfADeltaFindTheCountryItAdds) {
    startAndDownload();
    // The country is added as "qq" and the cities refer to it as "QQ" and "Qq", so the lookup must
    // see a country written earlier in the same delta and ignore letter case.
    offerDelta(
        {{"countries", Json::array({{{"country", "qq"}, {"name", "New"}, {"added", true}}})},
         {"cities",
          Json::array({{{"id", 990001}, {"country", "QQ"}, {"name", "Added"}, {"added", true}},
                       {{"id", 1000}, {"country", "Qq"}, {"name", "Moved"}, {"updated", true}}})}});

    const RunEvent run = download([&] { manager->getInventoryFromApi(); });
    EXPECT_EQ(run.error, nullptr);
    EXPECT_EQ(storedTimestamps(), std::vector<std::int64_t>{1700000100});
    // The two cities differ in the spelling they end up with: the added one keeps the code from
    // its own entry, while the moved one answers with the stored country's.
    EXPECT_EQ(query("getCity", {"990001"}).value["country"], "QQ") << "as sent";
    EXPECT_EQ(query("getCity", {"1000"}).value["country"], "qq") << "as stored";
}

// A delta is one transaction: when its final commit fails nothing of it is kept (not even the
// writes that went through), the time stamp stays and the run fails like a failed write.
TEST_F(InventoryRunTest, ADeltaWhoseFinalCommitFailsKeepsNothing) {
    startAndDownload();
    offerDelta({{"countries", Json::array({{{"country", "FR"}, {"deleted", true}}})},
                {"cities", Json::array({{{"id", 1000}, {"updated", true}, {"name", "Renamed"}}})}});
    // The name is read from the library, not written out here, so the test does not depend on what
    // the generator calls the city.
    const auto cityBefore = query("getCity", {"1000"}).value["name"];

    // This fault hits the commit that closes the whole delta. The Commit fault used above breaks a
    // single write inside it, after which the other changes are kept.
    faults->failAt(FaultPoint::BatchCommit);
    const RunEvent failed = download([&] { manager->getInventoryFromApi(); });
    faults->clear();
    ASSERT_NE(failed.error, nullptr);
    EXPECT_EQ(failed.error->errorCode, 7206);
    EXPECT_EQ(storedTimestamps(), std::vector<std::int64_t>{1700000000});
    EXPECT_EQ(query("getCountry", {"FR"}).value["country"], "FR");
    EXPECT_EQ(query("getCity", {"1000"}).value["name"], cityBefore);

    // The same delta is offered again because the stamp did not move, and now both of its changes
    // arrive together.
    const RunEvent again = download([&] { manager->getInventoryFromApi(); });
    EXPECT_EQ(again.error, nullptr);
    EXPECT_EQ(query("getCountry", {"FR"}).code(), 7301);
    EXPECT_EQ(query("getCity", {"1000"}).value["name"], "Renamed");
}

// What the inventory API answers decides the source that answers and how the document is stored:
// a request the object cannot read (1001), cannot complete (1003) or that the server refuses
// (1006) falls back to the stored document, which replaces the inventory in full; a reply to the
// time-stamped request is a delta unless the document says `override`, which is stored in full.
TEST_F(InventoryRunTest, TheApiAnswerDecidesTheSourceAndHowTheDocumentIsStored) {
    // Runs five API answers in order against one database. Each case begins from the inventory and
    // the time stamp the one before left, so the rows cannot be reordered freely.
    startAndDownload();
    // The placeholder matches any time stamp, so one route serves all the cases although each asks
    // from a new stamp.
    const std::string api = "/api/bpc/v3/reseller/inventory/shared/mac/:stamp";
    // Set by the test's thread, called on the service's: a request a client sends again may
    // still be answered while the next case sets its answer.
    std::mutex answerMutex;
    std::function<devservice::Response()> apiAnswer;
    const auto answerWith = [&](std::function<devservice::Response()> answer) {
        std::lock_guard lock(answerMutex);
        apiAnswer = std::move(answer);
    };
    service.addRoute({.method = "GET", .path = api, .handler = [&](const devservice::Request&) {
                          // Copied under the lock and called outside it, so building a reply does
                          // not hold up the test thread, and replacing the answer cannot pull it
                          // away during the call.
                          std::function<devservice::Response()> answer;
                          {
                              std::lock_guard lock(answerMutex);
                              answer = apiAnswer;
                          }
                          return answer();
                      }});
    const auto envelope = [](const Json& body) {
        return devservice::Response::json(
            {{"header", {{"response_code", 1}, {"message", "OK"}}}, {"body", body}});
    };
    // The generated inventory less its last `fewer` countries, with a later time stamp.
    const auto inventoryLess = [](int fewer, std::int64_t stamp) {
        // With `fewer` at 0 the range is empty and the document stays whole.
        Json document = inventorygen::generateInventory({});
        document["countries"].erase(document["countries"].end() - fewer,
                                    document["countries"].end());
        document["extras"]["time_stamp"] = stamp;
        return document;
    };
    const std::size_t all = query("getCountries").value.size();

    struct Case {
        const char* what;
        // A function, because the stamp is not known until the loop reaches the case.
        std::function<void(std::int64_t stamp)> answer; // sets up the API and the stored document
        const char* source;
        std::size_t countries;   // stored afterwards
        std::string germanyName; // "": as generated
    };
    // The first four cases drop one, two, three and four countries. The count left afterwards
    // therefore tells which document was stored, and a case that stored nothing would show the
    // count of the one before.
    const Case cases[] = {
        {"refused (1006)",
         [&](std::int64_t stamp) {
             answerWith([] { return devservice::Response::text("", 503); });
             service.inventory().setDocument(inventoryLess(1, stamp));
         },
         "S3AmazonApi", all - 1, ""},
        {"not readable (1001)",
         [&](std::int64_t stamp) {
             answerWith([] { return devservice::Response::text("not json"); });
             service.inventory().setDocument(inventoryLess(2, stamp));
         },
         "S3AmazonApi", all - 2, ""},
        {"cut off (1003)",
         [&](std::int64_t stamp) {
             // The reply itself is valid and has all the countries; the closed connection is what
             // spoils it. Storing it by mistake would give `all`, not `all - 3`. The stamp is
             // captured by value because the answer runs after this function has returned.
             answerWith([&, stamp] { return envelope(inventoryLess(0, stamp)); });
             service.setFault("GET", api, {.closeConnection = true});
             service.inventory().setDocument(inventoryLess(3, stamp));
         },
         "S3AmazonApi", all - 3, ""},
        {"a delta marked override",
         [&](std::int64_t stamp) {
             Json document = inventoryLess(4, stamp);
             document["extras"]["override"] = true;
             answerWith([&, document] { return envelope(document); });
         },
         "InventoryApi", all - 4, ""},
        {"a delta",
         [&](std::int64_t stamp) {
             // Lists one country out of many. Taken as a full document it would leave a single
             // country, so the unchanged count of `all - 4` shows that it was applied as a delta.
             const Json delta = {
                 {"countries",
                  Json::array({{{"country", "DE"}, {"name", "Renamed"}, {"updated", true}}})},
                 {"extras", {{"time_stamp", stamp}, {"override", false}}}};
             answerWith([&, delta] { return envelope(delta); });
         },
         "InventoryApi", all - 4, "Renamed"},
    };
    // The single stamp of the start-up run; each case adds 100 to it.
    std::int64_t stamp = storedTimestamps().front();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built before the stamp moves on, since the library asks from the stamp it has stored and
        // not from the one it is about to receive.
        const std::string asked =
            "/api/bpc/v3/reseller/inventory/shared/mac/" + std::to_string(stamp);
        const auto apiRequests = service.requests("GET", asked).size();
        const auto storageRequests = service.requests("GET", storedDocument).size();
        stamp += 100;
        c.answer(stamp);

        const RunEvent run = download([&] { manager->getInventoryFromApi(); });
        // Cleared before the next case, whose reply must get through on the same route.
        service.clearFaults();
        EXPECT_EQ(run.error, nullptr);
        EXPECT_EQ(run.source, c.source);
        // At least one and not exactly one, because a client may send a request again after its
        // connection was cut. The stored document below is counted exactly: once on a fallback,
        // otherwise not at all.
        EXPECT_GE(service.requests("GET", asked).size(), apiRequests + 1);
        EXPECT_EQ(service.requests("GET", storedDocument).size(),
                  storageRequests + (run.source == "S3AmazonApi" ? 1 : 0));
        EXPECT_EQ(query("getCountries").value.size(), c.countries);
        // A fallback counts as a success too, so the stamp moves on in each case, whichever source
        // the document came from.
        EXPECT_EQ(storedTimestamps(), std::vector<std::int64_t>{stamp});
        if (!c.germanyName.empty()) {
            EXPECT_EQ(query("getCountry", {"DE"}).value["name"], c.germanyName);
        }
    }
}

TEST_F(InventoryRunTest, OneRunAtATime) {
    startAndDownload();
    // The delay keeps the first run under way while the second call comes in, which is then
    // dropped and not queued.
    service.setFault("GET", storedDocument, {.delay = 300ms});
    manager->getInventoryFromS3();
    manager->getInventoryFromS3();
    ASSERT_TRUE(awaitRun());
    // The condition never holds, so this drives the executor for the full 500 ms, longer than the
    // delay, to give an unwanted second run time to show itself.
    main->runUntil([] { return false; }, 500ms);
    EXPECT_EQ(count(RunEvent::Kind::runFinished), 2u) << "the start-up run and one more";
    EXPECT_EQ(service.requests("GET", storedDocument).size(), 1u);
}

} // namespace
