#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kill switch's nftables work. Only the table named in HelperProtocol is ever created,
// replaced, listed or deleted; every other table is left as it is.
class PacketFilter {
public:
    PacketFilter(std::filesystem::path nft, std::filesystem::path ruleDirectory);

    // <rule directory>/com.iks.rules.<helper bundle identifier>
    std::filesystem::path ruleFilePath() const;

    // Replaces the rule file with `text` in one step (a temporary file renamed over it, 0600;
    // a missing rule directory is made 0700). Nothing on success, otherwise why it failed.
    std::optional<std::string> writeFirewallRules(std::string_view text) const;

    // nft's exit status for checking (`nft -c`) or loading the rule file in one transaction
    // that replaces the table's rules, so the old rules hold until the new ones are in place.
    int checkFirewallRules() const;
    int loadFirewallRules() const;
    // nft's exit status for deleting the table (0 also when there was none).
    int deleteFirewallRules() const;

    // 0 when the table is loaded, 1 when not, 2 when nft fails; `listing` receives nft's list
    // of tables, or what nft said when it failed ("nft: ..."), which is not traced here.
    int tableStatus(std::string& listing) const;

    // nft's exit status for listing the table; `listing` receives the listing, or what nft said
    // when it failed, as `tableStatus` does.
    int listTable(std::string& listing) const;

private:
    // nft's exit status; `output` receives what it printed. What it said when it failed is
    // traced, or with `failureInOutput` handed over in `output` in place of what it printed.
    int runNft(const std::vector<std::string>& arguments, const std::string& input = {},
               std::string* output = nullptr, bool failureInOutput = false) const;
    std::string tableName() const;
    std::string replaceTransaction() const;

    std::filesystem::path nft_;
    std::filesystem::path ruleDirectory_;
};
