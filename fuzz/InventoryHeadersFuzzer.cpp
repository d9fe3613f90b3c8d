// The header fields of the stored inventory document's HEAD reply, which decide whether the
// inventory is downloaded again: the input is the reply's header block ("Name: value" lines, as
// the HTTP client collects them), read into the header record; each value is also read as an
// HTTP date.
#include "fuzz/support/FuzzInput.h"

#include "ZephBPC/network/HeaderInformation.h"
#include "platform/http/HttpHeaders.h"

#include <string>

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

platform::HttpHeaders headerBlock(std::string_view text) {
    platform::HttpHeaders headers;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (const auto colon = line.find(':'); colon != std::string_view::npos)
            headers.add(std::string(trimmed(line.substr(0, colon))),
                        std::string(trimmed(line.substr(colon + 1))));
    }
    return headers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto headers = headerBlock(fuzzsupport::text(data, size));
    for (const auto& field : headers.fields()) {
        platform::HttpHeaders::canonicalName(field.name);
        zephbpc::HeaderInformation::parseHttpDate(field.value);
    }
    zephbpc::HeaderInformation::fromHeaders(headers);
    return 0;
}
