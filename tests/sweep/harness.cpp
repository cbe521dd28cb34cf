/*
 * Starts programs as child processes, waits for them under a time limit and gathers what they
 * printed, from two temporary files or from a pseudo-terminal. A child from start goes to wait
 * once, since wait reaps the process and then deletes the files or closes the terminal. Scratch
 * folders depend on the search through /proc, which finds processes still tied to a folder so that
 * they can be killed before it is removed.
 */
#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace harness {

scratch::scratch() {
  std::string pattern = (fs::temp_directory_path() / "maxnpv-sweep-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X, so it needs the string's own writable buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
  root = pattern;
}

scratch::~scratch() {
  // Limit 0 kills without waiting, so that these processes don't add files while the folder is
  // being removed.
  lingering(root, 0);
  // Kept only when asked: a machine that runs the suite often would fill up with them.
  if (::testing::Test::HasFailure() && std::getenv("MAXNPV_KEEP_SCRATCH")) {
    std::fprintf(stderr, "kept scratch folder %s\n", root.c_str());
    return;
  }
  // The error code keeps remove_all from throwing out of a destructor.
  std::error_code ec;
  fs::remove_all(root, ec);
}

// A steady clock, so setting the system time can't move a deadline. Only differences between two
// calls mean anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

child start(const std::vector<std::string>& args, const fs::path& cwd, const std::vector<std::string>& env, bool tty) {
  static int serial = 0;
  child c;
  c.tty = tty;
  // The process number keeps test programs running side by side apart, the serial the children of
  // one program.
  std::string tag = std::to_string(getpid()) + "-" + std::to_string(++serial);
  c.out = fs::temp_directory_path() / ("maxnpv-sweep-test-out-" + tag);
  c.err = fs::temp_directory_path() / ("maxnpv-sweep-test-err-" + tag);
  pid_t pid = tty ? forkpty(&c.master, nullptr, nullptr, nullptr) : fork();
  if (pid == 0) {
    // Parent and child both set the group, so it exists whichever runs first and wait can kill it
    // whole. With a terminal, forkpty has already made the child a session leader.
    if (!tty) setpgid(0, 0);
    // _exit leaves out the exit handlers and buffered output copied from the parent.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (!tty) {
      int out = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
    }
    for (const std::string& e : env) {
      std::size_t eq = e.find('=');
      // "LANG=" removes the variable and "LANG=C" sets it, so a variable can't be passed as empty.
      if (eq + 1 == e.size()) unsetenv(e.substr(0, eq).c_str());
      else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // No search through PATH takes place; the first argument must be a path to the program.
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (!tty) setpgid(pid, pid);
  c.pid = pid;
  return c;
}

result wait(child& c, double limit) {
  result r;
  double deadline = now() + limit;
  int raw = 0;
  bool reaped = false;
  while (!reaped) {
    if (c.tty) {
      pollfd p{c.master, POLLIN, 0};
      // The terminal is read while the child runs, because a child that fills its buffer would
      // block and never end.
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t got = read(c.master, buf, sizeof buf);
        if (got > 0) c.screen.append(buf, std::size_t(got));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reaped = waitpid(c.pid, &raw, WNOHANG) == c.pid;
    if (!reaped && now() > deadline) {
      // The negative number reaches the whole group, including what the child started itself.
      kill(-c.pid, SIGKILL);
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &raw, 0);
      r.status = 124;
      reaped = true;
    }
  }
  // Death by a signal is reported as in a shell, so SIGKILL gives 128 + 9 = 137; 124 stands for
  // the time limit.
  if (r.status != 124) r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  if (c.tty) {
    char buf[4096];
    for (ssize_t got; (got = read(c.master, buf, sizeof buf)) > 0;) c.screen.append(buf, std::size_t(got));
    close(c.master);
    // A terminal mixes both output streams, so the joint text is handed over in err.
    r.err = c.screen;
  } else {
    r.out = slurp(c.out);
    r.err = slurp(c.err);
    fs::remove(c.out);
    fs::remove(c.err);
  }
  return r;
}

result run(const std::vector<std::string>& args, const fs::path& cwd, const std::vector<std::string>& env, double limit,
           bool tty) {
  child c = start(args, cwd, env, tty);
  return wait(c, limit);
}

std::vector<pid_t> processesunder(const fs::path& root) {
  std::vector<pid_t> found;
  std::string mark = root.string();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::atoi(name.c_str());
    // The test program itself may name the folder or stand in it, and must not be killed.
    if (pid == getpid()) continue;
    std::string cmdline = slurp(e.path() / "cmdline");
    std::error_code le;
    // A link that can't be read, as when the process has just ended, gives an empty path and no
    // match.
    std::string cwd = fs::read_symlink(e.path() / "cwd", le).string();
    if (cmdline.find(mark) != std::string::npos || cwd.rfind(mark, 0) == 0) found.push_back(pid);
  }
  return found;
}

// Returns the processes it had to kill; empty means that all ended by themselves within the limit.
std::vector<pid_t> lingering(const fs::path& root, double limit) {
  double deadline = now() + limit;
  std::vector<pid_t> left = processesunder(root);
  while (!left.empty() && now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = processesunder(root);
  }
  for (pid_t pid : left) kill(pid, SIGKILL);
  return left;
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void put(const fs::path& file, const std::string& text, bool executable) {
  {
    // The inner block closes the file before put returns; a script still open for writing could
    // not be executed.
    std::ofstream out(file, std::ios::binary);
    out << text;
  }
  if (executable) chmod(file.c_str(), 0755);
}

std::string listing(const fs::path& root) {
  std::set<std::string> lines;
  std::error_code ec;
  if (!fs::exists(root, ec)) return "(absent)";
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code se;
    // Sizes stand in for contents, so a change that keeps the length doesn't show. A file of
    // "keep" and a line break is listed with 5.
    std::string size = it->is_regular_file(se) ? std::to_string(it->file_size(se)) : "-";
    lines.insert(fs::relative(it->path(), root).string() + " " + size);
  }
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

}  // namespace harness
