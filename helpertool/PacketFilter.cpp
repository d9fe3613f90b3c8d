#include "helpertool/PacketFilter.h"

#include "helpertool/HelperLog.h"
#include "helpertool/HelperProtocol.h"
#include "platform/paths/Paths.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/Process.h"

#include <functional>

namespace fs = std::filesystem;

namespace {

bool anyLine(std::string_view text, const std::function<bool(std::string_view)>& matches) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (matches(text.substr(0, end)))
            return true;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return false;
}

} // namespace

PacketFilter::PacketFilter(fs::path nft, fs::path ruleDirectory)
    : nft_(std::move(nft)), ruleDirectory_(std::move(ruleDirectory)) {}

fs::path PacketFilter::ruleFilePath() const {
    return ruleDirectory_ / (std::string("com.iks.rules.") + HelperInfo::CFBundleIdentifier);
}

std::string PacketFilter::tableName() const {
    return std::string(HelperProtocol::firewallFamily) + " " + HelperProtocol::firewallTable;
}

std::string PacketFilter::replaceTransaction() const {
    // The table and its chains stay, hooked with their drop policy throughout, and only their
    // rules are replaced: nft applies the three statements as one transaction, in which the old
    // rules give way to the new ones at once. Declaring the table first makes the flush valid
    // when it does not exist yet.
    return "table " + tableName() + "\nflush table " + tableName() + "\ninclude \"" +
           ruleFilePath().string() + "\"\n";
}

std::optional<std::string> PacketFilter::writeFirewallRules(std::string_view text) const {
    if (!platform::Paths::ensurePrivateDirectory(ruleDirectory_))
        return "cannot create " + ruleDirectory_.string();
    return platform::replaceFileAtomically(ruleFilePath(), text, 0600);
}

int PacketFilter::runNft(const std::vector<std::string>& arguments, const std::string& input,
                         std::string* output, bool failureInOutput) const {
    std::vector<std::string> argv{nft_.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::ProcessOptions options;
    options.standardInput = input;
    const auto result = platform::runProcess(argv, options);
    std::string_view said;
    if (result.exitStatus != 0)
        said = result.standardError;
    while (!said.empty() && said.back() == '\n')
        said.remove_suffix(1);
    if (output)
        *output =
            !said.empty() && failureInOutput ? "nft: " + std::string(said) : result.standardOutput;
    if (!said.empty() && !(output && failureInOutput))
        HelperLog::trace("nft: " + std::string(said));
    return result.exitStatus;
}

int PacketFilter::checkFirewallRules() const {
    return runNft({"-c", "-f", "-"}, replaceTransaction());
}

int PacketFilter::loadFirewallRules() const {
    return runNft({"-f", "-"}, replaceTransaction());
}

int PacketFilter::deleteFirewallRules() const {
    return runNft({"-f", "-"}, "table " + tableName() + "\ndelete table " + tableName() + "\n");
}

int PacketFilter::tableStatus(std::string& listing) const {
    if (runNft({"list", "tables"}, {}, &listing, true) != 0)
        return 2;
    // Whole lines only: "table inet velmora" must not match "table inet velmora2".
    const std::string wanted = "table " + tableName();
    return anyLine(listing, [&](std::string_view line) { return line == wanted; }) ? 0 : 1;
}

int PacketFilter::listTable(std::string& listing) const {
    return runNft({"list", "table", HelperProtocol::firewallFamily, HelperProtocol::firewallTable},
                  {}, &listing, true);
}
