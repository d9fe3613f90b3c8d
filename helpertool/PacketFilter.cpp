#include "helpertool/PacketFilter.h"

#include "helpertool/HelperLog.h"
#include "helpertool/HelperProtocol.h"
#include "platform/posix/Process.h"
#include "platform/posix/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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
    // Declaring the table first makes the delete valid when it does not exist yet; nft applies
    // the three statements as one transaction.
    return "table " + tableName() + "\ndelete table " + tableName() + "\ninclude \"" +
           ruleFilePath().string() + "\"\n";
}

std::optional<std::string> PacketFilter::writeFirewallRules(std::string_view text) const {
    std::error_code ec;
    fs::create_directories(ruleDirectory_, ec);
    const fs::path file = ruleFilePath();
    std::string temporary = file.string() + ".XXXXXX";
    platform::UniqueFd fd(::mkstemp(temporary.data()));
    if (!fd)
        return "cannot create a file in " + ruleDirectory_.string() + ": " + std::strerror(errno);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    const bool ok =
        written == text.size() && ::fchmod(fd.get(), 0600) == 0 && ::fsync(fd.get()) == 0;
    fd.reset();
    if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return "cannot write " + file.string() + ": " + reason;
    }
    return std::nullopt;
}

int PacketFilter::runNft(const std::vector<std::string>& arguments, const std::string& input,
                         const std::function<void(std::string_view)>& onChunk,
                         std::string* output) const {
    std::vector<std::string> argv{nft_.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::ProcessOptions options;
    options.standardInput = input;
    options.onOutput = onChunk;
    const auto result = platform::runProcess(argv, options);
    if (result.exitStatus != 0 && !result.standardError.empty())
        HelperLog::trace("nft: " + result.standardError);
    if (output)
        *output = result.standardOutput;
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

int PacketFilter::tableStatus(const std::function<void(std::string_view)>& onChunk) const {
    std::string listing;
    if (runNft({"list", "tables"}, {}, onChunk, &listing) != 0)
        return 2;
    // Whole lines only: "table inet velmora" must not match "table inet velmora2".
    const std::string wanted = "table " + tableName();
    return anyLine(listing, [&](std::string_view line) { return line == wanted; }) ? 0 : 1;
}

int PacketFilter::tableContains(const std::string& pattern, std::string& listing) const {
    if (runNft({"list", "table", HelperProtocol::firewallFamily, HelperProtocol::firewallTable}, {},
               nullptr, &listing) != 0)
        return 2;
    // Grep's meanings: 0 a line holds the text, 1 none does (an empty pattern matches any line).
    return anyLine(listing, [&](std::string_view line) { return line.find(pattern) != line.npos; })
               ? 0
               : 1;
}
