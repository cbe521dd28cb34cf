// Scratch directories and bounded runs of the built executables for the tools' tests.
#pragma once

#include <filesystem>
#include <string>

namespace scratch {

// A fresh directory, removed at the end; kept (its path printed) when the test failed and
// MAXNPV_KEEP_SCRATCH is set.
class dir {
 public:
  dir();
  ~dir();
  dir(const dir&) = delete;
  dir& operator=(const dir&) = delete;
  const std::filesystem::path& path() const { return root; }
  std::filesystem::path operator/(const std::string& name) const { return root / name; }

 private:
  std::filesystem::path root;
};

struct result {
  int status = -1;  // exit status; 124 when the time limit struck
  std::string out, err;
};

// Runs "exe args" in directory where, with stdin from the file input (if not empty),
// stopped after limit seconds.
result run(const std::filesystem::path& where, const std::string& exe, const std::string& args, const std::string& input = "",
           int limit = 600);

std::string slurp(const std::filesystem::path& file);
void put(const std::filesystem::path& file, const std::string& text);

}  // namespace scratch
