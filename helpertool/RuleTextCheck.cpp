/*
 * Checks firewall rule text before it is accepted, returning the first problem found or nothing.
 * Size, encoding and control characters are checked on the raw bytes, then the text is split into
 * tokens. One pass over the tokens requires a single block for the helper's own table, with
 * balanced braces and no word that would pull in a file or name another table.
 */
#include "helpertool/RuleTextCheck.h"

#include "helpertool/HelperProtocol.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// The value is a view into the checked text, so tokens must not outlive it.
struct Token {
    enum Kind { Word, Text, Open, Close } kind;
    std::string_view value;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == '{' || c == '}' ||
           c == '"' || c == '#';
}

// Splits the text the way nft's scanner does for what matters here: quoted strings (no escapes
// inside), comments to the end of the line, braces, and everything else as words.
std::optional<std::string> tokenize(std::string_view text, std::vector<Token>& tokens) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';') {
            ++i;
        } else if (c == '#') {
            const auto end = text.find('\n', i);
            // The newline itself is left for the next round, which skips it as white space.
            i = end == std::string_view::npos ? text.size() : end;
        } else if (c == '"') {
            const auto end = text.find('"', i + 1);
            if (end == std::string_view::npos)
                return "unterminated string";
            // Quoted text gets its own kind, so braces, '#' or the word "include" inside quotes
            // count neither as structure nor as a keyword.
            tokens.push_back({Token::Text, text.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == '{' || c == '}') {
            tokens.push_back({c == '{' ? Token::Open : Token::Close, text.substr(i, 1)});
            ++i;
        } else {
            const std::size_t start = i;
            while (i < text.size() && !isSeparator(text[i]))
                ++i;
            tokens.push_back({Token::Word, text.substr(start, i - start)});
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ruleTextProblem(std::string_view text) {
    if (text.size() > HelperProtocol::maxRuleTextSize)
        return "rule text too long";
    if (!platform::text::isValidUtf8(text))
        return "rule text is not UTF-8";
    for (const char c : text) {
        // The cast matters where char is signed: bytes of multi-byte characters would be negative
        // there and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r')
            return "control character in rule text";
    }
    std::vector<Token> tokens;
    if (auto problem = tokenize(text, tokens))
        return problem;

    // Five tokens are the least a whole block can have: "table", the family, the name, "{" and
    // "}". The size test comes first so that the indexing stays in range.
    if (tokens.size() < 5 || tokens[0].kind != Token::Word || tokens[0].value != "table" ||
        tokens[1].kind != Token::Word || tokens[1].value != HelperProtocol::firewallFamily ||
        tokens[2].kind != Token::Word || tokens[2].value != HelperProtocol::firewallTable ||
        tokens[3].kind != Token::Open)
        return std::string("rule text must start with \"table ") + HelperProtocol::firewallFamily +
               " " + HelperProtocol::firewallTable + " {\"";
    int depth = 0;
    // Starting at the opening brace brings the depth to 1 and leaves the header's own "table" out
    // of the keyword test below.
    for (std::size_t i = 3; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.kind == Token::Open) {
            ++depth;
        } else if (token.kind == Token::Close) {
            // Depth 0 is accepted only at the last token, so "{ } }" is refused at its first "}"
            // and the depth never goes negative. Comments and semicolons after the block make no
            // tokens and pass.
            if (--depth == 0 && i + 1 != tokens.size())
                return "rule text continues after the table block";
        } else if (token.kind == Token::Word && (equalsIgnoringCase(token.value, "include") ||
                                                 equalsIgnoringCase(token.value, "table"))) {
            // Only whole words match, in either case: "Include" is refused, "tables" is not.
            return "rule text names \"" + std::string(token.value) + "\" inside the table block";
        }
    }
    // Reached with a depth above 0 when the text ends inside a block, as in "{ {  }", which leaves
    // 1.
    if (depth != 0)
        return "unbalanced braces in rule text";
    return std::nullopt;
}
