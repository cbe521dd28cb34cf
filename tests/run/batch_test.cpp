// Whole runs of the built executable in a scratch directory, the dialogue
// piped in: console, output.txt and info.out byte for byte.
#include "support/instance.h"
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

static std::string fixture(const std::string& name)
{
    return sourcedir() + "/tests/run/" + name;
}

// A scratch directory holding the given instance files of tests/run/instances,
// each under the name it is to have.
struct copy {
    const char* from;
    const char* to;
};
static std::string withinstances(const std::vector<copy>& files)
{
    std::string dir = scratchdir();
    for (const copy& f : files)
        fs::copy_file(fixture("instances/") + f.from, dir + "/" + f.to);
    return dir;
}

static std::string replaceall(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Golden consoles name the credits by placeholders: the values are build settings.
static std::string withcredits(const std::string& text)
{
    std::string filled = replaceall(text, "{author}", MAXNPV_AUTHOR);
    filled = replaceall(filled, "{email}", MAXNPV_EMAIL);
    return replaceall(filled, "{website}", MAXNPV_WEBSITE);
}

static std::string withoutcredits(const std::string& text)
{
    std::string blank = replaceall(text, "\n " MAXNPV_AUTHOR "\n", "\n {author}\n");
    blank = replaceall(blank, "e-mail: " MAXNPV_EMAIL "\n", "e-mail: {email}\n");
    return replaceall(blank, "website: " MAXNPV_WEBSITE "\n", "website: {website}\n");
}

static std::string infoheader(int negative, int extra, const char* interest)
{
    return "\nPercentage negative cash flows : " + std::to_string(negative) +
           " \nDeadline (number of time units above critical path) : " + std::to_string(extra) +
           "\ninterest : " + interest +
           " \n\ninformation about the generated cash flows\nproblem number :   (number of activity / cash flow)";
}

static const std::string nostatistics =
    "\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)";

// The console up to the results table: banner, the five prompts, header.
static const std::string dialogue =
    "\n An Optimal Recursive Search Procedure for the Deterministic Unconstrained Max-npv PSP\n " +
    std::string(87, '=') +
    "\n\n"
    "\n Number of first problem : "
    "\n Number of last problem : "
    "\n Percentage negative cash flows (e.g. 50) : "
    "\n Deadline (expressed as number of time units above critical path ) : "
    "\n Interest rate (e.g. 0.01) : "
    "\n\n filename  solution     npv     CPU time (sec)     error\n";

static const std::string closing = "\n\n " MAXNPV_AUTHOR "\n e-mail: " MAXNPV_EMAIL "\n website: " MAXNPV_WEBSITE
                                   "\n\n PRESS ANY KEY";

// Golden files tests/run/golden/<name>.console, .output, .info (times masked);
// MAXNPV_WRITE_GOLDEN=1 rewrites them after a deliberate change.
static void expectgolden(const runresult& run, const std::string& name)
{
    bool rewrite = std::getenv("MAXNPV_WRITE_GOLDEN") != nullptr;
    struct part {
        std::string suffix, text;
    };
    const part parts[] = {
        {".console", masktimes(run.console)}, {".output", masktimes(run.output)}, {".info", run.info}};
    for (const part& p : parts) {
        std::string path = fixture("golden/") + name + p.suffix;
        if (rewrite)
            writefile(path, p.suffix == ".console" ? withoutcredits(p.text) : p.text);
        std::string expected = readfile(path);
        ASSERT_FALSE(expected.empty()) << path;
        EXPECT_EQ(p.text, p.suffix == ".console" ? withcredits(expected) : expected) << path;
    }
}

TEST(WholeRun, GoldenRuns)
{
    struct row {
        const char* golden;
        const char* answers;
        std::vector<copy> instances;
    };
    const row rows[] = {
        // Instances 1 and 2 of six activities, 3 missing.
        {"batch50", "1\n3\n50\n10\n0.01\n", {{"D1.gpr", "D1.gpr"}, {"D2.gpr", "D2.gpr"}}},
        // All five replies on one line, or spread with blank lines and tabs.
        {"batch50", "1 3 50 10 0.01\n", {{"D1.gpr", "D1.gpr"}, {"D2.gpr", "D2.gpr"}}},
        {"batch50", "\n  1\t3\n\n 50  10\t0.01", {{"D1.gpr", "D1.gpr"}, {"D2.gpr", "D2.gpr"}}},
        // First and last number equal; no negative cash flow, then only negative ones.
        {"single0", "1\n1\n0\n10\n0.01\n", {{"D1.gpr", "D1.gpr"}}},
        {"single100", "1\n1\n100\n10\n0.01\n", {{"D1.gpr", "D1.gpr"}}},
    };
    for (const row& r : rows) {
        std::string dir = withinstances(r.instances);
        runresult run = runmaxnpv(dir, r.answers);
        ASSERT_EQ(run.status, 0) << r.answers << run.errors;
        EXPECT_EQ(run.errors, "");
        expectgolden(run, r.golden);
        fs::remove_all(dir);
    }
}

TEST(WholeRun, FailedInstancesLeaveTheirRecordAndTheStatistics)
{
    struct row {
        const char* shows;
        int number;
        std::string instance;  // empty: no file
        const char* console;
        const char* record;
    };
    const row rows[] = {
        {"missing file", 7, "", "\n       D7\t\t\t\t\t not found", "\n    7    problem not found"},
        {"1001 activities", 1, instancetext(chain(1001)), "\n       D1\t\t\t\t\t maxact too low",
         "\n    1    too many activities"},
    };
    for (const row& r : rows) {
        std::string dir = scratchdir();
        std::string number = std::to_string(r.number);
        if (!r.instance.empty())
            writefile(dir + "/D" + number + ".gpr", r.instance);
        runresult run = runmaxnpv(dir, number + " " + number + " 50 10 0.01\n");
        ASSERT_EQ(run.status, 0) << r.shows;
        EXPECT_EQ(run.output, r.record + nostatistics) << r.shows;
        EXPECT_EQ(run.info, infoheader(50, 10, "0.010000") + "\n" + std::string(3, ' ') + number + " : ") << r.shows;
        EXPECT_EQ(run.console, dialogue + r.console + nostatistics + closing) << r.shows;
        fs::remove_all(dir);
    }
}

TEST(WholeRun, FirstNumberAboveTheLastReadsNothing)
{
    std::string dir = withinstances({{"D1.gpr", "D1.gpr"}, {"D2.gpr", "D2.gpr"}});
    runresult run = runmaxnpv(dir, "3\n1\n50\n10\n0.01\n");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.console, dialogue + nostatistics + closing);
    EXPECT_EQ(run.output, nostatistics);
    EXPECT_EQ(run.info, infoheader(50, 10, "0.010000"));
    fs::remove_all(dir);
}

TEST(WholeRun, ReplyThatIsNoNumberLeavesTheRestAtZero)
{
    // "x" stops the reading: last number, percentage, deadline and rate stay
    // 0, so no instance is read.
    std::string dir = withinstances({{"D1.gpr", "D1.gpr"}});
    runresult run = runmaxnpv(dir, "1\nx\n50\n10\n0.01\n");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.console, dialogue + nostatistics + closing);
    EXPECT_EQ(run.output, nostatistics);
    EXPECT_EQ(run.info, infoheader(0, 0, "0.000000"));
    fs::remove_all(dir);
}

TEST(WholeRun, NumbersZeroAndBelowAreInstancesLikeAnyOther)
{
    std::string dir = withinstances({{"D1.gpr", "D-3.gpr"}, {"D2.gpr", "D0.gpr"}});
    runresult run = runmaxnpv(dir, "-3 0 50 10 0.01\n");
    ASSERT_EQ(run.status, 0);
    // The same rows as instances 1 and 2 of the golden run.
    EXPECT_EQ(masktimes(run.output), "\n   -3     4    91.10 #"
                                     "\n   -2    problem not found"
                                     "\n   -1    problem not found"
                                     "\n    0     5    66.14 #"
                                     "\n\n Average computation time (seconds)    : #  (standard deviation : #)");
    EXPECT_NE(run.console.find("\n      D-3   optimal     91.10 "), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("\n      D-1\t\t\t\t\t not found\n       D0   optimal"), std::string::npos) << run.console;
    std::string entries = "(0/0) (1/-239) (2/356) (3/366) (4/-451) (5/0) ";
    EXPECT_EQ(run.info, infoheader(50, 10, "0.010000") + "\n  -3 : " + entries + "\n  -2 : \n  -1 : \n   0 : " + entries);
    fs::remove_all(dir);
}

TEST(WholeRun, SecondRunInTheSameDirectoryStartsBothFilesAfresh)
{
    std::string dir = withinstances({{"D1.gpr", "D1.gpr"}, {"D2.gpr", "D2.gpr"}});
    ASSERT_EQ(runmaxnpv(dir, "1 3 50 10 0.01\n").status, 0);
    runresult run = runmaxnpv(dir, "2 2 0 5 0.02\n");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(masktimes(run.output),
              "\n    2     1  1336.07 #\n\n Average computation time (seconds)    : #  (standard deviation : #)");
    EXPECT_EQ(run.info, infoheader(0, 5, "0.020000") + "\n   2 : (0/0) (1/239) (2/356) (3/366) (4/451) (5/0) ");
    fs::remove_all(dir);
}

TEST(WholeRun, UnwritableResultFileStopsTheRun)
{
    // A directory in the way makes the open fail whoever runs the test.
    for (const char* blocked : {"info.out", "output.txt"}) {
        std::string dir = withinstances({{"D1.gpr", "D1.gpr"}});
        fs::create_directory(dir + "/" + blocked);
        runresult run = runmaxnpv(dir, "1 1 50 10 0.01\n");
        EXPECT_EQ(run.status, 1) << blocked;
        EXPECT_NE(run.errors.find(blocked), std::string::npos) << run.errors;
        EXPECT_EQ(run.console.find("optimal"), std::string::npos) << blocked;
        EXPECT_EQ(run.console.find("PRESS ANY KEY"), std::string::npos) << blocked;
        fs::remove_all(dir);
    }
}

// Runs maxnpv in dir with the answers on a pipe that stays open: only the
// key wait's own reading can end the run, which a time limit guards.
static runresult runopenpipe(const std::string& dir, const std::string& answers)
{
    runresult result;
    int feed[2];
    if (pipe(feed) != 0)
        return result;
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen("console.out", "w", stdout))
            _exit(127);
        dup2(feed[0], STDIN_FILENO);
        close(feed[0]);
        close(feed[1]);
        execlp("timeout", "timeout", "60", MAXNPV_EXE, (char*)nullptr);
        _exit(127);
    }
    close(feed[0]);
    ssize_t written = write(feed[1], answers.data(), answers.size());
    (void)written;
    int raw = 0;
    waitpid(child, &raw, 0);
    close(feed[1]);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.console = readfile(dir + "/console.out");
    return result;
}

TEST(KeyWait, OnAnOpenPipeTakesTheByteThatIsThere)
{
    // The line end after the rate is the key.
    std::string dir = scratchdir();
    runresult run = runopenpipe(dir, "1\n0\n50\n10\n0.01\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, dialogue + nostatistics + closing);
    fs::remove_all(dir);
}

TEST(KeyWait, OnATerminalOneKeyWithoutEchoOrLineEnd)
{
    std::string dir = scratchdir();
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execlp("timeout", "timeout", "60", MAXNPV_EXE, (char*)nullptr);
        _exit(127);
    }
    std::string answers = "1 0 50 10 0.01\n";
    ASSERT_EQ(write(terminal, answers.data(), answers.size()), (ssize_t)answers.size());

    // Read until the run ends; once the prompt is shown, press "k" now and
    // then, since the key wait discards what was typed before it started.
    std::string screen;
    int raw = 0;
    bool ended = false;
    for (int round = 0; round < 600 && !ended; round++) {
        pollfd ready{terminal, POLLIN, 0};
        while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
            char chunk[256];
            ssize_t got = read(terminal, chunk, sizeof chunk);
            if (got <= 0)
                break;
            screen.append(chunk, (size_t)got);
        }
        ended = waitpid(child, &raw, WNOHANG) == child;
        if (!ended && screen.find("PRESS ANY KEY") != std::string::npos) {
            ASSERT_EQ(write(terminal, "k", 1), 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &raw, 0);
    }
    close(terminal);
    ASSERT_TRUE(ended) << screen;
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    size_t prompt = screen.find("PRESS ANY KEY");
    ASSERT_NE(prompt, std::string::npos) << screen;
    EXPECT_EQ(screen.find('k', prompt), std::string::npos) << "the key was echoed: " << screen.substr(prompt);
    fs::remove_all(dir);
}
