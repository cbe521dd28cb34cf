/*
 * Gives a test its own directory and runs executables there through the shell, catching their
 * output in files that are read back into strings and then deleted.
 */
#include "scratch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace scratch {

dir::dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "maxnpv-tools-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch directory");
  root = pattern;
}

dir::~dir() {
  // Kept only when asked: a machine that runs the suite often would fill up with them.
  if (::testing::Test::HasFailure() && std::getenv("MAXNPV_KEEP_SCRATCH")) {
    std::fprintf(stderr, "kept scratch directory %s\n", root.c_str());
    return;
  }
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

result run(const std::filesystem::path& where, const std::string& exe, const std::string& args, const std::string& input,
           int limit) {
  static int serial = 0;
  std::string tag = std::to_string(++serial);
  std::filesystem::path out = where / (".out" + tag), err = where / (".err" + tag);
  std::string cmd = "cd '" + where.string() + "' && timeout " + std::to_string(limit) + " '" + exe + "' " + args;
  // A relative input is opened after the cd, so it names a file in where; /dev/null gives end of
  // file at once.
  cmd += input.empty() ? " < /dev/null" : " < '" + input + "'";
  cmd += " > '" + out.string() + "' 2> '" + err.string() + "'";
  int raw = std::system(cmd.c_str());
  result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void put(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

}  // namespace scratch
