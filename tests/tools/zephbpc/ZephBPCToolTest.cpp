/*
 * Drives the inventory tool as a child process, storing generated documents in a database
 * directory and reading them back through its query command. Because every call is a new process,
 * what a query returns must have come from disk, which lets the tests show what a refused file
 * leaves behind. Status 2 marks arguments or files the tool cannot use, and status 1 a refusal or
 * error from the library, which queries print as JSON on standard output. Later tests hand the
 * same database to the VPN simulator and synchronize against an in-process development service.
 */
#include "devservice/DevService.h"
#include "platform/json/Json.h"
#include "platform/posix/Process.h"
#include "tests/support/TestEnvironment.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::json::Json;

class ZephBPCTool : public ::testing::Test {
protected:
    // The inventory is wrapped in the reply envelope, so applying it goes through the reply check;
    // the delta is written as a bare document.
    void SetUp() override {
        std::ofstream(inventory)
            << inventorygen::envelope(inventorygen::generateInventory({})).dump();
        std::ofstream(delta) << inventorygen::generateDelta({}, {}).dump();
    }

    platform::ProcessResult zephbpc(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), ZEPHBPC_PROGRAM);
        return platform::runProcess(arguments);
    }
    // The arguments are prefixed twice: getCity 1000 becomes "query --data DIR getCity 1000" here,
    // and zephbpc() then puts the program in front. Output is parsed for failing queries too,
    // since their error is JSON on standard output. The status is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    Json query(std::vector<std::string> arguments, int exitStatus = 0) {
        arguments.insert(arguments.begin(), {"query", "--data", data});
        auto result = zephbpc(arguments);
        EXPECT_EQ(result.exitStatus, exitStatus) << result.standardError;
        return platform::json::parse(result.standardOutput);
    }

    // The three paths below are built from this member, so it has to be declared first.
    testsupport::TempDir dir;
    std::string data = (dir / "data").string();
    std::string inventory = (dir / "inventory.json").string();
    std::string delta = (dir / "delta.json").string();
};

TEST_F(ZephBPCTool, StoresAppliesAndAnswersQueriesAsJson) {
    // The queries below read what this call stored, so the test stops here if it fails.
    auto stored = zephbpc({"apply", "--data", data, "--no-keychain", inventory});
    ASSERT_EQ(stored.exitStatus, 0) << stored.standardOutput << stored.standardError;

    EXPECT_EQ(query({"getCountries"}).size(), 60u);
    EXPECT_EQ(query({"getCountry", "de"})["country"], "DE");
    EXPECT_EQ(query({"getCity", "1000"})["cityId"], 1000);
    // A channel that does not exist is answered with null and status 0, unlike an unknown country,
    // which is error 7301 with status 1.
    EXPECT_EQ(query({"getChannel", "99"}), Json(nullptr));
    EXPECT_EQ(query({"getCountry", ""}, 1),
              (Json{{"errorCode", 7208}, {"errorMessage", "Object is Not Validated"}}));
    EXPECT_EQ(query({"getCountry", "XX"}, 1)["errorCode"], 7301);

    // The sample delta deletes two cities.
    auto applied = zephbpc({"apply-delta", "--data", data, "--no-keychain", delta});
    ASSERT_EQ(applied.exitStatus, 0) << applied.standardOutput << applied.standardError;
    // The generated inventory holds 150 cities, and the two deletions leave 148.
    EXPECT_EQ(query({"getCities"}).size(), 148u);
}

// A file in the reply envelope passes the inventory API's reply check, or nothing is stored.
TEST_F(ZephBPCTool, AnEnvelopeThatFailsTheReplyCheckLeavesTheInventoryAsItWas) {
    ASSERT_EQ(zephbpc({"apply", "--data", data, "--no-keychain", inventory}).exitStatus, 0);
    const Json body = inventorygen::generateInventory({});
    // The refused files mostly carry a body without countries. If one were stored by mistake, the
    // count of 60 would be lost and the case would fail.
    Json emptied = body;
    emptied["countries"] = Json::array();
    // A countriesAfter of 0 means the stored countries are gone and the query must answer error
    // 7301. The bare document is such a case: having no envelope, it skips the reply check and its
    // empty list replaces the 60 countries.
    const struct {
        const char* name;
        Json file;
        int exitStatus;
        Json answer; // printed on refusal
        std::size_t countriesAfter;
    } cases[] = {
        {"no header", {{"body", emptied}}, 1, {{"errorCode", 1011}}, 60},
        {"no body",
         {{"header", {{"response_code", 1}, {"message", "ok"}}}},
         1,
         {{"errorCode", 1012}},
         60},
        {"null body",
         {{"header", {{"response_code", 1}, {"message", "ok"}}}, {"body", nullptr}},
         1,
         {{"errorCode", 1012}},
         60},
        {"server error",
         {{"header", {{"response_code", 2}, {"message", "m"}}}, {"body", emptied}},
         1,
         {{"errorCode", 2}, {"errorMessage", "m"}},
         60},
        {"code without message",
         {{"header", {{"response_code", 3}}}, {"body", emptied}},
         1,
         {{"errorCode", 1009}},
         60},
        {"10011 is success",
         {{"header", {{"response_code", 10011}, {"message", "m"}}}, {"body", body}},
         0,
         nullptr,
         60},
        {"bare document", emptied, 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        const std::string file = (dir / "case.json").string();
        std::ofstream(file) << c.file.dump();
        auto result = zephbpc({"apply", "--data", data, "--no-keychain", file});
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.name << ": " << result.standardError;
        // Only the keys listed in the case are compared, so a row can leave the message open.
        // Successful cases have no answer to compare.
        if (c.exitStatus) {
            const Json printed = platform::json::parse(result.standardOutput);
            for (const auto& [key, value] : c.answer.items())
                EXPECT_EQ(printed[key], value) << c.name;
        }
        if (c.countriesAfter)
            EXPECT_EQ(query({"getCountries"}).size(), c.countriesAfter) << c.name;
        else
            EXPECT_EQ(query({"getCountries"}, 1)["errorCode"], 7301) << c.name;
        // Puts the full inventory back, so that each case starts from 60 countries whatever the
        // one before it stored.
        ASSERT_EQ(zephbpc({"apply", "--data", data, "--no-keychain", inventory}).exitStatus, 0);
    }
}

// Deep alternative-protocol chains decode up to a bound; past it, and for integers beyond 64
// bits, the file is refused cleanly and nothing is stored.
TEST_F(ZephBPCTool, DeepNestingAndOversizedIntegersAreHandledCleanly) {
    // Built from the innermost protocol outwards: chain(2) starts with P2, wraps it in P1's switch
    // list and that in P0's. chain(100) therefore nests 101 protocols, with P0 outermost.
    const auto chain = [](int levels) {
        Json protocol = {{"protocol", "P" + std::to_string(levels)}};
        for (int level = levels - 1; level >= 0; --level)
            protocol = {{"protocol", "P" + std::to_string(level)},
                        {"protocol_switch", Json::array({protocol})}};
        return protocol;
    };
    const auto documentWith = [](Json protocol) {
        // The chain is added to a complete inventory, so the nesting is the only unusual thing
        // about the file.
        Json document = inventorygen::generateInventory({});
        document["protocols"].push_back(std::move(protocol));
        return document;
    };
    const std::string file = (dir / "case.json").string();
    std::ofstream(file) << documentWith(chain(100)).dump();
    auto stored = zephbpc({"apply", "--data", data, "--no-keychain", file});
    EXPECT_EQ(stored.exitStatus, 0) << stored.standardError;
    EXPECT_EQ(query({"getProtocol", "p0"})["protocol"], "P0");

    // Far deeper text is refused by the parser (no stack is exhausted).
    std::string deep = R"({"protocols":[)";
    // The brackets are never closed, yet the message must be about nesting: the parser has to stop
    // at its depth limit, before it reaches the end of the text.
    for (int i = 0; i < 100000; ++i)
        deep += R"({"protocol_switch":[)";
    std::ofstream(file) << deep;
    auto refused = zephbpc({"apply", "--data", data, "--no-keychain", file});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.standardError.find("nesting"), std::string::npos) << refused.standardError;

    // The accepted range is that of a signed 64-bit integer. 9223372036854775808 is one past its
    // maximum and is refused although it would fit an unsigned one, while 42.0 passes because its
    // value is whole.
    const struct {
        const char* text;
        int exitStatus;
    } integers[] = {
        {"-9223372036854775809", 2}, // its nearest double is in range: still refused
        {"9223372036854775808", 2},
        {"18446744073709551616", 2},
        {"-9223372036854775808", 0},
        {"9223372036854775807", 0},
        {"42.0", 0},
    };
    for (const auto& c : integers) {
        // The key written last is the one the parser keeps.
        std::string text = inventorygen::generateInventory({}).dump();
        // Removes the closing brace of the document so that one more member can be appended. For
        // "42.0" the text then ends in ,"extras":{"time_stamp":42.0}}. Splicing text keeps the
        // digits exactly as written, where a Json value would have had to convert them first.
        text.pop_back();
        text += std::string(R"(,"extras":{"time_stamp":)") + c.text + "}}";
        std::ofstream(file) << text;
        auto result = zephbpc({"apply", "--data", data, "--no-keychain", file});
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.text << ": " << result.standardError;
    }
    EXPECT_EQ(query({"getCountries"}).size(), 60u);
}

// A switch entry names a protocol; it never overwrites that protocol's own entry, and a
// protocol known only from switch entries is stored from the first of them.
TEST_F(ZephBPCTool, SwitchEntriesNeverOverwriteTheProtocolTheyName) {
    // The switch list sets up two conflicts: a TCP entry that contradicts TCP's own on every
    // field, and two WG entries with different ports for a protocol that has no entry of its own.
    Json document = inventorygen::generateInventory({});
    for (Json& protocol : document["protocols"])
        if (protocol["protocol"] == "UDP") // listed after TCP
            protocol["protocol_switch"] = Json::array(
                {{{"protocol", "TCP"},
                  {"port_number", 80},
                  {"multiport_range", "1-2"},
                  {"multiport_supported", true},
                  {"configuration", "switch copy"}},
                 {{"protocol", "WG"}, {"port_number", "51820"}, {"configuration", "wg"}},
                 {{"protocol", "WG"}, {"port_number", 1}}});
    const std::string file = (dir / "case.json").string();
    std::ofstream(file) << document.dump();
    ASSERT_EQ(zephbpc({"apply", "--data", data, "--no-keychain", file}).exitStatus, 0);

    // These are the values of TCP's own entry, not the 80, "1-2" and true of the switch copy.
    const Json tcp = query({"getProtocol", "tcp"});
    EXPECT_EQ(tcp["port_number"], 443);
    EXPECT_EQ(tcp["multiport_range"], "1000-2000");
    EXPECT_EQ(tcp["multiport_supported"], false);
    // Only the switch copy had this field, so its presence would reveal a merge of the two
    // entries.
    EXPECT_FALSE(tcp.contains("configuration")) << tcp.dump();
    const Json wg = query({"getProtocol", "WG"});
    // The first WG entry gave its port as the string "51820", which comes back as a number; the
    // second one, with port 1, changed nothing.
    EXPECT_EQ(wg["port_number"], 51820);
    EXPECT_EQ(wg["configuration"], "wg");
    const Json udp = query({"getProtocol", "UDP"});
    // All three entries stay in the list, including the repeated WG, but each is answered with the
    // stored protocol's data. That is why TCP shows 443 here as well.
    ASSERT_EQ(udp["protocolSwitch"].size(), 3u) << udp.dump();
    EXPECT_EQ(udp["protocolSwitch"][0]["protocol"], "TCP");
    EXPECT_EQ(udp["protocolSwitch"][0]["port_number"], 443);
    EXPECT_EQ(udp["protocolSwitch"][1]["port_number"], 51820);
}

// Codes and protocol names match by Unicode upper case, whatever the process locale.
TEST_F(ZephBPCTool, CodesMatchIgnoringLetterCaseBeyondAscii) {
    Json document = inventorygen::generateInventory({});
    // Copied before the code is replaced, because the loop needs the old value to find the
    // country's cities and move them to the new code. Without that step the city query at the end
    // would find none.
    const std::string original = document["countries"][0]["country"];
    document["countries"][0]["country"] = "\xc3\x85L"; // ÅL
    for (Json& city : document["cities"])
        if (city["country"] == original)
            city["country"] = "\xc3\x85L";
    const std::string file = (dir / "case.json").string();
    std::ofstream(file) << document.dump();
    ASSERT_EQ(zephbpc({"apply", "--data", data, "--no-keychain", file}).exitStatus, 0);
    // Å is the bytes C3 85 and å is C3 A5. Folding only ASCII letters would turn the first
    // spelling into C3 A5 4C, which is not the stored C3 85 4C, so that lookup would fail.
    const struct {
        std::vector<std::string> query;
    } cases[] = {{{"getCountry", "\xc3\xa5l"}},
                 {{"getCountry", "\xc3\x85L"}},
                 {{"getCountry", "\xc3\xa5L"}}};
    for (const auto& c : cases)
        EXPECT_EQ(query(c.query)["country"], "\xc3\x85L") << c.query[1];
    EXPECT_FALSE(query({"getCitiesByCountry", "\xc3\xa5l"}).empty());
}

// A query that lacks its argument is a usage error with status 2, whereas an empty argument
// reaches the library and gives status 1 with error 7208, as tested above.
TEST_F(ZephBPCTool, RefusesBadArguments) {
    EXPECT_EQ(zephbpc({}).exitStatus, 2);
    EXPECT_EQ(zephbpc({"apply", inventory}).exitStatus, 2);
    EXPECT_EQ(zephbpc({"apply", "--data", data, (dir / "missing.json").string()}).exitStatus, 2);
    EXPECT_EQ(zephbpc({"query", "--data", data, "getCountry"}).exitStatus, 2);
    // The city id must be a number; this is refused as a bad argument and not reported as a city
    // that was not found.
    EXPECT_EQ(zephbpc({"query", "--data", data, "getCity", "ten"}).exitStatus, 2);
    EXPECT_EQ(zephbpc({"query", "--data", data, "dropTables"}).exitStatus, 2);
}

TEST_F(ZephBPCTool, TheSimulatedEngineResolvesThroughTheLibrary) {
    // The tool writes the database and the simulator, a separate program, opens the same
    // directory, so the two must agree on its format.
    ASSERT_EQ(zephbpc({"apply", "--data", data, "--no-keychain", inventory}).exitStatus, 0);
    auto result = platform::runProcess(
        {VPNSIM_PROGRAM, "--data", data, "--country", "DE", "--hold", "0", "--time-scale", "0.02"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    EXPECT_NE(result.standardOutput.find("connected to Germany"), std::string::npos)
        << result.standardOutput;

    result = platform::runProcess(
        {VPNSIM_PROGRAM, "--data", data, "--country", "ZZ", "--time-scale", "0.02"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardOutput.find("dial error: error 5020"), std::string::npos)
        << result.standardOutput;
}

// The program ends with its session every time: the engine's thread, the library's answers and
// the library end before the process does, so no thread closes the database while the process's
// static destructors do. Programs run side by side, each on a copy of the database.
TEST_F(ZephBPCTool, TheSimulatedEngineEndsWithItsSessionEveryTime) {
    ASSERT_EQ(zephbpc({"apply", "--data", data, "--no-keychain", inventory}).exitStatus, 0);
    // The targets cover a session that connects and two ways of failing. Each has at least two
    // elements, which the failure message below relies on.
    const struct {
        std::vector<std::string> target;
        int exitStatus;
    } sessions[] = {
        {{"--country", "DE", "--hold", "0"}, 0},
        {{"--country", "ZZ"}, 1},    // not found, after the library's second look
        {{"--city", "99999999"}, 1}, // not found at once
    };
    // Four workers running three rounds of three sessions give 36 runs, to bring out an ending
    // that goes wrong only now and then.
    constexpr int workers = 4;
    constexpr int rounds = 3;
    // One list per worker: each thread writes only to its own, so no lock is needed.
    std::vector<std::string> failures[workers];
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker) {
        // The copy is finished on this thread before the worker starts, so no program opens a
        // database that is still being written.
        const auto copy = dir / ("data-" + std::to_string(worker));
        std::filesystem::copy(data, copy, std::filesystem::copy_options::recursive);
        // The worker number and path are captured by value because they belong to this loop
        // iteration, which may be over before the thread reads them. The rest outlives the
        // threads, which are joined below.
        threads.emplace_back([&, worker, copy] {
            for (int round = 0; round < rounds; ++round)
                for (const auto& session : sessions) {
                    std::vector<std::string> arguments{VPNSIM_PROGRAM, "--data", copy.string(),
                                                       "--time-scale", "0.02"};
                    arguments.insert(arguments.end(), session.target.begin(), session.target.end());
                    const auto result = platform::runProcess(arguments);
                    if (result.exitStatus != session.exitStatus)
                        failures[worker].push_back(
                            session.target.front() + " " + session.target[1] + ": exit status " +
                            std::to_string(result.exitStatus) + "\n" + result.standardError);
                }
        });
    }
    // The failure lists may be read only after every worker has ended.
    for (auto& thread : threads)
        thread.join();
    // Comparing with an empty list makes a failing test print the collected messages.
    for (const auto& failed : failures)
        EXPECT_EQ(failed, std::vector<std::string>{});
}

TEST_F(ZephBPCTool, SyncStartsTheLibraryAgainstAServiceWithTheKeysFilesSecretKey) {
    devservice::DevService::Options serviceOptions;
    // Has to equal the key written to the keys file below.
    serviceOptions.zephSecretKey = "tool-test-secret";
    devservice::DevService service(serviceOptions);

    const auto config = dir / "config";
    std::filesystem::create_directories(config / "com.velmora.app.mac");
    platform::ProcessOptions options;
    // Points the child's configuration and data directories into the temporary directory, so the
    // outcome does not depend on files of the user running the tests.
    options.environment.push_back("XDG_CONFIG_HOME=" + config.string());
    options.environment.push_back("XDG_DATA_HOME=" + (dir / "share").string());
    // Both runs use the same command and environment, so the keys file written between them is the
    // only difference.
    const auto sync = [&] {
        return platform::runProcess(
            {ZEPHBPC_PROGRAM, "sync", "--data", data, "--no-keychain", service.url("")}, options);
    };

    // Without a keys file there is no secret key, and the library does not start.
    auto result = sync();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("Secret Key is required"), std::string::npos)
        << result.standardError;

    const auto keys = config / "com.velmora.app.mac" / "VelmoraKeys.json";
    std::ofstream(keys) << Json{{"zephSecretKeyMac", "tool-test-secret"}}.dump();
    // Replaces whatever mode the file was created with by read and write for the owner alone
    // (0600).
    std::filesystem::permissions(keys, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    result = sync();
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    EXPECT_EQ(platform::json::parse(result.standardOutput), (Json{{"source", "InventoryApi"}}));
    // One token request over both runs: the run without a key stopped before it asked for one.
    EXPECT_EQ(service.requests("POST", "/api/auth/v1/accessToken").size(), 1u);
    EXPECT_EQ(query({"getCountries"}).size(), 60u);
}

} // namespace
