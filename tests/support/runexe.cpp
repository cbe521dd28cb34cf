/*
 * Runs maxnpv for a test as a separate process and collects what it leaves behind. runmaxnpv
 * writes the answers into the given directory and forks; the child ties its standard streams to
 * files there and becomes timeout, which starts maxnpv, while the parent waits and then reads the
 * files into a runresult. Directories from scratchdir are recorded in one static object, whose
 * destructor deletes them at exit.
 */
#include "support/runexe.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Every scratch directory the test process made, removed when it exits: a test
// that stops at a failed assertion never reaches its own removal. A forked
// child that exits leaves its parent's alone.
struct scratchdirs {
    // Set when the first directory is asked for; a child forked later inherits this value while
    // its own getpid() differs.
    pid_t owner = getpid();
    std::vector<std::string> made;
    ~scratchdirs()
    {
        if (getpid() != owner)
            return;
        for (const std::string& dir : made) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
};

scratchdirs& allscratchdirs()
{
    static scratchdirs all;
    return all;
}

}  // namespace

std::string scratchdir()
{
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "maxnpv-XXXXXX").string();
    scratchdirs& all = allscratchdirs();
    char* made = mkdtemp(pattern.data());
    if (!made)
        return std::string();
    all.made.push_back(made);
    return made;
}

void writefile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string readfile(const std::string& path)
{
    // Only regular files: a device such as /dev/full would read forever.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        return "";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

runresult runmaxnpv(const std::string& dir, const std::string& answers, int limit, long long filesize)
{
    return runmaxnpv(dir, answers, {}, limit, filesize);
}

runresult runmaxnpv(const std::string& dir, const std::string& answers, const std::vector<std::string>& args, int limit,
                    long long filesize)
{
    writefile(dir + "/answers.in", answers);
    // What the test has buffered must not be written twice, once by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        // chdir comes first because the three file names are relative. A failure leaves through
        // _exit, which skips the static destructors and stdio buffers copied from the parent, and
        // shows up as status 127.
        if (chdir(dir.c_str()) != 0 || !std::freopen("answers.in", "r", stdin) ||
            !std::freopen("console.out", "w", stdout) || !std::freopen("errors.out", "w", stderr))
            _exit(127);
        // The limit and the ignored signal both survive execvp, so they reach maxnpv through
        // timeout.
        if (filesize > 0) {
            rlimit most{(rlim_t)filesize, (rlim_t)filesize};
            if (setrlimit(RLIMIT_FSIZE, &most) != 0)
                _exit(127);
            // Ignored, the signal becomes a failed write (EFBIG) in the run.
            signal(SIGXFSZ, SIG_IGN);
        }
        std::string seconds = std::to_string(limit);
        // argv only points into seconds and args, which must therefore stay alive and unchanged
        // until execvp.
        std::vector<char*> argv = {(char*)"timeout", seconds.data(), (char*)MAXNPV_EXE};
        for (const std::string& arg : args)
            argv.push_back((char*)arg.c_str());
        argv.push_back(nullptr);
        execvp("timeout", argv.data());
        _exit(127);
    }
    int raw = -1;
    if (child < 0 || waitpid(child, &raw, 0) != child)
        raw = -1;
    runresult result;
    // -1 covers a failed fork or wait and a child ended by a signal.
    result.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.console = readfile(dir + "/console.out");
    result.errors = readfile(dir + "/errors.out");
    result.output = readfile(dir + "/output.txt");
    result.info = readfile(dir + "/info.out");
    return result;
}

std::string masktimes(const std::string& text)
{
    static const std::regex row("(   optimal  [-0-9. ]{8,} ) *[0-9]+\\.[0-9]{3}");
    // A record must follow a newline: "\n1 50 -239.00   0.0123" becomes "\n1 50 -239.00 #",
    // padding included.
    static const std::regex record("(\n *-?[0-9]+ +[0-9]+ +-?[0-9]+\\.[0-9]{2} ) *[0-9]+\\.[0-9]{4}");
    static const std::regex stats(": *[0-9]+\\.[0-9]{3}  \\(standard deviation : *[0-9]+\\.[0-9]{3}\\)");
    std::string masked = std::regex_replace(text, row, "$1#");
    masked = std::regex_replace(masked, record, "$1#");
    return std::regex_replace(masked, stats, ": #  (standard deviation : #)");
}

std::string sourcedir()
{
    return MAXNPV_SOURCE_DIR;
}
