#include "helpertool/RuleTextParser.h"

#include "helpertool/HelperProtocol.h"
#include "platform/log/LogText.h"
#include "platform/text/Utf8.h"

#include <charconv>
#include <initializer_list>
#include <vector>

using zephhelper::KillSwitchParameters;

namespace {

struct Token {
    bool quoted = false;
    std::string_view text;
    bool operator==(const Token&) const = default;
};
using Statement = std::vector<Token>;

bool isWord(const Token& token, std::string_view word) {
    return !token.quoted && token.text == word;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool endsWord(char c) {
    return isSpace(c) || c == '\n' || c == ';' || c == '{' || c == '}' || c == ',' || c == '"';
}

// Cuts the text into statements of tokens, the way nft reads them: a line break or ";" ends a
// statement; "table ... {" and "chain ... {" open a block and are statements of their own, as is
// each closing "}" of a block; other braces delimit an anonymous set inside one statement.
std::optional<std::vector<Statement>> statementsOf(std::string_view text, std::string& error) {
    std::vector<Statement> statements;
    Statement current;
    int setDepth = 0;
    const auto finish = [&] {
        if (!current.empty())
            statements.push_back(std::move(current));
        current.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isSpace(c) || (c == '\n' && setDepth > 0)) {
            ++i;
        } else if (c == '\n' || c == ';') {
            if (setDepth > 0) {
                error = "\";\" inside a set";
                return std::nullopt;
            }
            finish();
            ++i;
        } else if (c == '{') {
            current.push_back({false, text.substr(i, 1)});
            const bool opensBlock = setDepth == 0 && current.size() > 1 &&
                                    (isWord(current[0], "table") || isWord(current[0], "chain"));
            if (opensBlock)
                finish();
            else
                ++setDepth;
            ++i;
        } else if (c == '}') {
            if (setDepth > 0) {
                current.push_back({false, text.substr(i, 1)});
                --setDepth;
            } else {
                finish();
                current.push_back({false, text.substr(i, 1)});
                finish();
            }
            ++i;
        } else if (c == ',') {
            current.push_back({false, text.substr(i, 1)});
            ++i;
        } else if (c == '"') {
            const auto end = text.find('"', i + 1);
            if (end == std::string_view::npos) {
                error = "unterminated string";
                return std::nullopt;
            }
            current.push_back({true, text.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else {
            const std::size_t start = i;
            while (i < text.size() && !endsWord(text[i]))
                ++i;
            current.push_back({false, text.substr(start, i - start)});
        }
    }
    if (setDepth != 0) {
        error = "unclosed set";
        return std::nullopt;
    }
    finish();
    return statements;
}

std::string textOf(const Statement& statement) {
    std::string text;
    for (const Token& token : statement) {
        if (!text.empty())
            text += ' ';
        text += token.quoted ? "\"" + std::string(token.text) + "\"" : std::string(token.text);
    }
    return text;
}

// A statement as an error quotes it: the client's text, escaped and cut as a log quotes it.
std::string quoted(const Statement& statement) {
    return "\"" + platform::excerpt(textOf(statement)) + "\"";
}

std::optional<std::uint16_t> portOf(const Token& token) {
    unsigned value = 0;
    const char* begin = token.text.data();
    const char* end = begin + token.text.size();
    const auto [at, ec] = std::from_chars(begin, end, value);
    if (token.quoted || ec != std::errc() || at != end || value == 0 || value > 65535)
        return std::nullopt;
    return std::uint16_t(value);
}

bool isProtocol(const Token& token) {
    return isWord(token, "udp") || isWord(token, "tcp");
}

// Whether `statement` holds `expected` as plain words from `from` on, and nothing after them when
// `whole`.
bool hasWords(const Statement& statement, std::initializer_list<std::string_view> expected,
              std::size_t from = 0, bool whole = true) {
    std::size_t i = from;
    for (const auto word : expected) {
        if (i >= statement.size() || !isWord(statement[i++], word))
            return false;
    }
    return !whole || i == statement.size();
}

// The server's port and protocol from what follows "ip[6] daddr ADDRESS" in the outbound
// exception, up to its "accept".
bool readServerMatch(const Statement& match, KillSwitchParameters& parameters) {
    const std::size_t n = match.size();
    if (n == 0) {
        parameters.serverProtocol = "any";
        return true;
    }
    if (n == 3 && hasWords(match, {"meta", "l4proto"}, 0, false) && isProtocol(match[2])) {
        parameters.serverProtocol = std::string(match[2].text);
        return true;
    }
    std::optional<std::uint16_t> port = portOf(match.back());
    if (!port)
        return false;
    parameters.serverPort = *port;
    if (n == 3 && isProtocol(match[0]) && isWord(match[1], "dport")) {
        parameters.serverProtocol = std::string(match[0].text);
        return true;
    }
    if (n == 10 && hasWords(match, {"meta", "l4proto", "{", "tcp", ",", "udp", "}", "th", "dport"},
                            0, false)) {
        parameters.serverProtocol = "any";
        return true;
    }
    return false;
}

// IPsec's pair of outbound exceptions, after "ip[6] daddr ADDRESS" and up to "accept": IKE on its
// two UDP ports, then ESP.
bool isIpsecMatch(const Statement& ike, const Statement& esp) {
    return hasWords(ike, {"udp", "dport", "{", "500", ",", "4500", "}"}) &&
           hasWords(esp, {"meta", "l4proto", "esp"});
}

// The values the text carries, read from the output chain's exceptions: the second
// `oifname "NAME" accept` names the tunnel (the first is loopback), and the statements
// `ip[6] daddr ADDRESS ... accept` (one, or IPsec's two) hold the server. Whether the rest of the
// text matches the form is decided afterwards, by comparing it with the text these values
// regenerate.
std::optional<KillSwitchParameters> valuesOf(const std::vector<Statement>& statements,
                                             std::string& error) {
    KillSwitchParameters parameters;
    int interfaceExceptions = 0;
    std::vector<Statement> servers; // each without its address part and its "accept"
    for (const Statement& s : statements) {
        if (s.size() == 3 && isWord(s[0], "oifname") && s[1].quoted && isWord(s[2], "accept")) {
            if (++interfaceExceptions == 2)
                parameters.tunnelInterface = std::string(s[1].text);
        } else if (s.size() >= 4 && (isWord(s[0], "ip") || isWord(s[0], "ip6")) &&
                   isWord(s[1], "daddr") && !s[2].quoted && isWord(s.back(), "accept")) {
            if (!servers.empty() && s[2].text != parameters.serverAddress) {
                error = "server exceptions for more than one address";
                return std::nullopt;
            }
            parameters.serverAddress = std::string(s[2].text);
            servers.emplace_back(s.begin() + 3, s.end() - 1);
        }
    }
    if (servers.size() == 1 && !readServerMatch(servers.front(), parameters)) {
        error = "unexpected server match: " + quoted(servers.front());
        return std::nullopt;
    }
    if (servers.size() == 2) {
        if (!isIpsecMatch(servers[0], servers[1])) {
            error = "unexpected server matches: " + quoted(servers[0]) + ", " + quoted(servers[1]);
            return std::nullopt;
        }
        parameters.serverProtocol = "ipsec";
    }
    if (servers.size() > 2) {
        error = "more than two server exceptions";
        return std::nullopt;
    }
    return parameters;
}

std::optional<std::string> characterProblem(std::string_view text) {
    if (text.size() > HelperProtocol::maxRuleTextSize)
        return "rule text too long";
    if (!platform::text::isValidUtf8(text))
        return "rule text is not UTF-8";
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r')
            return "control character in rule text";
    }
    return std::nullopt;
}

std::optional<KillSwitchParameters> parse(std::string_view text, std::string& error) {
    if (auto problem = characterProblem(text)) {
        error = std::move(*problem);
        return std::nullopt;
    }
    const auto received = statementsOf(text, error);
    if (!received)
        return std::nullopt;
    auto parameters = valuesOf(*received, error);
    if (!parameters)
        return std::nullopt;
    if (auto problem = zephhelper::killSwitchParametersProblem(*parameters)) {
        error = std::move(*problem);
        return std::nullopt;
    }
    const auto regenerated = zephhelper::killSwitchRuleText(*parameters);
    if (!regenerated) {
        error = "the rules cannot be regenerated";
        return std::nullopt;
    }
    const auto expected = statementsOf(*regenerated, error);
    if (!expected)
        return std::nullopt;
    for (std::size_t i = 0; i < received->size() || i < expected->size(); ++i) {
        if (i >= received->size()) {
            error = "the rule text ends early, before " + quoted((*expected)[i]);
            return std::nullopt;
        }
        if (i >= expected->size() || (*received)[i] != (*expected)[i]) {
            error = "not part of the kill switch: " + quoted((*received)[i]);
            return std::nullopt;
        }
    }
    return parameters;
}

} // namespace

std::optional<KillSwitchParameters> parseKillSwitchRuleText(std::string_view text,
                                                            std::string* error) {
    std::string problem;
    auto parameters = parse(text, problem);
    if (!parameters && error)
        *error = std::move(problem);
    return parameters;
}
