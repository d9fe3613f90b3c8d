// inventorygen: writes a sample inventory document, a delta or the API-URL document.
//   inventorygen [--size S|M|L] [--seed N] [--timestamp T] [--delta] [--delta-timestamp T]
//                [--delta-changes N] [--api-urls BASE_URL] [--no-envelope] [--out FILE]
// --delta-changes N: a delta of about N changes, 3/10 updated countries, 2/10 deleted cities,
// the rest added data centres (the mix bench_zephbpc times).
#include "tools/inventorygen/InventoryGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Returns the exit status so that callers can print the help and leave in one statement. Status 2
// means bad arguments, as opposed to 1 for a failed write.
int usage() {
    std::cerr << "usage: inventorygen [--size S|M|L] [--seed N] [--timestamp T] [--delta]\n"
                 "                    [--delta-timestamp T] [--delta-changes N]\n"
                 "                    [--api-urls BASE_URL] [--no-envelope] [--out FILE]\n";
    return 2;
}

} // namespace

// Options are read left to right, and a repeated one overrides the earlier value.
int main(int argc, char** argv) {
    inventorygen::Options options;
    inventorygen::DeltaOptions delta;
    bool wantDelta = false;
    bool wrap = true;
    std::string apiUrlsBase;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that lacks its value matches none of the branches that need one and ends in
        // the usage text.
        const bool hasValue = i + 1 < argc;
        try {
            if (arg == "--size" && hasValue) {
                auto size = inventorygen::parseSize(argv[++i]);
                if (!size)
                    return usage();
                options.size = *size;
            } else if (arg == "--seed" && hasValue) {
                options.seed = std::stoull(argv[++i]);
                // Keeps the delta's draws apart from the base's and mirrors the defaults of 1 and
                // 2: --seed 10 gives 11.
                delta.seed = options.seed + 1;
            } else if (arg == "--timestamp" && hasValue) {
                options.timestamp = std::stoll(argv[++i]);
            } else if (arg == "--delta") {
                wantDelta = true;
            } else if (arg == "--delta-timestamp" && hasValue) {
                delta.timestamp = std::stoll(argv[++i]);
            } else if (arg == "--delta-changes" && hasValue) {
                const int changes = std::stoi(argv[++i]);
                if (changes < 0)
                    return usage();
                // Integer division rounds down and the added data centres take the remainder, so
                // the three always sum to N: 10 gives 3, 2 and 5, and 9 gives 2, 1 and 6. This
                // does not select delta output by itself; --delta does.
                delta.updatedCountries = changes * 3 / 10;
                delta.deletedCities = changes * 2 / 10;
                delta.addedDataCenters = changes - delta.updatedCountries - delta.deletedCities;
            } else if (arg == "--api-urls" && hasValue) {
                apiUrlsBase = argv[++i];
            } else if (arg == "--no-envelope") {
                wrap = false;
            } else if (arg == "--out" && hasValue) {
                out = argv[++i];
            } else {
                return usage();
            }
        } catch (const std::exception&) {
            return usage();
        }
    }

    platform::json::Json body;
    // The API-URL document takes precedence over --delta, and the one address given serves as both
    // primary and secondary.
    if (!apiUrlsBase.empty())
        body = inventorygen::apiUrlsDocument(apiUrlsBase, apiUrlsBase);
    else if (wantDelta)
        body = inventorygen::generateDelta(options, delta);
    else
        body = inventorygen::generateInventory(options);
    // Only the chosen branch runs, so the body is moved from only when it is wrapped.
    const std::string text =
        platform::json::dump(wrap ? inventorygen::envelope(std::move(body)) : body);

    if (out.empty()) {
        std::cout << text << '\n';
        return 0;
    }
    // Binary mode keeps line ends as written on Windows, so the file has the same bytes on each
    // platform.
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << text << '\n';
    // Checked after writing, so one test covers a failed open as well as a write error already
    // reported by the stream.
    if (!file) {
        std::cerr << "inventorygen: cannot write " << out << '\n';
        return 1;
    }
    return 0;
}
