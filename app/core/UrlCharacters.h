/*
 * Tests single bytes by fixed ASCII ranges, independent of the locale, with the wider classes
 * built from the narrower ones.
 */
#pragma once

// Character classes of RFC 3986, shared by the link checks and the URL components helper.
namespace urlchars {

inline bool isAsciiAlpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
inline bool isHex(unsigned char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool isUnreserved(unsigned char c) {
    return isAsciiAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
inline bool isSubDelim(unsigned char c) {
    return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
           c == '+' || c == ',' || c == ';' || c == '=';
}
// "/", "?", "#" and "%" lie outside this class, so callers that accept them test for them
// separately.
inline bool isPchar(unsigned char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
}
inline bool isSchemeChar(unsigned char c) {
    return isAsciiAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
}

} // namespace urlchars
