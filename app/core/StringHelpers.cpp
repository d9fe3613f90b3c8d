/*
 * Checks URLs by hand, decrypts RSA texts and offers two small string helpers. The URL check cuts
 * the text into scheme, authority and tail, then the authority into user info, host and port and
 * the tail into path, query and fragment; the first part that breaks its rule ends it with false.
 * Decryption goes from Base64 through RSA to UTF-8 text, and a failure at each of these stages is
 * thrown as a DecryptionError with its own case.
 */
#include "app/core/StringHelpers.h"

#include "app/core/ApplicationError.h"
#include "app/core/UrlCharacters.h"

#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/crypto/Crypto.h"
#include "platform/crypto/Rsa.h"
#include "platform/text/Utf8.h"

namespace {

using namespace urlchars;

// Checks that [begin, end) holds only characters allowed by `allowed`, non-ASCII bytes and
// well-formed percent escapes.
template <typename Allowed> bool checkComponent(std::string_view s, Allowed allowed) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '%') {
            // Both hex digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 rejects it
            // before s[i + 1] and s[i + 2] are read.
            if (i + 2 >= s.size())
                return false;
            if (!isHex(static_cast<unsigned char>(s[i + 1])) ||
                !isHex(static_cast<unsigned char>(s[i + 2])))
                return false;
            // Skips the two digits; the loop's own ++i steps past the last of them.
            i += 2;
        } else if (c >= 0x80) {
            continue; // letters of other scripts (UTF-8)
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

// Takes exactly four decimal parts of one to three digits, each at most 255; leading zeros pass.
bool validIPv4(std::string_view host) {
    int parts = 0;
    std::size_t i = 0;
    // The bound is <= so that a trailing dot gets one more round: in "1.2.3." i ends up equal to
    // size(), no digit is found and the host is rejected.
    while (i <= host.size()) {
        std::size_t j = i;
        while (j < host.size() && isDigit(static_cast<unsigned char>(host[j])))
            ++j;
        if (j == i || j - i > 3)
            return false;
        // At least one and at most three digits get here, so std::stoi can neither throw nor
        // overflow.
        if (std::stoi(std::string(host.substr(i, j - i))) > 255)
            return false;
        ++parts;
        if (j == host.size())
            break;
        if (host[j] != '.')
            return false;
        i = j + 1;
    }
    return parts == 4;
}

bool allDigitsAndDots(std::string_view host) {
    for (char c : host)
        if (!isDigit(static_cast<unsigned char>(c)) && c != '.')
            return false;
    return true;
}

// Takes "localhost", an IPv4 address, or a name of at least two labels. The limits of 253 and 63
// count bytes, so a letter outside ASCII uses up more than one.
bool validHostName(std::string_view host) {
    if (host == "localhost")
        return true;
    if (host.empty() || host.size() > 253)
        return false;
    // Digits and dots alone must form a full IPv4 address: "1.2.3" is refused here, though its
    // labels would pass below.
    if (allDigitsAndDots(host))
        return validIPv4(host);
    int labels = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t dot = host.find('.', i);
        const std::string_view label =
            host.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i);
        // An empty label means a leading, trailing or doubled dot; testing it first also keeps
        // front() and back() off an empty view.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char ch : label) {
            const auto c = static_cast<unsigned char>(ch);
            if (!(isAsciiAlpha(c) || isDigit(c) || c == '-' || c >= 0x80))
                return false;
        }
        ++labels;
        if (dot == std::string_view::npos)
            break;
        i = dot + 1;
    }
    return labels >= 2;
}

// Counts the groups of one to four hex digits between the brackets. "::" may appear once and
// stands for at least one group, so "::1" passes with one group, while an address without it needs
// exactly eight.
bool validIPv6(std::string_view inside) {
    if (inside.size() < 2)
        return false;
    int groups = 0;
    bool compressed = false;
    for (std::size_t i = 0; i < inside.size();) {
        // Tested before the single colon, which would otherwise consume "::" one character at a
        // time and never set `compressed`.
        if (inside.substr(i, 2) == "::") {
            if (compressed)
                return false;
            compressed = true;
            i += 2;
            continue;
        }
        if (inside[i] == ':') {
            if (i == 0)
                return false;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < inside.size() && isHex(static_cast<unsigned char>(inside[j])))
            ++j;
        if (j == i || j - i > 4)
            return false;
        ++groups;
        i = j;
        if (i < inside.size() && inside[i] != ':')
            return false;
    }
    return compressed ? groups < 8 : groups == 8;
}

} // namespace

// Only absolute URLs with "://" and a host pass. Nothing is decoded or normalised; the answer
// concerns the text exactly as given.
bool isValidURL(std::string_view text) {
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return false;
    const std::string_view scheme = text.substr(0, schemeEnd);
    if (!isAsciiAlpha(static_cast<unsigned char>(scheme[0])))
        return false;
    for (char ch : scheme) {
        const auto c = static_cast<unsigned char>(ch);
        if (!isSchemeChar(c))
            return false;
    }

    std::string_view rest = text.substr(schemeEnd + 3);
    // The authority ends at the first of these characters, so an '@' or ':' further on is never
    // taken for user info or a port.
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view tail =
        authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);

    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        if (!checkComponent(authority.substr(0, at), [](unsigned char c) {
                return isUnreserved(c) || isSubDelim(c) || c == ':';
            }))
            return false;
        authority = authority.substr(at + 1);
    }

    std::string_view host = authority;
    std::string_view port;
    // A bracketed address is full of colons, so its port is looked for only after the ']'; the
    // rfind(':') below would cut into the address.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || !validIPv6(authority.substr(1, close - 1)))
            return false;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return false;
            port = after.substr(1);
            if (port.empty())
                return false;
        }
    } else {
        if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty())
                return false;
        }
        if (!validHostName(host))
            return false;
    }
    if (!port.empty()) {
        // Five digits at most keep std::stoi within int; values such as 99999 then fail the range
        // check.
        if (port.size() > 5)
            return false;
        for (char c : port)
            if (!isDigit(static_cast<unsigned char>(c)))
                return false;
        const int number = std::stoi(std::string(port));
        if (number < 1 || number > 65535)
            return false;
    }

    std::string_view path = tail, query, fragment;
    bool hasQuery = false, hasFragment = false;
    // The fragment is cut off before the query is looked for, because a '?' after '#' belongs to
    // the fragment: "/a#b?c" has the path "/a", the fragment "b?c" and no query.
    if (const std::size_t hash = tail.find('#'); hash != std::string_view::npos) {
        fragment = tail.substr(hash + 1);
        hasFragment = true;
        path = tail.substr(0, hash);
    }
    if (const std::size_t question = path.find('?'); question != std::string_view::npos) {
        query = path.substr(question + 1);
        hasQuery = true;
        path = path.substr(0, question);
    }
    auto pathChar = [](unsigned char c) { return isPchar(c) || c == '/'; };
    auto queryChar = [](unsigned char c) { return isPchar(c) || c == '/' || c == '?'; };
    if (!checkComponent(path, pathChar))
        return false;
    if (hasQuery && !checkComponent(query, queryChar))
        return false;
    if (hasFragment && !checkComponent(fragment, queryChar))
        return false;
    return true;
}

std::string md5Hex(std::string_view text) {
    return platform::crypto::md5Hex(text);
}

// Changes only the bytes A to Z, whatever the locale, so the bytes of UTF-8 letters outside ASCII
// stay as they are.
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

DecryptionError::DecryptionError(Case kind, std::string detail)
    : kind_(kind), detail_(std::move(detail)), description_(localizedDescription()) {}

// Passes on the type's name and code() only; the `detail_` text is not handed over.
std::string DecryptionError::localizedDescription() const {
    return genericErrorDescription("DecryptionError", code());
}

std::string decryptedWithPrivateKey(const std::string& cipherBase64) {
    using platform::crypto::base64DecodeStrict;
    // The cipher text is checked before the key is read.
    if (!base64DecodeStrict(cipherBase64))
        throw DecryptionError(DecryptionError::Case::DataIsNotEncoded);
    // The check above keeps no result: the other overload decodes the cipher text again.
    return decryptedWithPrivateKey(cipherBase64, VelmoraKeys().passwordKeyMac());
}

// The cipher text is checked before the key, so when neither is Base64 the error is
// DataIsNotEncoded.
std::string decryptedWithPrivateKey(const std::string& cipherBase64, const std::string& keyBase64) {
    using namespace platform::crypto;
    const auto cipher = base64DecodeStrict(cipherBase64);
    if (!cipher)
        throw DecryptionError(DecryptionError::Case::DataIsNotEncoded);
    const auto key = base64DecodeStrict(keyBase64);
    if (!key)
        throw DecryptionError(DecryptionError::Case::KeyIsNotEncoded);
    auto result = rsaPkcs1Decrypt(*key, *cipher);
    if (auto* error = std::get_if<RsaDecryptError>(&result)) {
        // Each case throws, so the std::get below is reached only with a result. A new Kind needs
        // a case here: without one, std::get would throw std::bad_variant_access instead of a
        // DecryptionError.
        switch (error->kind) {
        case RsaDecryptError::Kind::InvalidKey:
            throw DecryptionError(DecryptionError::Case::InvalidKey, error->description);
        case RsaDecryptError::Kind::DecryptionFailed:
            throw DecryptionError(DecryptionError::Case::UnableToDecrypt, error->description);
        case RsaDecryptError::Kind::NoResult:
            throw DecryptionError(DecryptionError::Case::EmptyData);
        }
    }
    const auto& plain = std::get<Bytes>(result);
    std::string text(plain.begin(), plain.end());
    // Decryption yields raw bytes; callers get them only as well-formed UTF-8.
    if (!platform::text::isValidUtf8(text))
        throw DecryptionError(DecryptionError::Case::MalformedData);
    return text;
}
