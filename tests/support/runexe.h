// Runs the built executable in a scratch directory with a piped dialogue.
#pragma once

#include <string>
#include <vector>

struct runresult {
    int status = -1;       // exit status; 124 when the time limit struck
    std::string console;   // standard output
    std::string errors;    // standard error
    std::string output;    // output.txt, empty when absent
    std::string info;      // info.out, empty when absent
};

// A fresh empty directory under the system's temporary directory, removed with
// all it holds when the test process exits, whether or not the test removed it.
std::string scratchdir();
void writefile(const std::string& path, const std::string& text);
std::string readfile(const std::string& path);
// Runs maxnpv in dir with answers on standard input, killed after limit seconds.
// With filesize above 0 no file of the run may grow beyond filesize bytes: a
// write past it fails as on a full disk.
runresult runmaxnpv(const std::string& dir, const std::string& answers, int limit = 120, long long filesize = 0);
// The same with command-line arguments for maxnpv.
runresult runmaxnpv(const std::string& dir, const std::string& answers, const std::vector<std::string>& args,
                    int limit = 120, long long filesize = 0);
// Replaces every time field of console rows, output.txt records and the
// statistics line with '#' so that runs compare byte for byte.
std::string masktimes(const std::string& text);
// Directory of the source tree, for fixtures kept beside the tests.
std::string sourcedir();
