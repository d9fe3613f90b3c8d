/*
 * Derives an account row's status text and look from the raw status string.
 */
#include "app/account/AccountStatusLine.h"

#include <cctype>

std::string capitalizedWords(std::string_view text) {
    std::string result(text);
    bool wordStart = true;
    for (char& c : result) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up count as part of a word, so a UTF-8 letter does not split it; a
        // hyphen does: "on-hold" gives "On-Hold".
        if (std::isalnum(byte) || byte >= 0x80) {
            c = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return result;
}

AccountStatusLine accountStatusLine(std::string_view status) {
    if (status == "active")
        return {"", AccountStatusLine::Look::Cleared};
    const std::string text = "Account " + capitalizedWords(status);
    // The raw status is compared, not the capitalised text: "Expired" also reads "Account Expired"
    // but gets the look Unchanged.
    if (status == "expired")
        return {text, AccountStatusLine::Look::Expired};
    if (status == "disabled")
        return {text, AccountStatusLine::Look::Disabled};
    return {text, AccountStatusLine::Look::Unchanged};
}
