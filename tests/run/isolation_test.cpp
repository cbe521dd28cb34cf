// Nothing of one instance reaches the next: every instance of a mixed batch
// (sizes up to 1000 activities, both directions, faults, in varying order)
// gets the record, the info.out line, the console row and the error lines it
// gets when it is solved alone.
#include "support/instance.h"
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The text of instance k's lines after its number, times masked: the
// output.txt record, the info.out line, the console row, and the error
// stream's lines that name it.
struct trace {
    std::string record, info, row, errors;
    bool operator==(const trace&) const = default;
};

void PrintTo(const trace& t, std::ostream* os)
{
    *os << "record '" << t.record << "', info '" << t.info << "', row '" << t.row << "', errors '" << t.errors << "'";
}

std::string after(const std::string& text, const std::string& head)
{
    size_t at = text.find(head);
    if (at == std::string::npos)
        return "(none)";
    at += head.size();
    return text.substr(at, text.find('\n', at) - at);
}

std::string padded(const std::string& text, size_t width)
{
    return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

// The instance's own file name in a reason reads D#.gpr.
std::string unnamed(std::string text, const std::string& name)
{
    std::string file = name + ".gpr";
    for (size_t at = text.find(file); at != std::string::npos; at = text.find(file, at + 1))
        text.replace(at, file.size(), "D#.gpr");
    return text;
}

trace traceof(const runresult& run, int k)
{
    std::string number = std::to_string(k);
    std::string name = std::string("D").append(number);
    std::string head = std::string("maxnpv: ").append(name).append(":");
    trace t;
    t.record = unnamed(after(masktimes(run.output), std::string("\n").append(padded(number, 5))), name);
    t.info = after(run.info, std::string("\n").append(padded(number, 4)).append(" : "));
    t.row = unnamed(after(masktimes(run.console), std::string("\n ").append(padded(name, 8))), name);
    for (size_t at = run.errors.find(head); at != std::string::npos; at = run.errors.find(head, at + 1)) {
        size_t from = at + head.size();
        t.errors += run.errors.substr(from, run.errors.find('\n', from) - from) + "\n";
    }
    return t;
}

// The pool: generated instances of several sizes and shapes, the
// generator's faults, and files the reader refuses. Named p<index>.
std::vector<std::string> makepool(const std::string& pool)
{
    struct family {
        const char* options;
        int count;
    };
    const family families[] = {
        {"--acts 1..12 --max-share 0.5 --seed 101", 6},
        {"--acts 20..150 --max-share 0.3 --max-as-min 0.6 --seed 102", 5},
        {"--acts 400..998 --seed 103", 3},
        {"--acts 30..60 --succ 6 --max-share 0.6 --slack 0..2 --seed 104", 3},
        {"--acts 5..9 --fault cycle --seed 105", 1},
        {"--acts 5..9 --fault unreached --seed 106", 1},
        {"--acts 5..9 --fault deadend --seed 107", 1},
        {"--acts 5..9 --fault loosemax --seed 108", 1},
        {"--acts 5..9 --fault badsucc --seed 109", 1},
        {"--acts 5..9 --fault truncated --seed 110", 1},
    };
    std::vector<std::string> names;
    int made = 0;
    for (const family& f : families) {
        std::string dir = pool + "/set" + std::to_string(made);
        std::string command = "'" MAXNPV_GEN "' --first 1 --last " + std::to_string(f.count) + " " + f.options +
                              " '" + dir + "' > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && !fs::exists(dir + "/D1.gpr"))
            return {};
        for (int k = 1; k <= f.count; k++, made++) {
            names.push_back(pool + "/p" + std::to_string(made));
            fs::rename(dir + "/D" + std::to_string(k) + ".gpr", names.back());
        }
    }
    // Refused by the reader: a relation into the dummy start, too many
    // activities, a directory; and a number without a file.
    auto add = [&](const std::string& text) {
        names.push_back(pool + "/p" + std::to_string(made++));
        writefile(names.back(), text);
    };
    add("3 0\n0 1 2 1 1 0\n4 2 3 1 3 0 1 1 1 -2\n0 0\n");
    add(instancetext(chain(1001)));
    names.push_back(pool + "/p" + std::to_string(made++));
    fs::create_directory(names.back());
    names.push_back(pool + "/absent");
    return names;
}

void place(const std::string& dir, int k, const std::string& file)
{
    if (fs::exists(file))
        fs::create_symlink(file, dir + "/D" + std::to_string(k) + ".gpr");
}

}  // namespace

TEST(Isolation, EveryInstanceOfAMixedBatchComesOutAsWhenSolvedAlone)
{
#ifndef MAXNPV_GEN
    GTEST_SKIP() << "built without the companion tools: no generator for the mixed batch";
#else
    std::string pool = scratchdir();
    std::vector<std::string> files = makepool(pool);
    ASSERT_GT(files.size(), 20u) << "the generator did not make the pool";
    struct answers {
        int pct, extra;
        const char* rate;
    };
    const answers settings[] = {{30, 10, "0.01"}, {70, 5, "0.05"}, {50, 0, "0"}, {100, 20, "0.01"}};
    std::mt19937 shuffler(7);
    for (const answers& a : settings) {
        std::string tail = std::string(" ").append(std::to_string(a.pct)).append(" ").append(std::to_string(a.extra));
        tail.append(" ").append(a.rate).append("\n");
        std::vector<trace> alone;
        for (const std::string& file : files) {
            std::string dir = scratchdir();
            place(dir, 1, file);
            runresult run = runmaxnpv(dir, std::string("1 1").append(tail), 120);
            ASSERT_EQ(run.status, 0) << file << ": " << run.errors;
            alone.push_back(traceof(run, 1));
            fs::remove_all(dir);
        }
        for (int order = 0; order < 2; order++) {
            std::vector<int> at(files.size());
            for (size_t p = 0; p < at.size(); p++)
                at[p] = (int)p;
            std::shuffle(at.begin(), at.end(), shuffler);
            std::string dir = scratchdir();
            for (size_t k = 0; k < at.size(); k++)
                place(dir, (int)k + 1, files[at[k]]);
            runresult run = runmaxnpv(dir, std::string("1 ").append(std::to_string(at.size())).append(tail), 300);
            ASSERT_EQ(run.status, 0) << run.errors;
            for (size_t k = 0; k < at.size(); k++)
                EXPECT_EQ(traceof(run, (int)k + 1), alone[at[k]])
                    << files[at[k]] << " as instance " << k + 1 << " at pctneg " << a.pct;
            fs::remove_all(dir);
        }
    }
    fs::remove_all(pool);
#endif
}
