/*
 * Compares a pattern and a path segment by segment, collecting captures on the way; the first
 * mismatch gives up all of them.
 */
#include "devservice/PathPattern.h"

#include "platform/text/Split.h"


namespace devservice {

std::optional<std::map<std::string, std::string>> matchPath(std::string_view pattern,
                                                            std::string_view path) {
    const auto wanted = platform::split(pattern, '/');
    const auto given = platform::split(path, '/');
    std::map<std::string, std::string> captures;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] == "*" && i + 1 == wanted.size()) {
            captures["*"] =
                i < given.size()
                    ? std::string(path.substr(std::size_t(given[i].data() - path.data())))
                    : std::string();
            return captures;
        }
        if (i >= given.size())
            return std::nullopt;
        if (wanted[i].starts_with(':'))
            captures[std::string(wanted[i].substr(1))] = std::string(given[i]);
        else if (wanted[i] != given[i])
            return std::nullopt;
    }
    // The loop ends with the pattern, so a path with segments left over is turned down here.
    if (given.size() != wanted.size())
        return std::nullopt;
    return captures;
}

} // namespace devservice
