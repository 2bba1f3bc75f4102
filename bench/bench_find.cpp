// The search over the memo's text, against floors over the same bytes in the same run:
// memmem for an exact search, and one pass that compares every byte through a 256-byte
// table for a folded one. Figures: a find that finds nothing (the whole text scanned)
// exactly, with case folded, with marks folded and with both; the count of every match of
// a common word, exactly and folded; and the count whole again after each of 50 keys typed
// near the start (not counted over the whole text again); replace all of about a million
// matches, its time, its peak memory and its undo, in a child process. The text is Czech
// (bench/czech_text.h) with the model's gap in its middle, so every scan crosses it. Floor and
// search alternate, and the medians of processor time are given. Usage: bench_find
// --mode=smoke|full; a child: --child=replace BYTES.
#include "bench/bench_support.h"
#include "bench/czech_text.h"
#include "document/text_model.h"
#include "document/text_search.h"
#include "ui/search_folding.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace velorn;

namespace {

constexpr int Rounds = 5;

// What a floor or a search gives, read so that the compiler keeps the work.
volatile std::int64_t kept = 0;

double cpuSeconds(const std::function<std::int64_t()>& work) {
    const bench::Stopwatch stopwatch;
    kept = work();
    return stopwatch.elapsed().cpu;
}

// The median processor time of the floor and of the search, run by turns.
struct Pair {
    double floor = 0;
    double search = 0;
};

Pair alternate(const std::function<std::int64_t()>& floor,
               const std::function<std::int64_t()>& search) {
    std::vector<double> floors;
    std::vector<double> searches;
    for (int round = 0; round < Rounds; ++round) {
        floors.push_back(cpuSeconds(floor));
        searches.push_back(cpuSeconds(search));
    }
    return {bench::median(floors), bench::median(searches)};
}

// Every place of the needle in the bytes, one after another, by memmem.
std::int64_t memmemCount(const std::string& text, const std::string& needle) {
    std::int64_t count = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (const void* found =
               ::memmem(at, static_cast<std::size_t>(end - at), needle.data(), needle.size())) {
        ++count;
        at = static_cast<const char*>(found) + needle.size();
    }
    return count;
}

// The folded floor: every byte through a table of 256, compared with the folded first
// byte of the needle.
std::int64_t tablePass(const std::string& text, const std::array<std::uint8_t, 256>& table,
                       std::uint8_t wanted) {
    std::int64_t hits = 0;
    for (const char byte : text)
        hits += table[static_cast<std::uint8_t>(byte)] == wanted ? 1 : 0;
    return hits;
}

SearchOptions optionsOf(bool matchCase, bool ignoreMarks) {
    SearchOptions options;
    options.matchCase = matchCase;
    options.ignoreMarks = ignoreMarks;
    return options;
}

void print(const char* name, const char* needle, const Pair& pair, double target,
           const char* floorName, const std::string& extra = {}) {
    std::printf("%s: needle \"%s\"%s, cpu %.4f s, %s %.4f s, %s (target %.1f)\n", name, needle,
                extra.c_str(), pair.search, floorName, pair.floor,
                bench::timeRatio(pair.search, pair.floor).c_str(), target);
    std::fflush(stdout);
}

// The text of the replacement's figure: Czech lines, two of each five starting with
// "hledání", so that 200 MB hold about a million of them.
std::string replaceText(std::size_t bytes) {
    std::string text = makeText(bytes);
    const std::string word = encodeWindows1250(u"hledání");
    std::size_t line = 0;
    for (std::size_t at = 0; at + word.size() < text.size(); ++line) {
        if (line % 5 < 2)
            text.replace(at, word.size(), word);
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return text;
}

// Replace all in a child of its own, so that its peak memory is its own; prints "cpu wall
// peakKb oldKb newKb count undoneWhole".
int replaceChild(std::size_t bytes) {
    const long base = bench::restartPeak();
    TextModel model;
    {
        const std::string text = replaceText(bytes);
        model.load(text);
    }
    const std::int64_t oldSize = model.size();
    const SearchFolding folding = windows1250SearchFolding();
    TextFinder finder(model, folding);
    finder.setNeedle(encodeWindows1250(u"hledání"), optionsOf(true, false));
    bench::restartPeak();
    const bench::Stopwatch stopwatch;
    const auto replaced = finder.replaceAll(encodeWindows1250(u"nalezení"), oldSize / 2);
    const bench::Times times = stopwatch.elapsed();
    const long peak = bench::statusKb("VmHWM") - base;
    const std::int64_t newSize = model.size();
    // One undo brings back every byte.
    bool whole = replaced.has_value() && model.undo();
    if (whole) {
        const std::string text = replaceText(bytes);
        whole = model.size() == static_cast<std::int64_t>(text.size());
        model.forEachSpan(0, model.size(), [&](std::string_view span, std::int64_t at) {
            whole = whole && text.compare(static_cast<std::size_t>(at), span.size(), span) == 0;
        });
    }
    std::printf("%.4f %.4f %ld %lld %lld %lld %d\n", times.cpu, times.wall, peak,
                static_cast<long long>(oldSize / 1024), static_cast<long long>(newSize / 1024),
                static_cast<long long>(replaced ? replaced->count : -1), whole ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bench::Arguments arguments = bench::parseArguments(argc, argv);
    if (arguments.child == "replace" && arguments.childArguments.size() == 1)
        return replaceChild(std::stoull(arguments.childArguments[0]));
    if (!arguments.child.empty()) {
        std::fprintf(stderr, "no child %s of one size\n", arguments.child.c_str());
        return 2;
    }
    QCoreApplication app(argc, argv);
    const bool full = arguments.full;
    const std::size_t bytes = full ? std::size_t{200} << 20 : std::size_t{2} << 20;
    const std::string text = makeText(bytes);
    TextModel model;
    model.load(text);
    // The gap in the middle, as after an edit there.
    const std::int64_t middle = model.lineStart(model.lineCount() / 2);
    model.insert(middle, "x");
    model.remove(middle, 1);
    const SearchFolding folding = windows1250SearchFolding();
    const std::int64_t size = model.size();

    // A measured needle: the figure's name, the text to find and its options.
    struct Needle {
        const char* name;
        const char16_t* needle;
        bool matchCase;
        bool ignoreMarks;
    };

    // A find that finds nothing: the whole text scanned.
    const Needle absents[] = {
        {"find_next_absent_exact", u"zahrada", true, false},
        {"find_next_absent_case", u"ZAHRADA", false, false},
        {"find_next_absent_marks", u"zahrádka", true, true},
        {"find_next_absent_case_marks", u"ZAHRÁDKA", false, true},
    };
    for (const Needle& absent : absents) {
        const std::string needle = encodeWindows1250(absent.needle);
        const SearchOptions options = optionsOf(absent.matchCase, absent.ignoreMarks);
        const TextSearch search(needle, options, folding);
        if (search.next(model, 0)) {
            std::fprintf(stderr, "%s: the needle is in the text\n", absent.name);
            return 1;
        }
        const bool exact = absent.matchCase && !absent.ignoreMarks;
        const auto table = searchKey(folding, options);
        const auto first = table[static_cast<std::uint8_t>(needle.front())];
        const Pair pair = alternate(
            [&]() -> std::int64_t {
                return exact ? memmemCount(text, needle) : tablePass(text, table, first);
            },
            [&]() -> std::int64_t { return search.next(model, 0) ? 1 : 0; });
        print(absent.name, QString::fromUtf16(absent.needle).toUtf8().constData(), pair,
              exact ? 2.0 : 3.0, exact ? "memmem floor" : "table floor");
    }

    // The count of every match of a common Czech word, by the finder as the bar counts.
    const Needle commons[] = {
        {"count_common_exact", u"kůň", true, false},
        {"count_common_folded", u"KUN", false, true},
    };
    for (const Needle& common : commons) {
        const std::string needle = encodeWindows1250(common.needle);
        const SearchOptions options = optionsOf(common.matchCase, common.ignoreMarks);
        const bool exact = common.matchCase && !common.ignoreMarks;
        const auto table = searchKey(folding, options);
        const auto first = table[static_cast<std::uint8_t>(needle.front())];
        std::int64_t counted = 0;
        const Pair pair = alternate(
            [&]() -> std::int64_t {
                return exact ? memmemCount(text, needle) : tablePass(text, table, first);
            },
            [&]() -> std::int64_t {
                TextFinder finder(model, folding);
                finder.setNeedle(needle, options);
                while (!finder.countSome(size)) {
                }
                counted = finder.total().value_or(-1);
                return counted;
            });
        const std::int64_t expected = memmemCount(text, encodeWindows1250(u"kůň"));
        if (counted != expected) {
            std::fprintf(stderr, "%s: counted %lld, memmem %lld\n", common.name,
                         static_cast<long long>(counted), static_cast<long long>(expected));
            return 1;
        }
        char extra[64];
        std::snprintf(extra, sizeof extra, ", %lld matches", static_cast<long long>(counted));
        print(common.name, QString::fromUtf16(common.needle).toUtf8().constData(), pair, 3.0,
              exact ? "memmem floor" : "table floor", extra);
    }

    // Keys typed near the start with the count whole: each key's count again, to whole.
    {
        const std::string needle = encodeWindows1250(u"kůň");
        TextFinder finder(model, folding);
        finder.setNeedle(needle, optionsOf(false, true));
        while (!finder.countSome(size)) {
        }
        const std::int64_t before = finder.total().value_or(-1);
        std::vector<double> keys;
        const std::int64_t at = model.lineStart(3);
        for (int key = 0; key < 50; ++key) {
            model.insert(at + key, "x", EditKind::Typing);
            const bench::Stopwatch stopwatch;
            while (!finder.countSome(size)) {
            }
            keys.push_back(stopwatch.elapsed().wall * 1000);
        }
        if (finder.total() != before) {
            std::fprintf(stderr, "count_after_key: the count changed\n");
            return 1;
        }
        std::sort(keys.begin(), keys.end());
        const double p95 = keys[keys.size() * 95 / 100];
        std::printf("count_after_key: needle \"KUN\" folded, %lld matches, 50 keys typed near the "
                    "start, the count whole again after each: p95 %.3f ms, longest %.3f ms ratio "
                    "%.3f (target 1.0 of 16 ms)\n",
                    static_cast<long long>(before), p95, keys.back(), p95 / 16);
        std::fflush(stdout);
    }

    // Replace all, in a child of its own: processor time, the peak against the old text,
    // the result and 32 MB, and one undo that brings back every byte.
    const auto numbers = bench::runChild(argv[0], {"--child=replace", std::to_string(bytes)}, 7);
    if (!numbers)
        return 1;
    const std::vector<double>& replace = *numbers;
    const double oldMb = replace[3] / 1024;
    const double newMb = replace[4] / 1024;
    const double allowedMb = oldMb + newMb + 32;
    const double peakMb = replace[2] / 1024;
    std::printf("replace_all_time: needle \"hledání\" by \"nalezení\", %.0f matches in %.1f MB, "
                "cpu %.3f s, wall %.3f s ratio %.2f (target 1.0 of 1 s)\n",
                replace[5], oldMb, replace[0], replace[1], replace[0]);
    std::printf("replace_all_memory: peak %.1f MB, old text %.1f MB, result %.1f MB, allowed "
                "%.1f MB ratio %.2f (target 1.0)\n",
                peakMb, oldMb, newMb, allowedMb, peakMb / allowedMb);
    std::printf("replace_all_undo: one undo brings back every byte: %s ratio %.0f (target 1)\n",
                replace[6] == 1 ? "yes" : "no", replace[6]);
    return replace[6] == 1 ? 0 : 1;
}
