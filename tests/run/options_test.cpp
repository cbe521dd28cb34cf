// The command line, through real runs: --help and --version answer at once,
// bad flags are refused before anything is touched, and no flag changes the
// files, the console or the error stream that a run without flags makes.
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An empty part counts as found, because find returns 0 for it, so an expected text has to be
// non-empty to test anything.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The names in a directory.
std::set<std::string> listing(const std::string& dir)
{
    // A set, because directory_iterator gives names in no fixed order; two listings then compare
    // equal when the same names are there. Subdirectories are not entered, and contents are not
    // looked at.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// A run whose standard input is a pipe held open with nothing in it: a run
// that asks or waits for a key blocks until the time limit (status 124).
struct heldrun {
    // Stays -1 when no exit code could be had: the pipe or fork failed, the wait failed, or a
    // signal ended the child. No test expects -1, so each of these fails the status check.
    int status = -1;
    std::string console, errors;
};
// Forks a child that takes the pipe as standard input, sends its two output streams to files in
// dir and becomes the program under timeout. The parent waits, reads the two files into the result
// and deletes them, so that a listing of dir taken before the call can be compared with one taken
// after it.
heldrun runwithinputheld(const std::string& dir, const std::vector<std::string>& args)
{
    int input[2];
    if (pipe(input) != 0)
        return {};
    // Text still buffered at the fork would be copied into the child, whose freopen flushes the
    // old stream: it would then appear twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        // The parent alone keeps the write end. While it is open, a read in the child gets neither
        // data nor an end of file and so blocks.
        close(input[1]);
        dup2(input[0], STDIN_FILENO);
        // The change of directory comes first, since the two file names are relative and must land
        // in dir. On failure _exit leaves at once, without running the exit handlers the child
        // inherited from the test program.
        if (chdir(dir.c_str()) != 0 || !std::freopen("console.out", "w", stdout) ||
            !std::freopen("errors.out", "w", stderr))
            _exit(127);
        // execvp wants pointers to non-const char, hence the casts. The pointers lead into
        // literals and the strings of args, which outlive the call.
        std::vector<char*> argv = {(char*)"timeout", (char*)"20", (char*)MAXNPV_EXE};
        for (const std::string& arg : args)
            argv.push_back((char*)arg.c_str());
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execvp("timeout", argv.data());
        // Reached only when execvp fails, as a successful call does not return.
        _exit(127);
    }
    close(input[0]);
    int raw = -1;
    // The failed fork is tested first: waitpid given -1 would wait for any child instead of
    // reporting an error.
    if (child < 0 || waitpid(child, &raw, 0) != child)
        raw = -1;
    // Closed only after the wait. Closed earlier, it would give the run an end of file, and a run
    // that asks for input could end instead of blocking until the limit.
    close(input[1]);
    heldrun run;
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.console = readfile(dir + "/console.out");
    run.errors = readfile(dir + "/errors.out");
    // Both files must be gone before the caller lists the directory again, or they would count as
    // files the run had made.
    fs::remove(dir + "/console.out");
    fs::remove(dir + "/errors.out");
    return run;
}

// The tests compare output.txt with this text after a run, so a run that truncated, rewrote or
// extended the file is noticed.
const std::string earlier = "left by an earlier run";

// A directory with an output.txt of an earlier run and an instance.
std::string earlierrun()
{
    std::string dir = scratchdir();
    writefile(dir + "/output.txt", earlier);
    fs::copy_file(sourcedir() + "/examples/D1.gpr", dir + "/D1.gpr");
    return dir;
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerAtOnceAndTouchNothing)
{
    struct row {
        std::vector<std::string> args;
        bool help;
    };
    const row rows[] = {
        {{"--help"}, true},
        {{"--version"}, false},
        {{"--schedules", "--repeat", "3", "--help"}, true},
        // The first question is answered; what follows is not looked at.
        {{"--version", "--no-such-flag"}, false},
        {{"--help", "--version"}, true},
    };
    for (const row& r : rows) {
        std::string dir = earlierrun();
        // Taken after the fixture is laid out and before the run, so any difference later is the
        // run's doing.
        std::set<std::string> before = listing(dir);
        heldrun run = runwithinputheld(dir, r.args);
        std::string shown = r.args[0] + " ...";
        EXPECT_EQ(run.status, 0) << shown << ": " << run.errors;
        EXPECT_EQ(run.errors, "") << shown;
        if (r.help) {
            EXPECT_TRUE(contains(run.console, "Usage: maxnpv")) << run.console;
            for (const char* named : {"--schedules", "--repeat K", "--time-limit S", "--max-activities N", "--help",
                                      "--version", "five answers", "output.txt", "info.out", "schedules.csv",
                                      "instances.csv", "times.csv"})
                EXPECT_TRUE(contains(run.console, named)) << named << " missing from the help:\n" << run.console;
            EXPECT_FALSE(contains(run.console, "Number of first problem")) << "the dialogue began";
        } else {
            // The whole console is compared, not a part of it, so any further output fails. The
            // version macro is a string literal joined to its neighbours.
            EXPECT_EQ(run.console, "maxnpv " MAXNPV_VERSION "\n");
        }
        EXPECT_EQ(listing(dir), before) << shown;
        // The listing compares names alone; an output.txt opened and emptied would pass it, so its
        // text is checked too.
        EXPECT_EQ(readfile(dir + "/output.txt"), earlier) << shown;
        fs::remove_all(dir);
    }
}

TEST(CommandLine, BadFlagsAndValuesAreRefusedBeforeAnythingIsTouched)
{
    struct row {
        std::vector<std::string> args;
        const char* message;  // part of the error line
    };
    // Values lie just outside each range (0 and 10001 for 1 to 10000) or have a refused form. The
    // form counts even where the number would fit: 0000002000 is refused although 2000 is
    // accepted. A flag that takes a value takes the next argument whatever it looks like, so
    // --repeat --schedules complains of the value '--schedules'. Later rows for a flag give only
    // the quoted value, the full wording having been matched once.
    const row rows[] = {
        {{"--no-such-flag"}, "unknown option '--no-such-flag'"},
        {{"-h"}, "unknown option '-h'"},
        {{"--schedule"}, "unknown option '--schedule'"},
        {{"--repeats", "3"}, "unknown option '--repeats'"},
        {{"D1.gpr"}, "unexpected argument 'D1.gpr'"},
        {{""}, "unexpected argument ''"},
        {{"--schedules", "--schedules"}, "--schedules is given twice"},
        {{"--repeat"}, "--repeat needs the number of searches per instance"},
        {{"--repeat", "0"}, "--repeat takes a whole number of searches from 1 to 10000, not '0'"},
        {{"--repeat", "10001"}, "not '10001'"},
        {{"--repeat", "-1"}, "not '-1'"},
        {{"--repeat", "+3"}, "not '+3'"},
        {{"--repeat", "2.5"}, "not '2.5'"},
        {{"--repeat", " 3"}, "not ' 3'"},
        {{"--repeat", "0000003000000"}, "not '0000003000000'"},
        {{"--repeat="}, "not ''"},
        {{"--repeat", "--schedules"}, "not '--schedules'"},
        {{"--repeat", "2", "--repeat=2"}, "--repeat is given twice"},
        {{"--time-limit"}, "--time-limit needs a number of seconds"},
        {{"--time-limit", "0"}, "--time-limit takes a number of seconds from 1e-09 to 1e+09, not '0'"},
        {{"--time-limit", "-1"}, "not '-1'"},
        {{"--time-limit", "1e-10"}, "not '1e-10'"},
        {{"--time-limit", "2e9"}, "not '2e9'"},
        {{"--time-limit", "nan"}, "not 'nan'"},
        {{"--time-limit", "inf"}, "not 'inf'"},
        {{"--time-limit", "2s"}, "not '2s'"},
        {{"--time-limit", " 2"}, "not ' 2'"},
        {{"--time-limit="}, "not ''"},
        {{"--time-limit=1", "--time-limit", "1"}, "--time-limit is given twice"},
        {{"--max-activities"}, "--max-activities needs a number of activities"},
        {{"--max-activities", "0"}, "--max-activities takes a whole number of activities from 1 to 32768, not '0'"},
        {{"--max-activities", "32769"}, "not '32769'"},
        {{"--max-activities", "100000"}, "not '100000'"},
        {{"--max-activities", "-5"}, "not '-5'"},
        {{"--max-activities", "+5"}, "not '+5'"},
        {{"--max-activities", "2e3"}, "not '2e3'"},
        {{"--max-activities", "0000002000"}, "not '0000002000'"},
        {{"--max-activities="}, "not ''"},
        {{"--max-activities", "2000", "--max-activities=2000"}, "--max-activities is given twice"},
        // A good flag before a bad one does not start the run.
        {{"--schedules", "--repeat", "3", "--bogus"}, "unknown option '--bogus'"},
    };
    for (const row& r : rows) {
        std::string dir = earlierrun();
        std::set<std::string> before = listing(dir);
        heldrun run = runwithinputheld(dir, r.args);
        std::string shown;
        // Quotes around each argument make an empty one, or one with a leading blank, visible in a
        // failure message.
        for (const std::string& arg : r.args)
            shown += "'" + arg + "' ";
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.console, "") << shown;
        EXPECT_TRUE(contains(run.errors, "maxnpv: ")) << shown << run.errors;
        EXPECT_TRUE(contains(run.errors, r.message)) << shown << ": " << run.errors;
        EXPECT_TRUE(contains(run.errors, "see maxnpv --help")) << shown << run.errors;
        // One line end in the whole error stream: the prefix, the reason and the pointer to the
        // help may not be spread over several lines.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << shown << run.errors;
        EXPECT_EQ(listing(dir), before) << shown;
        EXPECT_EQ(readfile(dir + "/output.txt"), earlier) << shown;
        fs::remove_all(dir);
    }
}

// The row without flags runs first for each set of answers and becomes the reference for the rows
// after it, so it must stay first in the table.
TEST(CommandLine, FlagsLeaveTheRunsOwnFilesAsWithoutThem)
{
    // Forward and backward over the examples, a missing instance and one the
    // reader refuses, and the degenerate mode's fixture (its line on the
    // error stream at pctneg 51).
    std::string dir = scratchdir();
    for (int k = 1; k <= 12; k++)
        fs::copy_file(sourcedir() + "/examples/D" + std::to_string(k) + ".gpr",
                      dir + "/D" + std::to_string(k) + ".gpr");
    fs::copy_file(sourcedir() + "/tests/search/degenerate/D2.gpr", dir + "/D13.gpr");
    // The header announces 3 activities but one line follows, and its single entry names activity
    // 4.
    writefile(dir + "/D15.gpr", "3 0\n0 1 4 1 1 0\n");
    // All runs share this directory, so the inputs are listed once, before the first run adds
    // files of its own.
    const std::set<std::string> inputs = listing(dir);
    const std::set<std::string> ownfiles = {"answers.in", "console.out", "errors.out", "output.txt", "info.out"};

    struct row {
        std::vector<std::string> args;
        std::set<std::string> csvfiles;  // the files beyond the run's own
    };
    // Both spellings of a value are covered, and 1e3 beside 1000. A single search by --repeat=1
    // still writes instances.csv and times.csv, as --repeat 2 does.
    const row rows[] = {
        {{}, {}},
        {{"--schedules"}, {"schedules.csv", "instances.csv"}},
        {{"--repeat", "2"}, {"instances.csv", "times.csv"}},
        {{"--repeat=1"}, {"instances.csv", "times.csv"}},
        {{"--time-limit", "1000"}, {}},
        {{"--time-limit=1e3", "--schedules"}, {"schedules.csv", "instances.csv"}},
        {{"--schedules", "--repeat", "3", "--time-limit", "1000"}, {"schedules.csv", "instances.csv", "times.csv"}},
        // The examples have at most 1000 activities: a larger limit changes nothing.
        {{"--max-activities", "20000"}, {}},
        {{"--max-activities=1000", "--schedules"}, {"schedules.csv", "instances.csv"}},
        {{"--max-activities", "32768", "--repeat", "2"}, {"instances.csv", "times.csv"}},
    };
    for (const char* answers : {"1 16 30 10 0.01\n", "1 16 51 0 0.01\n"}) {
        // Declared inside the loop over the answers, so a flagged run is compared only with the
        // plain run given the same answers.
        runresult plain;
        for (const row& r : rows) {
            std::string shown = answers;
            for (const std::string& arg : r.args)
                shown += " " + arg;
            runresult run = runmaxnpv(dir, answers, r.args);
            ASSERT_EQ(run.status, 0) << shown << run.errors;
            if (r.args.empty()) {
                plain = run;
                EXPECT_TRUE(contains(run.output, "\n   15    invalid instance: ")) << run.output;
                EXPECT_TRUE(contains(run.output, "\n   16    problem not found")) << run.output;
                if (std::string(answers).find(" 51 ") != std::string::npos) {
                    EXPECT_TRUE(contains(run.errors, "maxnpv: D13: degenerate mode")) << run.errors;
                }
            }
            // The console and output.txt pass through masktimes on both sides before they are
            // compared; info.out and the error stream must match exactly as they stand.
            EXPECT_EQ(masktimes(run.console), masktimes(plain.console)) << shown;
            EXPECT_EQ(masktimes(run.output), masktimes(plain.output)) << shown;
            EXPECT_EQ(run.info, plain.info) << shown;
            EXPECT_EQ(run.errors, plain.errors) << shown;
            // The exact set is required: a CSV file too many fails as much as one missing.
            std::set<std::string> expected = inputs;
            expected.insert(ownfiles.begin(), ownfiles.end());
            expected.insert(r.csvfiles.begin(), r.csvfiles.end());
            EXPECT_EQ(listing(dir), expected) << shown;
            // A CSV file left here would show up in the next row's listing: schedules.csv from
            // --schedules would fail the row of --repeat 2. The run's own files may stay, as every
            // row expects them.
            for (const std::string& name : r.csvfiles)
                fs::remove(dir + "/" + name);
        }
    }
    fs::remove_all(dir);
}

TEST(CommandLine, CsvFilesThatCannotBeWrittenStopTheRunWithAMessage)
{
    struct row {
        std::vector<std::string> args;
        const char* name;
        const char* blocker;  // what stands where the file should go
        const char* message;
    };
    // The two blockers fail at different moments. A directory under the file's name prevents its
    // creation; a link to /dev/full can be opened, but writes to it fail for lack of space. The
    // messages differ accordingly.
    const row rows[] = {
        {{"--schedules"}, "schedules.csv", "directory", "cannot create schedules.csv in the current directory"},
        {{"--schedules"}, "instances.csv", "directory", "cannot create instances.csv in the current directory"},
        {{"--repeat", "2"}, "times.csv", "directory", "cannot create times.csv in the current directory"},
        {{"--schedules"}, "schedules.csv", "full", "writing to schedules.csv failed"},
        {{"--repeat", "2"}, "instances.csv", "full", "writing to instances.csv failed"},
        {{"--repeat", "2"}, "times.csv", "full", "writing to times.csv failed"},
    };
    for (const row& r : rows) {
        std::string dir = scratchdir();
        fs::copy_file(sourcedir() + "/examples/D1.gpr", dir + "/D1.gpr");
        std::string path = dir + "/" + r.name;
        if (std::string(r.blocker) == "directory")
            fs::create_directory(path);
        else
            fs::create_symlink("/dev/full", path);
        runresult run = runmaxnpv(dir, "1 2 50 10 0.01\n", r.args);
        // Status 1 marks a failure while running, apart from the 2 of a refused command line.
        EXPECT_EQ(run.status, 1) << r.name << " " << r.blocker;
        EXPECT_TRUE(contains(run.errors, r.message)) << r.name << " " << r.blocker << ": " << run.errors;
        EXPECT_FALSE(contains(run.console, "PRESS ANY KEY")) << r.name << " " << r.blocker;
        fs::remove_all(dir);
    }
}

// Files of 11 and 12 activities (a chain) against the limit: the refusal of a file
// above it is the one of more than 1000 activities without the flag.
TEST(CommandLine, MaxActivitiesIsTheLargestInstanceRead)
{
    // Each activity but the last has duration 1 and one entry, the next activity by
    // finish-to-start 0; the last has duration 0 and no entry. For 11 activities the tenth line is
    // "1 1 11 1 3 0".
    auto chain = [](int activities) {
        std::string text = std::to_string(activities) + " 0\n";
        for (int i = 1; i <= activities; i++)
            text += i < activities ? "1 1 " + std::to_string(i + 1) + " 1 3 0\n" : "0 0\n";
        return text;
    };
    struct row {
        std::vector<std::string> args;
        const char* d1;  // the console row's report of D1 (11 activities), "" when solved
        const char* d2;  // of D2 (12 activities)
    };
    // The limit is inclusive: 11 admits D1 with its 11 activities and refuses D2 with 12, while 10
    // refuses both.
    const row rows[] = {
        {{}, "", ""},
        {{"--max-activities", "12"}, "", ""},
        {{"--max-activities", "11"}, "", "maxact too low"},
        {{"--max-activities=10"}, "maxact too low", "maxact too low"},
        {{"--max-activities", "1"}, "maxact too low", "maxact too low"},
    };
    std::string dir = scratchdir();
    writefile(dir + "/D1.gpr", chain(11));
    writefile(dir + "/D2.gpr", chain(12));
    for (const row& r : rows) {
        std::string shown = r.args.empty() ? "without the flag" : r.args[0];
        runresult run = runmaxnpv(dir, "1 2 30 10 0.01\n", r.args);
        // Status 0 is required even where both files are refused: a file above the limit is
        // reported in its own row and does not fail the run.
        ASSERT_EQ(run.status, 0) << shown << run.errors;
        for (int k = 1; k <= 2; k++) {
            const char* report = k == 1 ? r.d1 : r.d2;
            std::string row = "\n       D" + std::to_string(k) + "\t\t\t\t\t maxact too low";
            // An equality, so it works both ways: a refused file must have the report and an
            // admitted one must not. Only whether the table's text is empty matters here; the
            // wording looked for is the one in row.
            EXPECT_EQ(contains(run.console, row), *report != 0) << shown << " D" << k << run.console;
            EXPECT_EQ(contains(run.output, "\n    " + std::to_string(k) + "    too many activities"), *report != 0)
                << shown << " D" << k << run.output;
        }
    }
    fs::remove_all(dir);
}
