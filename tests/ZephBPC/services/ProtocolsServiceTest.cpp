/*
 * Tests how single protocol entries are added, updated and deleted, including their port numbers
 * and lists of protocols to switch to. A table crosses flags with the stored state and checks
 * counts, recorded kinds and the resulting record. Two further tests use apply(), which discards
 * the counts, and look only at what is stored. The checks read the records back by name after the
 * service has run.
 */
#include "tests/ZephBPC/services/ServiceTest.h"

#include "ZephBPC/records/models/Protocols.h"

using namespace zephbpc;
using testing::ElementsAre;

namespace {

class ProtocolsServiceTest : public ServiceTest {
protected:
    std::shared_ptr<Protocols> protocol(const std::string& name) {
        return ProtocolsRepository().findProtocol(name);
    }
    std::string portOf(const std::string& name) {
        auto stored = protocol(name);
        // A missing protocol gives a text of its own, which keeps it apart from a stored one with
        // port 0.
        return stored ? std::to_string(stored->port_number) : "(not stored)";
    }
    // The protocol must be stored, since the record is used without a test. Names come in the
    // stored order of the list.
    std::vector<std::string> switches(const std::string& name) {
        std::vector<std::string> names;
        auto stored = protocol(name);
        for (const auto& p : stored->protocolSwitch)
            names.push_back(p->protocol.value_or(""));
        return names;
    }
    void apply(const std::string& json) {
        int processed = 0;
        int failures = 0;
        services->protocols->applyProtocol(entry<ProtocolsModel>(json), processed, failures);
    }
};

// Stored state x flags -> writes, counts and recorded kinds. UDP, TCP and IKEV are stored.
TEST_F(ProtocolsServiceTest, FlagsAgainstTheStoredState) {
    const Kind kind = Kind::ZephProtocol;
    // Returns a check that runs after the entry is applied, so name and port are captured by
    // value.
    const auto port = [this](std::string name, std::string port) {
        return [this, name, port] { EXPECT_EQ(portOf(name), port); };
    };
    // The numbers are the write that fails (0 for none), the processed count and the failure
    // count. Failed writes are not treated alike: a failed insert leaves both counts at 0, while a
    // failed update or delete counts as processed and as a failure. A kind is recorded for a
    // successful add or delete but not for an update.
    run(
        {
            {"no flag",
             R"({"protocol": "UDP", "port_number": 1})",
             0,
             0,
             0,
             {},
             port("UDP", "1194")},
            {"added",
             R"({"protocol": "WG", "port_number": "51820", "added": true})",
             0,
             1,
             0,
             {kind},
             port("WG", "51820")},
            {"added for a stored name: replaced without a lookup",
             R"({"protocol": "UDP", "added": true, "deleted": true, "multiport_range": "1-9"})",
             0,
             1,
             0,
             {kind},
             [this] {
                 // The entry has no port, so the old 1194 is gone: adding replaces the whole
                 // record and does not merge into it.
                 EXPECT_EQ(portOf("UDP"), "0");
                 EXPECT_EQ(protocol("UDP")->multiport_range, "1-9");
                 // The added flag takes precedence, so the deleted flag beside it has no effect on
                 // the new record.
                 EXPECT_TRUE(protocol("UDP")->active);
             }},
            {"added, the insert fails",
             R"({"protocol": "WG", "added": true})",
             1,
             0,
             0,
             {},
             port("WG", "(not stored)")},
            {"updated: no kind",
             R"({"protocol": "udp", "port_number": 53, "updated": true})",
             0,
             1,
             0,
             {},
             [this] {
                 // The name was sent in lower case and still finds the stored record.
                 EXPECT_EQ(portOf("UDP"), "53");
                 EXPECT_EQ(protocol("UDP")->protocol, "UDP"); // the key stays as stored
             }},
            {"updated without a port keeps it",
             R"({"protocol": "UDP", "updated": true, "multiport_supported": true})",
             0,
             1,
             0,
             {},
             [this] {
                 // An update without a port leaves the stored one alone, unlike an add, which sets
                 // it to 0.
                 EXPECT_EQ(portOf("UDP"), "1194");
                 EXPECT_TRUE(protocol("UDP")->multiport_supported);
             }},
            {"updated, not stored", R"({"protocol": "WG", "updated": true})", 0, 0, 0, {}},
            {"updated and deleted: updated, inactive",
             R"({"protocol": "UDP", "updated": true, "deleted": true, "port_number": "x1"})",
             0,
             1,
             0,
             {},
             [this] {
                 // A port that is sent but is not a number does overwrite the stored value, with
                 // 0.
                 EXPECT_EQ(portOf("UDP"), "0");
                 EXPECT_FALSE(protocol("UDP")->active);
             }},
            {"updated, the write fails: counted and a failure",
             R"({"protocol": "UDP", "updated": true, "port_number": 53})",
             1,
             1,
             1,
             {},
             port("UDP", "1194")},
            {"deleted",
             R"({"protocol": "ikev", "deleted": true})",
             0,
             1,
             0,
             {kind},
             port("IKEV", "(not stored)")},
            {"deleted, the delete fails",
             R"({"protocol": "IKEV", "deleted": true})",
             1,
             1,
             1,
             {},
             port("IKEV", "500")},
        },
        [this](const std::string& json, int& processed, int& failures) {
            services->protocols->applyProtocol(entry<ProtocolsModel>(json), processed, failures);
        });
}

TEST_F(ProtocolsServiceTest, PortsTakeNumbersAndDecimalTexts) {
    // Pairs of the JSON value sent and the port stored. A sign is accepted before digits, but a
    // space, a trailing letter, a lone sign, an empty text or a number too large for 64 bits gives
    // 0. "11a" is not cut down to 11.
    const std::pair<const char*, const char*> ports[] = {
        {"500", "500"},   {"\"1194\"", "1194"}, {"\"+12\"", "12"},
        {"\"-3\"", "-3"}, {"\" 1194\"", "0"},   {"\"11a\"", "0"},
        {"\"\"", "0"},    {"\"-\"", "0"},       {"\"99999999999999999999\"", "0"},
    };
    for (const auto& [sent, stored] : ports) {
        SCOPED_TRACE(sent);
        // Adding WG again replaces the record from the previous pass, so a port cannot carry over
        // into the next row.
        apply(std::string(R"({"protocol": "WG", "added": true, "port_number": )") + sent + "}");
        EXPECT_EQ(portOf("WG"), stored);
    }
}

TEST_F(ProtocolsServiceTest, SwitchListsOfAddedAndUpdatedProtocols) {
    // Names not stored become protocols of their own; stored ones keep their fields.
    apply(R"({"protocol": "WG", "added": true, "protocol_switch": [
        {"protocol": "udp", "port_number": 1}, {"protocol": "NEW", "port_number": "7",
         "protocol_switch": [{"protocol": "DEEP"}]}, {"protocol": "wg"}]})");
    // The order sent is kept, and "wg" resolves to the protocol being added, which therefore lists
    // itself.
    EXPECT_THAT(switches("WG"), ElementsAre("UDP", "NEW", "WG"));
    // The port 1 sent with the switch entry is ignored because UDP is already stored.
    EXPECT_EQ(portOf("UDP"), "1194");
    EXPECT_EQ(portOf("NEW"), "7");
    // Only the first level creates protocols; the switch list inside NEW is not followed.
    EXPECT_EQ(portOf("DEEP"), "(not stored)");

    // Starts from UDP, NEW, WG. UDP is taken out, TCP goes to the end, NEW is already there and is
    // not doubled, NOPE is unknown and left out, and IKEV is not linked because its flag is
    // updated, not added.
    apply(R"({"protocol": "WG", "updated": true, "protocol_switch": [
        {"protocol": "UDP", "deleted": true}, {"protocol": "TCP", "added": true},
        {"protocol": "NEW", "added": true}, {"protocol": "NOPE", "added": true},
        {"protocol": "IKEV", "updated": true}]})");
    EXPECT_THAT(switches("WG"), ElementsAre("NEW", "WG", "TCP"));
    // WG was added without a port, and this update sends none either, so the 0 remains.
    EXPECT_EQ(portOf("WG"), "0");
}

} // namespace
