// Cutting a pasted text to the support form's 1500 characters: a 1 MB paste of mixed characters
// (letters, combining accents, emoji with modifiers), against the same cut of a 1500-character
// text, in the same run. The goal is at most 16 ms for the paste (one frame).

#include "bench/support/BaselineReporter.h"
#include "platform/text/Graphemes.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string mixedText(std::size_t bytes) {
    const std::string piece = "ab\u0301 \U0001F44D\U0001F3FFcd\n"; // 16 bytes, 7 characters
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    return text;
}

void cutTo1500(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        const auto prefix = platform::text::graphemePrefix(text, 1500);
        benchmark::DoNotOptimize(prefix);
    }
}

void PasteOfOneMegabyte(benchmark::State& state) {
    static const std::string text = mixedText(1024 * 1024);
    cutTo1500(state, text);
}

void TextOf1500Characters(benchmark::State& state) {
    static const std::string text = mixedText(1500 / 7 * 16);
    cutTo1500(state, text);
}

BENCHMARK(PasteOfOneMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(TextOf1500Characters)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchsupport::BaselineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios({{"PasteOfOneMegabyte", "TextOf1500Characters"}});
    benchmark::Shutdown();
    return 0;
}
