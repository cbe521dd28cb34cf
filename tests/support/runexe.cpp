#include "support/runexe.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

std::string scratchdir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "maxnpv-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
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

runresult runmaxnpv(const std::string& dir, const std::string& answers, int limit)
{
    writefile(dir + "/answers.in", answers);
    std::string command = "cd '" + dir + "' && timeout " + std::to_string(limit) + " '" MAXNPV_EXE
                          "' < answers.in > console.out 2> errors.out";
    int raw = std::system(command.c_str());
    runresult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.console = readfile(dir + "/console.out");
    result.errors = readfile(dir + "/errors.out");
    result.output = readfile(dir + "/output.txt");
    result.info = readfile(dir + "/info.out");
    return result;
}

std::string masktimes(const std::string& text)
{
    static const std::regex row("(   optimal  [-0-9. ]{8,} ) *[0-9]+\\.[0-9]{3}");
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
