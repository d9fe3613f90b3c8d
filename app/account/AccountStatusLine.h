#pragma once

#include <string>
#include <string_view>

// The status line of an account row in the switcher: the text, and how the row shows it.
struct AccountStatusLine {
    enum class Look {
        Cleared,   // "active": no text, no status image
        Expired,   // text in the theme's "Error", the image "ExpireDot"
        Disabled,  // text in the theme's "Gray", the image "DisableDot"
        Unchanged, // any other status: colour and image left as they are
    };
    std::string text;
    Look look = Look::Unchanged;
    friend bool operator==(const AccountStatusLine&, const AccountStatusLine&) = default;
};

// "Account " + the status with each word capitalised ("expired" gives "Account Expired"), or ""
// for "active"; the look by exact, case-sensitive match.
AccountStatusLine accountStatusLine(std::string_view status);

// Each word (a run of letters and digits) with an upper-case first letter and a lower-case rest
// (ASCII letters only).
std::string capitalizedWords(std::string_view text);
