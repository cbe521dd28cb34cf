// Whole runs of the built executable in a scratch directory, the dialogue
// piped in: console, output.txt and info.out byte for byte.
#include "support/instance.h"
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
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

TEST(WholeRun, BatchEndingAtTheLargestIntStops)
{
    // A counter that wrapped past the largest int would never end the loop;
    // the short time limit keeps such a run from filling the disk.
    std::string dir = scratchdir();
    runresult run = runmaxnpv(dir, "2147483646 2147483647 50 10 0.01\n", 20);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "\n2147483646    problem not found\n2147483647    problem not found" + nostatistics);
    EXPECT_EQ(run.info, infoheader(50, 10, "0.010000") + "\n2147483646 : \n2147483647 : ");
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

// A run driven from the keyboard's side, its input and output kept open: a
// terminal, or a pipe each way.
class liverun {
public:
    explicit liverun(bool onterminal)
    {
        dir = scratchdir();
        int input[2] = {-1, -1}, output[2] = {-1, -1};
        if (onterminal) {
            child = forkpty(&terminal, nullptr, nullptr, nullptr);
        } else {
            if (pipe(input) != 0 || pipe(output) != 0)
                return;
            child = fork();
        }
        if (child == 0) {
            if (!onterminal) {
                dup2(input[0], STDIN_FILENO);
                dup2(output[1], STDOUT_FILENO);
                close(input[1]);
                close(output[0]);
            }
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            execlp("timeout", "timeout", "60", MAXNPV_EXE, (char*)nullptr);
            _exit(127);
        }
        if (!onterminal) {
            close(input[0]);
            close(output[1]);
            keys = input[1];
            screenfd = output[0];
        } else {
            keys = screenfd = terminal;
        }
    }

    ~liverun()
    {
        if (child > 0 && !ended) {
            kill(child, SIGTERM);  // timeout passes it on to the run
            waitpid(child, &raw, 0);
        }
        if (keys >= 0)
            close(keys);
        if (screenfd >= 0 && screenfd != keys)
            close(screenfd);
        fs::remove_all(dir);
    }

    // Reads what the run shows until text appears after position from, or
    // the run ends, or half a minute has passed. Returns the position found.
    size_t waitfor(const std::string& text, size_t from)
    {
        for (int round = 0; round < 300; round++) {
            size_t at = screen.find(text, from);
            if (at != std::string::npos)
                return at;
            if (!step())
                break;
        }
        return std::string::npos;
    }

    // Presses the keys given, then takes what the run shows within a tenth of
    // a second. False once the run has ended and shows nothing more.
    bool step(const char* press = nullptr)
    {
        if (press)
            type(press);
        bool shown = false;
        pollfd ready{screenfd, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN)) {
            char chunk[256];
            ssize_t got = read(screenfd, chunk, sizeof chunk);
            if (got > 0) {
                screen.append(chunk, (size_t)got);
                shown = true;
            }
        }
        // A closed screen answers the poll at once; give the run time to end.
        if (!shown && (ready.revents & (POLLHUP | POLLERR)))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!ended && waitpid(child, &raw, WNOHANG) == child)
            ended = true;
        return !ended || shown;
    }

    void type(const std::string& text)
    {
        ssize_t sent = write(keys, text.data(), text.size());
        (void)sent;
    }

    // Answers each prompt once it is shown; a prompt left in a buffer would
    // stall the dialogue here. Returns the position after the last prompt.
    size_t dialogue(const std::vector<std::string>& replies)
    {
        const char* prompts[] = {
            "Number of first problem : ",
            "Number of last problem : ",
            "Percentage negative cash flows (e.g. 50) : ",
            "Deadline (expressed as number of time units above critical path ) : ",
            "Interest rate (e.g. 0.01) : ",
        };
        size_t at = 0;
        for (size_t k = 0; k < replies.size(); k++) {
            at = waitfor(prompts[k], at);
            if (at == std::string::npos)
                return at;
            at += std::strlen(prompts[k]);
            type(replies[k]);
        }
        return at;
    }

    // Waits up to half a minute for the end of the run, pressing key (if
    // any) now and then.
    bool finish(const char* key = nullptr)
    {
        for (int round = 0; round < 300 && !ended; round++)
            step(key);
        // The run may end between a read and the check for its end: take
        // what it wrote last.
        while (ended && step())
            ;
        return ended;
    }

    std::string dir;
    std::string screen;
    int terminal = -1;
    int keys = -1;
    int screenfd = -1;
    pid_t child = -1;
    int raw = 0;
    bool ended = false;
};

TEST(LiveRun, OnPipesEachPromptIsShownBeforeItsReplyAndTheKeyWaitTakesOneByte)
{
    liverun run(false);
    ASSERT_GT(run.child, 0);
    size_t at = run.dialogue({"1\n", "0\n", "50\n", "10\n", "0.01\n"});
    ASSERT_NE(at, std::string::npos) << "a prompt did not show:\n" << run.screen;
    // The line end after the rate is the key: the run ends with its input
    // still open.
    ASSERT_TRUE(run.finish()) << run.screen;
    EXPECT_TRUE(WIFEXITED(run.raw) && WEXITSTATUS(run.raw) == 0);
    EXPECT_EQ(run.screen, dialogue + nostatistics + closing);
}

TEST(LiveRun, OnATerminalOneKeyWithoutEchoEndsTheRun)
{
    liverun run(true);
    ASSERT_GT(run.child, 0);
    size_t at = run.dialogue({"1\n", "0\n", "50\n", "10\n", "0.01\n"});
    ASSERT_NE(at, std::string::npos) << "a prompt did not show:\n" << run.screen;
    ASSERT_NE(run.waitfor("PRESS ANY KEY", at), std::string::npos) << run.screen;

    // The terminal's settings, seen from the keyboard's side: the key wait
    // leaves line mode and turns the echo off.
    termios mode{};
    bool keymode = false;
    for (int round = 0; round < 300 && !keymode; round++) {
        ASSERT_EQ(tcgetattr(run.terminal, &mode), 0);
        keymode = !(mode.c_lflag & ICANON);
        if (!keymode)
            run.step();
    }
    ASSERT_TRUE(keymode) << "the key wait reads whole lines";
    EXPECT_FALSE(mode.c_lflag & ECHO) << "the key is echoed";

    // One key without a line end ends the run. The key wait discards what was
    // typed before it began, so the key is pressed until the run ends.
    ASSERT_TRUE(run.finish("k")) << run.screen;
    EXPECT_TRUE(WIFEXITED(run.raw) && WEXITSTATUS(run.raw) == 0);
    ASSERT_EQ(tcgetattr(run.terminal, &mode), 0);
    EXPECT_TRUE((mode.c_lflag & ICANON) && (mode.c_lflag & ECHO)) << "the terminal was not restored";
}
