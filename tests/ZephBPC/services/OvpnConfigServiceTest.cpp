/*
 * Tests how a list of OpenVPN configuration entries changes the stored configurations and their
 * links to protocols. Each row gives an entry with its flags, a possible write failure, the
 * expected counts and a check of the result. links() turns a stored configuration into short
 * texts, so a row can state the protocols, texts and active state of its links in one line. The
 * starting state has v1 with a single UDP link.
 */
#include "tests/ZephBPC/services/ServiceTest.h"

#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/models/OvpnConfiguration.h"
#include "ZephBPC/records/models/OvpnConfigurationProtocol.h"
#include "ZephBPC/records/models/Protocols.h"

using namespace zephbpc;
using testing::ElementsAre;

namespace {

class OvpnConfigServiceTest : public ServiceTest {
protected:
    // Each link of the stored configuration: "UDP:text", "-:text" without protocol, " off"
    // when inactive; "(not stored)" without the configuration.
    std::vector<std::string> links(const std::string& version) {
        auto stored = OvpnConfigRepository().getOvpnConfiguration(version);
        if (!stored)
            return {"(not stored)"};
        // Order follows the stored list, so the expectations also fix the position of new links,
        // which come after the existing ones.
        std::vector<std::string> described;
        for (const auto& link : stored->protocols) {
            // A link may lack a protocol: one added with the unknown name "NOPE" is stored and
            // reads "-:x".
            std::string text = link->protocols ? link->protocols->protocol.value_or("") : "-";
            // A missing text reads as nothing after the colon, so an inactive UDP link without
            // text becomes "UDP: off".
            text += ":" + link->configuration.value_or("");
            if (!link->active)
                text += " off";
            described.push_back(text);
        }
        return described;
    }
    // Builds a check to be run after the row's entry is applied. Version and expectation are
    // captured by value because the arguments are gone by then.
    std::function<void()> linked(std::string version, std::vector<std::string> expected) {
        return [this, version, expected] { EXPECT_EQ(links(version), expected); };
    }
};

// The list counts one failure when fewer of its entries were written than it holds, and one
// for each failed link write. v1 is stored, v2 is not.
TEST_F(OvpnConfigServiceTest, FlagsAgainstTheStoredState) {
    // After the JSON come the write that fails (0 for none), the processed count, the failure
    // count, the recorded kinds and the check. The processed count stays 0 because this service is
    // not given that counter. In the last row the configuration itself counts as written and the
    // first link write fails, which makes one failure; the TCP link is still added. An entry
    // without flags, one added for a stored version and one updated for an unknown version write
    // nothing, so each counts as one failure.
    run(
        {
            {"no flag",
             R"([{"configuration_version": "v1"}])",
             0,
             0,
             1,
             {},
             linked("v1", {"UDP:old text"})},
            {"added",
             R"([{"configuration_version": "v2", "added": true, "protocols": [
                {"protocol": "tcp", "configuration": "tcp text"},
                {"protocol": "NOPE", "configuration": "x", "deleted": true}]}])",
             0,
             0,
             0,
             {},
             linked("v2", {"TCP:tcp text", "-:x"})},
            {"added for a stored version",
             R"([{"configuration_version": "v1", "added": true}])",
             0,
             0,
             1,
             {},
             linked("v1", {"UDP:old text"})},
            {"updated: an added protocol's link takes its text",
             R"([{"configuration_version": "v1", "updated": true, "protocols": [
                {"protocol": "udp", "configuration": "new text", "added": true},
                {"protocol": "TCP", "configuration": "tcp text", "added": true},
                {"protocol": "IKEV", "configuration": "ikev text", "updated": true},
                {"protocol": "NOPE", "added": true}]}])",
             0,
             0,
             0,
             {},
             linked("v1", {"UDP:new text", "TCP:tcp text"})},
            {"updated: a deleted protocol's link becomes inactive",
             R"([{"configuration_version": "v1", "updated": true, "protocols": [
                {"protocol": "UDP", "deleted": true}]}])",
             0,
             0,
             0,
             {},
             linked("v1", {"UDP: off"})},
            {"updated and deleted: updated, kept",
             R"([{"configuration_version": "v1", "updated": true, "deleted": true}])",
             0,
             0,
             0,
             {},
             linked("v1", {"UDP:old text"})},
            {"updated, not stored",
             R"([{"configuration_version": "v2", "updated": true}])",
             0,
             0,
             1,
             {}},
            {"deleted",
             R"([{"configuration_version": "v1", "deleted": true}])",
             0,
             0,
             0,
             {},
             linked("v1", {"(not stored)"})},
            {"added, the insert fails",
             R"([{"configuration_version": "v2", "added": true}])",
             1,
             0,
             1,
             {},
             linked("v2", {"(not stored)"})},
            {"deleted, the delete fails",
             R"([{"configuration_version": "v1", "deleted": true}])",
             1,
             0,
             1,
             {},
             linked("v1", {"UDP:old text"})},
            {"updated, a link write fails and the rest goes on",
             R"([{"configuration_version": "v1", "updated": true, "protocols": [
                {"protocol": "UDP", "configuration": "new", "updated": true},
                {"protocol": "TCP", "configuration": "tcp text", "added": true}]}])",
             1,
             0,
             1,
             {},
             linked("v1", {"UDP:old text", "TCP:tcp text"})},
        },
        [this](const std::string& json, int&, int& failures) {
            // The list is wrapped in a whole inventory document so that it is parsed as part of
            // one, and then taken out as a separate value.
            auto list =
                entry<InventoryModel>(R"({"ovpn_configuration": )" + json + "}").ovpn_configuration;
            services->ovpn->applyOvpnConfigurations(list, failures);
        });
    int failures = 0;
    // This check stands outside the table, so it has to set up its own state.
    reset();
    // An absent list differs from an entry that could not be written: there is nothing to compare
    // with, so no failure is counted.
    services->ovpn->applyOvpnConfigurations(std::nullopt, failures);
    EXPECT_EQ(failures, 0);
}

} // namespace
