// The number conversion against std::from_chars on the same million decimal
// tokens: val_sint_widestr on the 16-bit tokens the reader hands it (code-page
// conversion included), val_sint_shortstr on the 8-bit tokens, and
// std::from_chars on the same 8-bit tokens as the reference. Prints the
// median time of each and their ratios to the reference.
//
// A SHORTSTRING is a 256-byte record, so a million of them are 256 MB against
// the 32 MB of a million short strings: walking them costs memory traffic that
// has nothing to do with the conversion. val_sint_shortstr's figure is
// therefore its ratio to std::from_chars reading the same records; the ratio
// to the strings is printed too, for that difference.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "textio/numconv.h"

namespace {

constexpr int token_count = 1'000'000;

struct Tokens {
    std::vector<std::string> narrow;
    std::vector<std::u16string> wide;
    std::vector<SHORTSTRING> shortstrings;
    std::int64_t expected_sum = 0;
};

// Decimal numbers of every length from 1 to 10 digits, about half negative,
// all within the 32-bit range both conversions accept.
const Tokens& tokens() {
    static const Tokens t = [] {
        Tokens t;
        std::mt19937 random(20240601);
        for (int i = 0; i < token_count; ++i) {
            std::int64_t magnitude = random() >> (random() % 32);
            bool negative = random() & 1;
            std::int64_t value = negative ? -magnitude : magnitude;
            if (value > INT32_MAX) value = INT32_MAX;
            if (value < INT32_MIN) value = INT32_MIN;
            std::string text = std::to_string(value);
            t.expected_sum += value;
            t.wide.emplace_back(text.begin(), text.end());
            t.shortstrings.push_back(SHORTSTRING::of(text));
            t.narrow.push_back(std::move(text));
        }
        return t;
    }();
    return t;
}

void check_sum(benchmark::State& state, std::int64_t sum) {
    if (sum != tokens().expected_sum) state.SkipWithError("wrong values");
}

void val_sint_widestr(benchmark::State& state) {
    const Tokens& t = tokens();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const std::u16string& s : t.wide) {
            std::int32_t code = 0;
            sum += ::val_sint_widestr(4, s, code);
        }
        benchmark::DoNotOptimize(sum);
        check_sum(state, sum);
    }
    state.SetItemsProcessed(state.iterations() * token_count);
}

void val_sint_shortstr(benchmark::State& state) {
    const Tokens& t = tokens();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const SHORTSTRING& s : t.shortstrings) {
            std::int32_t code = 0;
            sum += ::val_sint_shortstr(4, s, code);
        }
        benchmark::DoNotOptimize(sum);
        check_sum(state, sum);
    }
    state.SetItemsProcessed(state.iterations() * token_count);
}

void from_chars(benchmark::State& state) {
    const Tokens& t = tokens();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const std::string& s : t.narrow) {
            std::int32_t value = 0;
            std::from_chars(s.data(), s.data() + s.size(), value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        check_sum(state, sum);
    }
    state.SetItemsProcessed(state.iterations() * token_count);
}

// The same reference reading the characters of the SHORTSTRINGs: each token
// is a 256-byte record, and walking a million of them costs memory traffic
// that the strings of the other reference do not.
void from_chars_shortstrings(benchmark::State& state) {
    const Tokens& t = tokens();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const SHORTSTRING& s : t.shortstrings) {
            std::int32_t value = 0;
            std::from_chars(s.CHARS, s.CHARS + s.LENGTH, value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        check_sum(state, sum);
    }
    state.SetItemsProcessed(state.iterations() * token_count);
}

BENCHMARK(from_chars)->Unit(benchmark::kMillisecond);
BENCHMARK(from_chars_shortstrings)->Unit(benchmark::kMillisecond);
BENCHMARK(val_sint_widestr)->Unit(benchmark::kMillisecond);
BENCHMARK(val_sint_shortstr)->Unit(benchmark::kMillisecond);

// The console report as usual, keeping each benchmark's median real time.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Several repetitions by default: the machine is shared and noisy, so
    // the median is what the ratios compare. Arguments given override this.
    std::vector<char*> args{argv[0]};
    std::string repetitions = "--benchmark_repetitions=7";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.push_back(repetitions.data());
    args.push_back(aggregates.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    tokens();  // built before the clock starts
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ratio = [&](const char* name, const char* reference, const char* reference_text) {
        auto it = reporter.medians.find(name);
        auto ref = reporter.medians.find(reference);
        if (it == reporter.medians.end() || ref == reporter.medians.end() || ref->second <= 0) return;
        std::printf("%-18s %8.2f ms per million tokens, %5.2f x %s (%.2f ms)\n", name, it->second,
                    it->second / ref->second, reference_text, ref->second);
    };
    std::printf("\nnumber conversion, medians:\n");
    ratio("val_sint_widestr", "from_chars", "std::from_chars");
    ratio("val_sint_shortstr", "from_chars_shortstrings", "std::from_chars on the same SHORTSTRINGs");
    ratio("val_sint_shortstr", "from_chars", "std::from_chars on strings (the records' memory traffic included)");
    return 0;
}
