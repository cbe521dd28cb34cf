// The buffered single-pass reader against its plain form (three passes of
// getc and ungetc, the whole lag matrix reset; tests/input/plainreader.cpp) on
// the same files: the same result, console text, output.txt and info.out
// text, failure reason, and store: every entry of the arrays, the lists of
// rows 0..N-1 and every cell of the lag matrix. Files come from the
// generator (every kind, faults, 3 to 1000 activities), from random records
// with any codes, from random edits and truncations of small files, and are
// laid out to put fields across the reader's 64 KiB chunks and whitespace
// runs longer than a chunk in the way.
#include "gen/gen.h"
#include "support/publicshape.h"
#include "import/sch.h"
#include "input/input.h"
#include "input/plainreader.h"
#include "input/readout.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"
#include "support/console.h"
#include "support/denselists.h"
#include "support/instance.h"
#include "support/runexe.h"
#include "support/scratchreader.h"
#include "support/publicsets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int chunkbytes = 1 << 16;  // the reader's chunk

// The reason with its numbers left out, to count which kinds of fault the
// files reached.
std::string reasonkind(const readout& r)
{
    if (r.result == 1)
        return "read";
    // output.txt holds "\n", the number in 5 columns, 4 blanks, the report.
    std::string text = r.output.size() > 10 ? r.output.substr(10) : r.why;
    std::string kind;
    for (char c : text)
        if (c >= '0' && c <= '9') {
            if (kind.empty() || kind.back() != '#')
                kind += '#';
        } else {
            kind += c;
        }
    return kind;
}

class readerdiff : public scratchreader {
protected:
    void SetUp() override
    {
        scratchreader::SetUp();
        rate = 0.01;
    }

    void TearDown() override
    {
        std::printf("%d files compared, %d read, %d after a search of the instance before\n", compared, readok,
                    aftersearch);
        for (const auto& [kind, count] : kinds)
            std::printf("%6d  %s\n", count, kind.c_str());
        scratchreader::TearDown();
    }

    // Reads the file already written as D<probnr>.gpr with both forms, the fast
    // one first: the cells of lag that an earlier instance left are then still
    // there for it to reset, as in a run, while the plain form resets them all.
    // With search set, a read instance is then solved, so that the next
    // comparison follows the search's own writes too.
    void comparefile(const std::string& name, bool search = false)
    {
        SCOPED_TRACE(name);
        std::string fastconsole, plainconsole;
        {
            consolecapture capture;
            readwith(readproblem, fast);
            fastconsole = capture.text();
        }
        {
            consolecapture capture;
            readwith(plainreadproblem, plain);
            plainconsole = capture.text();
        }
        compared++;
        readok += plain.result == 1;
        aftersearch += searched;
        kinds[reasonkind(plain)]++;
        ASSERT_EQ(difference(fast, plain), "");
        ASSERT_EQ(fastconsole, plainconsole);
        searched = false;
        if (search && plain.result == 1) {
            consolecapture quiet;
            tstart = readclock();
            solve();
            searched = true;
        }
    }

    void compare(const std::string& name, const std::string& text, bool search = false)
    {
        writefile(std::string(dir) + "/D1.gpr", text);
        probnr = 1;
        comparefile(name, search);
    }

    readout fast, plain;
    int compared = 0, readok = 0, aftersearch = 0;
    bool searched = false;
    std::map<std::string, int> kinds;
};

// The same file laid out otherwise: line ends as CRLF or a lone CR, all on
// one line with tabs, or vertical tabs and form feeds between the fields.
std::string relayout(const std::string& text, int style)
{
    std::string out;
    for (char c : text) {
        if (style == 1 && c == '\n')
            out += "\r\n";
        else if (style == 2 && c == '\n')
            out += '\r';
        else if (style == 3 && c == '\n')
            out += "\t ";
        else if (style == 4 && c == ' ')
            out += out.size() % 3 ? "\v" : " \f";
        else
            out += c;
    }
    return out;
}

TEST_F(readerdiff, GeneratedInstances)
{
    struct row {
        const char* shows;
        int lo, hi;  // non-dummy activities
        double succ, maxshare;
        int kinds[4];
        int res;
        unsigned faults;
        int count;
        gen::range comps{0, 0};  // the public sets' shape where given
    };
    const row rows[] = {
        {"small, all kinds", 1, 12, 2, 0.2, {1, 1, 1, 1}, 1, 0, 600},
        {"small, no resources", 1, 20, 2, 0.3, {1, 1, 1, 1}, 0, 0, 300},
        {"three resources, many maximal lags", 3, 40, 2, 0.8, {1, 1, 1, 1}, 3, 0, 300},
        {"start-to-finish and finish-to-finish", 5, 60, 2, 0.3, {0, 1, 0, 1}, 1, 0, 150},
        {"positive cycles", 1, 80, 2, 0.2, {1, 1, 1, 1}, 1, gen::fault_cycle, 300},
        {"an unreached activity", 1, 80, 2, 0.2, {1, 1, 1, 1}, 1, gen::fault_unreached, 150},
        {"a dead end", 1, 80, 2, 0.2, {1, 1, 1, 1}, 1, gen::fault_deadend, 150},
        {"a loose maximal relation", 1, 80, 2, 0.2, {1, 1, 1, 1}, 1, gen::fault_loosemax, 150},
        {"a successor beyond N", 1, 80, 2, 0.2, {1, 1, 1, 1}, 2, gen::fault_badsucc, 300},
        {"truncated", 1, 80, 2, 0.2, {1, 1, 1, 1}, 2, gen::fault_truncated, 300},
        {"all faults together", 2, 80, 2, 0.4, {1, 1, 1, 1}, 1,
         gen::fault_cycle | gen::fault_unreached | gen::fault_deadend | gen::fault_loosemax | gen::fault_badsucc, 150},
        {"ubo-like density", 98, 498, 3, 0.2, {1, 1, 1, 1}, 1, 0, 40},
        {"ubo-like, truncated", 98, 498, 3, 0.2, {1, 1, 1, 1}, 5, gen::fault_truncated, 10},
        {"ubo-like with a cycle", 98, 498, 3, 0.2, {1, 1, 1, 1}, 1, gen::fault_cycle, 10},
        {"1000 activities", 998, 998, 3, 0.2, {1, 1, 1, 1}, 1, 0, 4},
        {"1000 activities, a successor beyond N", 998, 998, 3, 0.2, {1, 1, 1, 1}, 1, gen::fault_badsucc, 2},
        {"the public sets' shape", 1, 300, 0, 0, {0, 0, 1, 0}, 5, 0, 200, {1, 8}},
        {"the public sets' shape with a cycle", 2, 300, 0, 0, {1, 1, 1, 1}, 1, gen::fault_cycle, 60, {1, 8}},
        {"the public sets' shape, 500 activities", 498, 498, 0, 0, {0, 0, 1, 0}, 5, 0, 8, {9, 13}},
    };
    std::uint64_t seed = 21;
    int instance = 0;
    for (const row& r : rows) {
        gen::params p;
        p.acts = {r.lo, r.hi};
        p.succ = std::min(r.succ, (r.hi - 1) / 2.0);
        p.maxshare = r.maxshare;
        std::copy(r.kinds, r.kinds + 4, p.kinds);
        p.res = r.res;
        p.faults = r.faults;
        p.seed = seed++;
        if (r.comps.hi > 0) {
            p.comps = r.comps;
            p.dur = {1, 10};
            p.lag = {-2, 2};
        }
        ASSERT_EQ(gen::check(p), "") << r.shows;
        for (int k = 1; k <= r.count; k++) {
            instance++;
            pctneg = instance % 2 ? 30 : 70;
            dlextra = instance % 3 ? 10 : 0;
            gen::instance inst = gen::generate(p, k);
            std::string text = relayout(gen::gprtext(inst, p), k % 5);
            compare(std::string(r.shows) + " #" + std::to_string(k), text, inst.acts.size() <= 120);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GE(compared, 2500);
    EXPECT_GE(readok, 1000);
    EXPECT_GE(aftersearch, 500);
    EXPECT_GE(kinds["invalid instance: file ends before the resource requirement of activity #"], 100);
    EXPECT_GE(kinds["invalid instance: line #: successor # of activity # is outside #..#"], 200);
    EXPECT_GE(kinds["no feasible schedule: cycle of positive length through activities #, #"], 20);
}

// Records with any codes, successor numbers and values: relations at the
// dummies, unknown codes, values and durations beyond the bounds, successor
// numbers outside 1..N.
gen::instance randomrecords(std::mt19937_64& random, int n)
{
    auto pick = [&random](int span) { return (int)(random() % (std::uint64_t)span); };
    gen::instance inst;
    inst.avail.assign(pick(3), 10);
    inst.acts.resize(n);
    const int types[] = {1, 1, 1, 1, 2, 2, 0, 3, -1, INT_MIN};
    const int kinds[] = {1, 2, 3, 4, 1, 2, 3, 4, 0, 5, INT_MAX};
    for (int i = 0; i < n; i++) {
        gen::activity& a = inst.acts[i];
        a.dur = pick(40) ? pick(11) : (pick(2) ? 100001 : -100000);
        a.req.assign(inst.avail.size(), pick(5));
        // The dummy end mostly without entries, as the reader accepts it.
        int entries = i == n - 1 && pick(4) ? 0 : pick(5);
        for (int e = 0; e < entries; e++) {
            int j = pick(6) ? std::min(n - 1, i + 1 + pick(std::max(1, n - 1 - i))) : pick(n);
            if (pick(60) == 0)
                j = pick(2) ? -1 : n;  // written as 0 or N+1
            int type = pick(3) ? 1 : types[pick(10)];
            int kind = pick(3) ? 3 : kinds[pick(11)];
            int value = pick(30) ? pick(25) - 10 : (pick(2) ? 100000 : -100001);
            a.entries.push_back({j, type, kind, value});
        }
    }
    // Now and then a pair at a dummy that only the whole file shows: an entry
    // of unknown codes naming the dummy start, or in the dummy end's record,
    // and a maximal relation of the other record that fills the pair's cell.
    if (n > 2 && pick(3) == 0) {
        int j = 1 + pick(n - 2);
        bool atstart = pick(2);
        gen::activity& unknown = inst.acts[atstart ? j : n - 1];
        gen::activity& maximal = inst.acts[atstart ? 0 : j];
        unknown.entries.insert(unknown.entries.begin() + pick((int)unknown.entries.size() + 1),
                               {atstart ? 0 : j, 3 + pick(2), 1, 0});
        maximal.entries.insert(maximal.entries.begin() + pick((int)maximal.entries.size() + 1),
                               {atstart ? j : n - 1, 2, 1 + pick(4), pick(10)});
    }
    // Mostly every activity linked from the dummy start and to the dummy end,
    // so that a good share of the files is read through and searched.
    if (n > 2 && pick(3) != 0)
        for (int j = 1; j < n - 1; j++) {
            inst.acts[0].entries.push_back({j, 1, 1, 0});
            inst.acts[j].entries.push_back({n - 1, 1, 3, 0});
        }
    return inst;
}

// Above 1000 activities with the limit raised: generated files (their generator's own
// check stops at 1000 activities, so it is passed over here), the public shape and a
// few faults, and random records, against the plain reader.
TEST_F(readerdiff, GeneratedInstancesAboveAThousandActivities)
{
    setmaxact(2500);
    struct row {
        const char* shows;
        int lo, hi;  // non-dummy activities
        unsigned faults;
        int count;
        gen::range comps{0, 0};
    };
    const row rows[] = {
        {"1001 to 2500 activities", 999, 2498, 0, 6},
        {"with a cycle", 1500, 2000, gen::fault_cycle, 2},
        {"a successor beyond N", 1500, 2000, gen::fault_badsucc, 2},
        {"truncated", 1500, 2000, gen::fault_truncated, 2},
        {"the public sets' shape, 2000 activities", 1998, 1998, 0, 2, {20, 30}},
    };
    std::uint64_t seed = 71;
    for (const row& r : rows) {
        gen::params p;
        p.acts = {r.lo, r.hi};
        p.succ = 3;
        p.faults = r.faults;
        p.seed = seed++;
        if (r.comps.hi > 0)
            publicshape(p, r.comps);
        for (int k = 1; k <= r.count; k++) {
            pctneg = k % 2 ? 30 : 70;
            gen::instance inst = gen::generate(p, k);
            ASSERT_EQ(gen::overflow(inst), "") << r.shows;
            compare(std::string(r.shows) + " #" + std::to_string(k), gen::gprtext(inst, p));
            if (HasFatalFailure())
                break;
        }
    }
    std::mt19937_64 random(5);
    for (int k = 0; k < 6 && !HasFatalFailure(); k++)
        compare("random records #" + std::to_string(k),
                gen::gprtext(randomrecords(random, 1001 + (int)(random() % 1500)), gen::params{}));
    setmaxact(1000);
    EXPECT_GE(readok, 8);
}

// A file of at most 1000 activities reads the same whatever the limit above it.
TEST_F(readerdiff, TheLimitDoesNotChangeWhatIsRead)
{
    gen::params p;
    p.acts = {1, 998};
    p.succ = 3;
    p.seed = 83;
    std::mt19937_64 random(9);
    for (int k = 1; k <= 40; k++) {
        std::string text = k % 4 ? gen::gprtext(gen::generate(p, k), p)
                                 : gen::gprtext(randomrecords(random, 2 + (int)(random() % 999)), gen::params{});
        writefile(std::string(dir) + "/D1.gpr", text);
        probnr = 1;
        pctneg = k % 2 ? 30 : 70;
        readout atlimits[3];
        const int limits[3] = {1000, 20000, maxactlimit};
        for (int l = 0; l < 3; l++) {
            setmaxact(limits[l]);
            consolecapture quiet;
            readwith(readproblem, atlimits[l]);
        }
        setmaxact(1000);
        ASSERT_EQ(difference(atlimits[1], atlimits[0]), "") << "at 20000, instance " << k;
        ASSERT_EQ(difference(atlimits[2], atlimits[0]), "") << "at 32768, instance " << k;
    }
}

TEST_F(readerdiff, RandomRecords)
{
    std::mt19937_64 random(7);
    gen::params plainfile;
    for (int k = 1; k <= 4000; k++) {
        int n = k % 200 == 0 ? 100 + k % 900 : 2 + k % 25;
        pctneg = k % 2 ? 30 : 70;
        dlextra = k % 4 ? 10 : -3;
        gen::instance inst = randomrecords(random, n);
        compare("random records #" + std::to_string(k), relayout(gen::gprtext(inst, plainfile), k % 5), n <= 120);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GE(readok, 300);
    EXPECT_GE(aftersearch, 300);
    for (const char* kind :
         {"invalid instance: line #: the dummy end # has a relation of type #, kind # to activity #; relations in "
          "the dummy end's record cannot be searched",
          "invalid instance: line #: activity # names the dummy start with a relation of type #, kind #; relations "
          "into the dummy start cannot be searched",
          "invalid instance: line #: duration # of activity # is beyond +-#",
          "invalid instance: line #: lag value -# of activity # is beyond +-#",
          "invalid instance: line #: successor # of activity # is outside #..#"})
        EXPECT_GE(kinds[kind], 50) << kind;
    int pairs = 0;
    for (const auto& [kind, count] : kinds)
        pairs += kind.find("whose record has a maximal relation") != std::string::npos ? count : 0;
    EXPECT_GE(pairs, 20);
}

// Small files to edit and cut: generated ones, some with CRLF line ends, and
// records with any codes.
std::vector<std::string> smallfiles(int count)
{
    std::vector<std::string> files;
    gen::params p;
    p.acts = {1, 8};
    p.maxshare = 0.4;
    p.seed = 3;
    std::mt19937_64 random(11);
    gen::params plainfile;
    for (int k = 1; (int)files.size() < count; k++) {
        files.push_back(relayout(gen::gprtext(gen::generate(p, k), p), k % 3 == 0 ? 1 : 0));
        files.push_back(gen::gprtext(randomrecords(random, 2 + k % 6), plainfile));
    }
    return files;
}

TEST_F(readerdiff, RandomEditsOfSmallFiles)
{
    const std::string alphabet = std::string("0123456789+- \t\n\r\v\fx.", 21) + std::string(1, '\0') + "\xff";
    std::mt19937_64 random(5);
    auto pick = [&random](std::size_t span) { return (std::size_t)(random() % span); };
    int k = 0;
    for (const std::string& base : smallfiles(60))
        for (int mutant = 0; mutant < 60; mutant++) {
            std::string text = base;
            int edits = 1 + (int)pick(4);
            for (int e = 0; e < edits && !text.empty(); e++) {
                std::size_t at = pick(text.size());
                char c = alphabet[pick(alphabet.size())];
                switch (pick(3)) {
                case 0: text[at] = c; break;
                case 1: text.insert(text.begin() + (long)at, c); break;
                default: text.erase(at, 1 + pick(3)); break;
                }
            }
            pctneg = ++k % 2 ? 30 : 70;
            compare("edit " + std::to_string(k), text, true);
            if (HasFatalFailure())
                return;
        }
    EXPECT_GE(kinds["invalid instance: line #: the lag value of activity # is not an integer"], 30);
    EXPECT_GE(kinds["invalid instance: line #: the successor number of activity # is not an integer"], 30);
    EXPECT_GE(readok, 300);
}

TEST_F(readerdiff, TruncatedAtEveryByte)
{
    int k = 0;
    for (const std::string& base : smallfiles(8)) {
        k++;
        for (std::size_t length = 0; length <= base.size(); length++) {
            compare("file " + std::to_string(k) + " cut at " + std::to_string(length), base.substr(0, length));
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GE(kinds["invalid instance: file ends before the relation kind of activity #"], 20);
    EXPECT_GE(kinds["invalid instance: file ends before the number of activities"], 8);
}

// Whitespace with line ends, of the given length.
std::string whitespace(std::size_t length, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    const char blanks[] = " \t\n\r \n";
    std::string run(length, ' ');
    for (char& c : run)
        c = blanks[random() % 6];
    return run;
}

// Each probe stands as the duration of activity 2, or as the lag value of the
// dummy start's entry, so that it begins a few bytes before the end of the
// first chunk, at its end or just after it, or across the second chunk's end;
// whitespace with line ends fills the room before it.
TEST_F(readerdiff, FieldsAcrossTheChunkBoundary)
{
    const char* probes[] = {"5",         "-5",          "+5",          "2147483647", "-2147483648",
                            "2147483648", "-2147483649", "99999999999", "00000000000000000007", "-",
                            "+",         "x",           "5x",          "100001",     "-100000",
                            "\r\n7",     "1\r",         "-0"};
    int k = 0;
    for (int chunks : {1, 2})
        for (int before = -14; before <= 3; before++)
            for (const char* probe : probes)
                for (int place = 0; place < 2; place++) {
                    std::string head = place == 0 ? "3 1\n10\n0 1  1 2 1 3 0\n" : "3 1\n10\n0 1  1 2 1 1 ";
                    std::string tail = place == 0 ? std::string(" 2 1  3 1 3 0\n0 0 0\n") : std::string("\n1 2 1 3 1 3 0\n0 0 0\n");
                    long room = (long)chunks * chunkbytes + before - (long)head.size();
                    std::string text = head + whitespace((std::size_t)room, (std::uint64_t)++k) + probe + tail;
                    compare("probe \"" + std::string(probe) + "\" at " + std::to_string(chunks * chunkbytes + before),
                            text);
                    if (HasFatalFailure())
                        return;
                }
    // Files whose last field, the dummy end's S, ends at a chunk's end or a
    // byte either side of it, or is missing there.
    for (int chunks : {1, 2})
        for (int size : {-1, 0, 1}) {
            std::string head = "3 0\n0 1 2 1 3 0\n4 1 3 1 3 0\n0";
            long total = (long)chunks * chunkbytes + size;
            for (std::string last : {"", "0", "00", "-", "0\n", "x"}) {
                long room = total - (long)head.size() - (long)last.size();
                std::string text = head + whitespace((std::size_t)room, 9) + last;
                compare("file of " + std::to_string(text.size()) + " bytes ending in \"" + last + "\"", text);
                if (HasFatalFailure())
                    return;
            }
        }
    EXPECT_GE(kinds["invalid instance: line #: the duration of activity # does not fit an int"], 20);
    EXPECT_GE(kinds["invalid instance: line #: the duration of activity # is not an integer"], 20);
    EXPECT_GE(kinds["invalid instance: line #: lag value # of activity # is beyond +-#"], 10);
    EXPECT_GE(readok, 200);
}

// Runs of whitespace longer than a chunk between fields, some with a fault
// after them, so that line numbers past several chunks are named.
TEST_F(readerdiff, WhitespaceRunsLongerThanAChunk)
{
    gen::params p;
    p.acts = {20, 60};
    p.seed = 17;
    std::mt19937_64 random(3);
    for (int k = 1; k <= 60; k++) {
        std::string text = gen::gprtext(gen::generate(p, k), p);
        int runs = 1 + k % 3;
        for (int r = 0; r < runs; r++) {
            // Before a field, at a blank of the text.
            std::size_t at = text.find(' ', random() % text.size());
            if (at == std::string::npos)
                at = text.find(' ');
            text.insert(at, whitespace(chunkbytes + random() % (3 * chunkbytes), random()));
        }
        if (k % 2 == 0) {
            // A fault somewhere after the first run.
            const char* faults[] = {"x", "100001", "99999999999", "-"};
            std::size_t at = text.find_last_of("0123456789");
            at = text.rfind(' ', at - random() % 20);
            text.insert(at + 1, std::string(faults[k / 2 % 4]) + " ");
        }
        compare("long whitespace #" + std::to_string(k), text, true);
        if (HasFatalFailure())
            return;
    }
    compare("nothing but whitespace after the header", "3 0\n" + whitespace(5 * chunkbytes / 2, 1));
    EXPECT_GE(kinds["invalid instance: file ends before the duration of activity #"], 1);
    EXPECT_GE(readok, 25);
}

// The header, the counts and the values at their bounds and one beyond, and
// names that are no file.
TEST_F(readerdiff, HeadersCountsAndBounds)
{
    auto named = [](int entries, int f) {
        std::vector<relation> list(entries, relation{f, 0, 0, 0});
        return list;
    };
    struct row {
        const char* shows;
        std::string text;
        int extra = 10;  // dlextra
    };
    static const char zerobyte[] = "3 0\n0 1 2 1 3 0\n1 1 3 1 3 \0\n0 0\n";
    std::vector<row> rows = {
        {"1000 activities", instancetext(chain(1000))},
        {"1001 activities", instancetext(chain(1001))},
        {"empty file", ""},
        {"N only", "5"},
        {"N = 2, empty records", "2 0\n0 0\n0 0\n"},
        {"N = 1", "1 0 0 0"},
        {"N = 0", "0 0"},
        {"N = -5", "-5 0"},
        {"K = -1", "3 -1"},
        {"K fields missing", "3 4\n1 2 3"},
        {"N beyond int", "99999999999 0"},
        {"N at INT_MAX", "2147483647 0 0 0"},
        {"S = 1000", instancetext({{0, named(1000, 2)}, {0, {fs0(3)}}, {0, {}}})},
        {"S = 1001", instancetext({{0, named(1001, 2)}, {0, {fs0(3)}}, {0, {}}})},
        {"S = -1", "3 0\n0 -1"},
        {"named by 1000 entries", instancetext({{0, named(999, 3)}, {0, {fs0(3)}}, {0, {}}})},
        {"named by 1001 entries", instancetext({{0, named(1000, 3)}, {0, {fs0(3)}}, {0, {}}})},
        {"successor 0", "3 0\n0 1 0 1 3 0\n0 0\n0 0\n"},
        {"successor N+1", "3 0\n0 1 4 1 3 0\n0 0\n0 0\n"},
        {"successor INT_MAX", "3 0\n0 1 2147483647 1 3 0\n0 0\n0 0\n"},
        {"codes at the int bounds", "3 0\n0 2 2 -2147483648 2147483647 5 2 1 3 0\n1 1 3 1 3 0\n0 0\n"},
        {"values at the bounds", "3 0\n0 1 2 1 3 100000\n-100000 1 3 1 3 -100000\n100000 0\n"},
        {"duration beyond", "3 0\n0 1 2 1 3 0\n100001 1 3 1 3 0\n0 0\n"},
        {"lag beyond", "3 0\n0 1 2 1 3 -100001\n1 1 3 1 3 0\n0 0\n"},
        {"deadline beyond its range", instancetext({{0, {{2, 1, 1, 100000}}}, {0, {{3, 1, 1, 100000}}}, {0, {}}}), INT_MAX},
        {"leading zeros and signs", "+3 -0\n00 +1 0002 1 3 -0\n+1 1 3 1 3 0\n0 0\n"},
        {"a zero byte", std::string(zerobyte, sizeof zerobyte - 1)},
        {"trailing text", "3 0\n0 1 2 1 3 0\n1 1 3 1 3 0\n0 0\n9 9 x trailing"},
    };
    for (const row& r : rows) {
        dlextra = r.extra;
        compare(r.shows, r.text, true);
        if (HasFatalFailure())
            return;
    }
    // Names that are no regular file, and a missing one.
    std::string base = std::string(dir) + "/D";
    ASSERT_EQ(mkdir((base + "2.gpr").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((base + "3.gpr").c_str(), 0644), 0);
    fs::create_symlink(base + "9.gpr", base + "4.gpr");
    for (int number : {2, 3, 4, 5}) {
        probnr = number;
        comparefile("D" + std::to_string(number));
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(kinds["invalid instance: activity # is named by more than # successor entries"], 1);
    EXPECT_EQ(kinds["problem not found"], 2);
    EXPECT_EQ(kinds["invalid instance: D#.gpr is not a regular file"], 2);
    EXPECT_EQ(kinds["too many activities"], 2);
}

// The public RCPSP/max sets as the importer writes them.
TEST_F(readerdiff, PublicInstances)
{
    std::vector<fs::path> files = publicinstances();
    if (files.empty())
        GTEST_SKIP() << "no benchmark instances at " << publicroot();
    int k = 0;
    for (const fs::path& file : files) {
        sch::project project;
        ASSERT_EQ(sch::parse(readfile(file.string()), project), "") << file;
        pctneg = ++k % 2 ? 30 : 70;
        compare(file.string(), sch::gprtext(project), project.acts.size() <= 120);
        if (HasFatalFailure())
            return;
    }
}

// What another writer left in the lists (and in the plain reader's matrix) does
// not reach what the temporal analysis and the search see: the same starts,
// deadline, lags of the listed pairs in both lists, and the same search.
TEST_F(readerdiff, WhatOthersWroteInTheListsIsNotSeen)
{
    struct seen {
        int result;
        std::vector<tick> st, cells;
        tick deadline;
        int iter;
        double npv;
        bool operator==(const seen&) const = default;
    };
    auto look = [](int result) {
        seen s{result, std::vector<tick>(st, st + nract), {}, deadline, 0, 0.0};
        for (int i = 0; i < nract; i++) {
            s.cells.push_back(nrsuc[i]);
            for (int k = 0; k < nrsuc[i]; k++)
                s.cells.insert(s.cells.end(), {sucarc[sucat[i] + k].other, sucarc[sucat[i] + k].lag});
            s.cells.push_back(nrpred[i]);
            for (int k = 0; k < nrpred[i]; k++)
                s.cells.insert(s.cells.end(), {predarc[predat[i] + k].other, predarc[predat[i] + k].lag});
        }
        if (result) {
            consolecapture quiet;
            solve();
            s.iter = iter;
            s.npv = npv;
        }
        return s;
    };
    gen::params p;
    p.acts = {1, 150};
    p.maxshare = 0.4;
    p.seed = 29;
    std::mt19937 random(1);
    for (int k = 1; k <= 200; k++) {
        writefile(std::string(dir) + "/D1.gpr", gen::gprtext(gen::generate(p, k), p));
        pctneg = k % 2 ? 30 : 70;
        // Over the entries of the last instance, and the plain reader's matrix.
        for (int i = 0; i < nract; i++) {
            for (int k = 0; k < nrsuc[i]; k++)
                sucarc[sucat[i] + k] = {(int)(random() % nract), (int)(random() % 2001) - 1000};
            for (int k = 0; k < nrpred[i]; k++)
                predarc[predat[i] + k] = {(int)(random() % nract), (int)(random() % 2001) - 1000};
        }
        for (int i = 0; i <= denselists::size; i++)
            for (int j = 0; j <= denselists::size; j++)
                lag[i][j] = (int)(random() % 2001) - 1000;
        seen fast, plain;
        {
            consolecapture quiet;
            fast = look(readproblem());
        }
        {
            consolecapture quiet;
            plain = look(plainreadproblem());
        }
        ASSERT_EQ(fast.result, plain.result) << k;
        ASSERT_TRUE(fast == plain) << "instance " << k;
    }
}

// The reader's rows of lags and their stamps start as zeros in static storage,
// the lists empty: the first read of a process agrees with the plain reader too.
// A death test runs in a process of its own.
TEST_F(readerdiff, TheFirstReadOfAProcessAgreesWithThePlainReader)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writefile(std::string(dir) + "/D1.gpr", instancetext(chain(5)));
    auto firstread = [] {
        consolecapture quiet;
        readout fast, plain;
        readwith(readproblem, fast);
        readwith(plainreadproblem, plain);
        std::exit(fast.result == 1 && difference(fast, plain).empty() ? 0 : 1);
    };
    EXPECT_EXIT(firstread(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
