// Real runs of the sweep tool for its tests: scratch folders, bounded child processes
// (on pipes or on a terminal), and a look for processes left behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace harness {

namespace fs = std::filesystem;

// A fresh folder, removed at the end; kept (its path printed) when the test failed and
// MAXNPV_KEEP_SCRATCH is set.
class scratch {
 public:
  scratch();
  ~scratch();
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;
  const fs::path& path() const { return root; }
  fs::path operator/(const std::string& name) const { return root / name; }

 private:
  fs::path root;
};

struct result {
  int status = -1;  // exit status, 128 + signal, or 124 when the time limit struck
  std::string out, err;
};

// A started process: its own process group, so that a test can always clean up after it.
struct child {
  pid_t pid = -1;
  fs::path out, err;
  bool tty = false;
  int master = -1;     // the terminal's master side when tty
  std::string screen;  // what it wrote to the terminal
};

// Starts args[0] with args in cwd; env entries "NAME=value" are added ("NAME=" removes one).
child start(const std::vector<std::string>& args, const fs::path& cwd, const std::vector<std::string>& env = {},
            bool tty = false);
// Waits at most limit seconds; then the process group is killed and 124 returned.
result wait(child& c, double limit = 60);
result run(const std::vector<std::string>& args, const fs::path& cwd, const std::vector<std::string>& env = {},
           double limit = 60, bool tty = false);

// Processes whose command line or working folder lies under root (zombies aside).
std::vector<pid_t> processesunder(const fs::path& root);
// Waits up to limit seconds for them to go; the ones left are killed and returned.
std::vector<pid_t> lingering(const fs::path& root, double limit = 3);

std::string slurp(const fs::path& file);
void put(const fs::path& file, const std::string& text, bool executable = false);
// Every file under root, relative, with its size: a snapshot to show nothing changed.
std::string listing(const fs::path& root);
double now();

}  // namespace harness
