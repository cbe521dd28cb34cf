// The dialogue's bad replies, its end of input, extreme instance numbers and
// result files that cannot be written, through real runs.
#include "support/instance.h"
#include "support/runexe.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

// Drives the maxnpv program from outside: each run gets prepared answers on its input in a scratch
// directory, and the checks look at its status, console text, error text and the two result files.
// All tests but the last leave the directories without instance files, so a "problem not found"
// record with its number shows which range the dialogue took, at no cost in solving. The last test
// writes five instances, because it needs long lines in info.out. The expected strings match the
// program's output byte for byte, so a changed prompt, message or field width must be changed here
// too.
static bool contains(const std::string& text, const std::string& part)
{
    // The search uses the stored length of both strings, so a part that holds a zero byte is
    // compared whole and not just up to that byte.
    return text.find(part) != std::string::npos;
}

// The smallest subnormal double, 2^-1074, written out exactly: the conversion
// takes it without a range error.
static const std::string exactsubnormal =
    "4.940656458412465441765687928682213723650598026143247644255856825006755072702087518652998363616359923797965646"
    "95445717730926656710355939796398774796010781878126300713190311404527845817167848982103688718636056998730723050"
    "00638740915356498438731247339727316961514003171538539807412623856559117102665855668676818703956031062493194527"
    "15914924553293054565444011274801297099995419319894090804165633245247571478690147267801593552386115501348035264"
    "93472019379026810710749170333222684475333572083243193609238289345836806010601150616980975307834227731832924790"
    "49825247307763759272478746560847782037344696995336470179726777175851256605511991315048911014510378627381672509"
    "55837389733598993664809941164205702637090279242767544565229087538682506419718265533447265625e-324";

// Each case puts one bad reply in front of the right one. In "1 x 3 50 10 0.01" the 1 is taken as
// first number, x is refused, and 3 then answers the repeated question for the last number, so
// only the refused word may be dropped.
TEST(Dialogue, ReplyThatIsNoNumberIsAskedAgain)
{
    const std::string first = "\n Number of first problem : ", last = "\n Number of last problem : ",
                      interest = "\n Interest rate (e.g. 0.01) : ";
    // The case with a zero byte passes explicit lengths, 19 and 69, since a string built from a
    // plain literal would end at that byte; they must be recounted when its text changes. The
    // 70000 zeros would spell the valid rate 0, so that case is refused for its length alone.
    struct {
        std::string answers;
        std::string complaint;
        std::string prompt;
    } cases[] = {
        {"1 x 3 50 10 0.01\n", "\n 'x' is not a whole number of the int range; please type it again.", last},
        {"1x 1 3 50 10 0.01\n", "\n '1x' is not a whole number of the int range; please type it again.", first},
        {std::string("1\0x 1 3 50 10 0.01\n", 19),
         std::string("\n '1\0x' is not a whole number of the int range; please type it again.", 69), first},
        {"1 3 50 10 0.01x 0.01\n", "\n '0.01x' is not a number; please type it again.", interest},
        {"1 3 50 10 nan 0.01\n", "\n 'nan' is not a number; please type it again.", interest},
        {"1 99999999999 3 50 10 0.01\n", "\n '99999999999' is not a whole number of the int range; please type it again.",
         last},
        {"1 3 50 10 -0.01 0.01\n",
         "\n '-0.01' is a negative interest rate, and the rate must be 0 or more; please type it again.", interest},
        {"1 3 50 10 -1e-300 0.01\n",
         "\n '-1e-300' is a negative interest rate, and the rate must be 0 or more; please type it again.", interest},
        {"1 3 50 10 -1e-320 0.01\n",
         "\n '-1e-320' is a negative interest rate, and the rate must be 0 or more; please type it again.", interest},
        // Below the smallest normal double, 2.2250738585072014e-308: a range
        // error of the conversion, a subnormal value, or 0 from a number that is not.
        {"1 3 50 10 1e-320 0.01\n",
         "\n '1e-320' is below the smallest positive interest rate taken, 2.2250738585072014e-308 (the smallest "
         "normal double); please type it again.",
         interest},
        {"1 3 50 10 2.2250738585072011e-308 0.01\n",
         "\n '2.2250738585072011e-308' is below the smallest positive interest rate taken, 2.2250738585072014e-308 "
         "(the smallest normal double); please type it again.",
         interest},
        {"1 3 50 10 1e-400 0.01\n",
         "\n '1e-400' is below the smallest positive interest rate taken, 2.2250738585072014e-308 (the smallest "
         "normal double); please type it again.",
         interest},
        {"1 3 50 10 " + exactsubnormal + " 0.01\n",
         "\n '" + exactsubnormal +
             "' is below the smallest positive interest rate taken, 2.2250738585072014e-308 (the smallest normal "
             "double); please type it again.",
         interest},
        // Longer than 4095 characters: read to its end, so its tail is no reply.
        {std::string(4096, '1') + " 1 3 50 10 0.01\n", "\n A reply of 4096 characters is too long; please type it again.",
         first},
        {"1 3 50 10 " + std::string(70000, '0') + " 0.01\n",
         "\n A reply of 70000 characters is too long; please type it again.", interest},
    };
    for (const auto& c : cases) {
        // A fresh directory per case, so that result files of an earlier run cannot satisfy the
        // checks.
        std::string dir = scratchdir();
        runresult run = runmaxnpv(dir, c.answers);
        // Only the first 40 characters are shown on failure, as some answers run to tens of
        // thousands.
        EXPECT_EQ(run.status, 0) << c.answers.substr(0, 40);
        // Joining prompt, complaint and prompt demands that the same question follows the
        // complaint at once, with no second complaint about a leftover of the bad reply.
        EXPECT_TRUE(contains(run.console, c.prompt + c.complaint + c.prompt)) << run.console.substr(0, 2000);
        // The batch then runs 1 to 3 with rate 0.01 as if the reply had been right.
        EXPECT_TRUE(contains(run.info, "interest : 0.010000 ")) << run.info;
        // The empty line after the record of 3 shows that it was the last of the batch.
        EXPECT_TRUE(contains(run.output, "\n    3    problem not found\n\n")) << run.output;
        fs::remove_all(dir);
    }
}

TEST(Dialogue, LongRepliesAreReadWhole)
{
    // The first two cases have replies of 64 and 4095 characters, the latter being one below the
    // shortest length refused in the test above. The values depend on the tail: "0." with 4000
    // zeros and "1e4001" is 10^-4001 times 10^4001, so 1, while a reply cut before the exponent
    // would give 0.
    struct {
        std::string answers;
        std::string info;    // part of info.out's header
        std::string output;  // part of output.txt
    } cases[] = {
        {"1 " + std::string(62, '0') + "12 50 10 0.01\n", "interest : 0.010000 ", "\n   12    problem not found\n\n"},
        {"1 " + std::string(4093, '0') + "12 50 10 0.01\n", "interest : 0.010000 ", "\n   12    problem not found\n\n"},
        {"1 2 50 10 1." + std::string(61, '0') + "e-2\n", "interest : 0.010000 ", "\n    2    problem not found\n\n"},
        {"1 2 50 10 0." + std::string(4000, '0') + "1e4001\n", "interest : 1.000000 ", "\n    2    problem not found\n\n"},
        {"1 2 0" + std::string(100, '0') + "7 10 0.01\n", "Percentage negative cash flows : 7 ", "\n    2    problem "},
    };
    for (const auto& c : cases) {
        std::string dir = scratchdir();
        runresult run = runmaxnpv(dir, c.answers);
        EXPECT_EQ(run.status, 0) << c.answers.substr(0, 40);
        EXPECT_FALSE(contains(run.console, "please type it again")) << run.console.substr(0, 2000);
        EXPECT_TRUE(contains(run.info, c.info)) << run.info.substr(0, 300);
        EXPECT_TRUE(contains(run.output, c.output)) << run.output;
        fs::remove_all(dir);
    }
}

// -0 is the rate 0, logged as such; the smallest normal double is the
// smallest positive rate taken.
TEST(Dialogue, MinusZeroAndTheSmallestRateAreTaken)
{
    for (const char* reply : {"-0", "-0.000", "-0e5", "2.2250738585072014e-308"}) {
        std::string dir = scratchdir();
        runresult run = runmaxnpv(dir, std::string("1 2 50 10 ") + reply + "\n");
        EXPECT_EQ(run.status, 0) << reply;
        EXPECT_FALSE(contains(run.console, "please type it again")) << reply << ": " << run.console.substr(0, 2000);
        // Six decimals print the smallest normal double as 0.000000 as well. The text right before
        // the digits rules out "-0.000000" for the negative zeros.
        EXPECT_TRUE(contains(run.info, "\ninterest : 0.000000 \n")) << reply << ": " << run.info.substr(0, 300);
        EXPECT_TRUE(contains(run.output, "\n    2    problem not found\n\n")) << reply << ": " << run.output;
        fs::remove_all(dir);
    }
}

TEST(Dialogue, EndOfInputStopsBeforeAnyFileIsTouched)
{
    // No answer at all, two whole lines, and four answers of which the last ends with the input
    // instead of a space or newline.
    for (const char* answers : {"", "1\n3\n", "1 3 50 10"}) {
        std::string dir = scratchdir();
        runresult run = runmaxnpv(dir, answers);
        EXPECT_NE(run.status, 0) << '"' << answers << '"';
        EXPECT_TRUE(contains(run.errors, "the input ended before all five answers were given")) << run.errors;
        EXPECT_FALSE(fs::exists(dir + "/output.txt"));
        EXPECT_FALSE(fs::exists(dir + "/info.out"));
        fs::remove_all(dir);
    }
}

TEST(Dialogue, FiveRepliesOnOneLineReadLikeFiveLines)
{
    std::string one = scratchdir(), five = scratchdir();
    runresult a = runmaxnpv(one, "2 3 50 10 0.01\n");
    runresult b = runmaxnpv(five, "2\n3\n50\n10\n0.01\n");
    // The texts can be compared without masking times, because no instance is found and so none is
    // solved.
    EXPECT_EQ(a.console, b.console);
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.info, b.info);
    fs::remove_all(one);
    fs::remove_all(five);
}

TEST(InstanceNumbers, ExtremeIntsMakeCorrectNamesAndTheLoopEnds)
{
    std::string dir = scratchdir();
    runresult low = runmaxnpv(dir, "-2147483648 -2147483648 50 10 0.01\n");
    EXPECT_TRUE(contains(low.console, "\n D-2147483648\t\t\t\t\t not found")) << low.console;
    EXPECT_TRUE(contains(low.output, "\n-2147483648    problem not found")) << low.output;

    // A loop that steps past 2147483647 before testing for the end would overflow int and might
    // never stop; the time limit of 20 turns that into a failed status.
    runresult high = runmaxnpv(dir, "2147483646 2147483647 50 10 0.01\n", 20);
    EXPECT_EQ(high.status, 0);
    // Both records and then the average line in one string: nothing may be run before, between or
    // after them.
    EXPECT_TRUE(contains(high.output, "\n2147483646    problem not found\n2147483647    problem not found\n\n Average"))
        << high.output;
    fs::remove_all(dir);
}

TEST(ResultFiles, UnwritableFilesStopTheRunWithAMessage)
{
    // The two blockers fail at different moments. A directory cannot be opened for writing,
    // whereas /dev/full opens normally and refuses the data when it is written out, so an error
    // there shows up only if writes are checked.
    struct {
        const char* name;
        const char* blocker;  // what stands where the file should go
        const char* message;
    } cases[] = {
        {"output.txt", "directory", "cannot create output.txt"},
        {"info.out", "directory", "cannot create info.out"},
        {"output.txt", "full", "writing to output.txt failed"},
        {"info.out", "full", "writing to info.out failed"},
    };
    for (auto c : cases) {
        std::string dir = scratchdir();
        std::string path = dir + "/" + c.name;
        // Converted to a string because == on two char pointers would compare addresses.
        if (std::string(c.blocker) == "directory")
            fs::create_directory(path);
        else
            fs::create_symlink("/dev/full", path);
        runresult run = runmaxnpv(dir, "1 2 50 10 0.01\n");
        EXPECT_EQ(run.status, 1) << c.name << " " << c.blocker;
        EXPECT_TRUE(contains(run.errors, c.message)) << c.name << " " << c.blocker << ": " << run.errors;
        // This removes the link itself and does not follow it to /dev/full.
        fs::remove_all(dir);
    }
}

// A complete run supplies the reference texts and the place of the cut; the same batch is then run
// again with a limit on file size.
TEST(ResultFiles, InfoOutFailingInMidBatchStopsTheRunAfterThatInstance)
{
    // Five instances of 200 activities: each adds about 2000 bytes to
    // info.out, and some 30 to output.txt.
    std::string dir = scratchdir();
    for (int k = 1; k <= 5; k++)
        writefile(dir + "/D" + std::to_string(k) + ".gpr", instancetext(chain(200)));
    runresult whole = runmaxnpv(dir, "1 5 50 10 0.01\n");
    ASSERT_EQ(whole.status, 0) << whole.errors;
    size_t third = whole.info.find("\n   3 : "), fourth = whole.info.find("\n   4 : ");
    // Without both positions the midpoint below would be meaningless, so the test stops here.
    ASSERT_TRUE(third != std::string::npos && fourth != std::string::npos) << whole.info;
    // The limit falls inside instance 3's line; every other file stays below it.
    long long limit = (long long)(third + fourth) / 2;
    // The limit holds for the console text too; were that longer, the run could fail there first
    // and not at info.out.
    ASSERT_LT(whole.console.size(), (size_t)limit);

    runresult cut = runmaxnpv(dir, "1 5 50 10 0.01\n", 60, limit);
    EXPECT_EQ(cut.status, 1) << cut.errors;
    EXPECT_TRUE(contains(cut.errors, "writing to info.out failed")) << cut.errors;
    // Everything before the record of 4: instance 3 still gets its record although its info.out
    // line is cut, and neither later records nor the averages follow.
    std::string upto3 = whole.output.substr(0, whole.output.find("\n    4 "));
    EXPECT_EQ(masktimes(cut.output), masktimes(upto3));
    // The bytes up to the limit stay as written, including the partial line of instance 3.
    EXPECT_EQ(cut.info, whole.info.substr(0, (size_t)limit));
    EXPECT_FALSE(contains(cut.console, "PRESS ANY KEY"));
    fs::remove_all(dir);
}
