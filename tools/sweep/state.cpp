// Where a run stands, read from its folder alone, so that every runner and status agree.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/cli.h"
#include "common/donemarker.h"
#include "common/folders.h"
#include "sweep/layout.h"
#include "sweep/sweep.h"

namespace sweep {

bool unclaimed(const fs::path& dir) {
  // O_NONBLOCK keeps the open from waiting should a FIFO stand here, and O_NOFOLLOW makes a link
  // fail to open.
  int fd = open((dir / layout::lockfile).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  // A shared probe conflicts with the worker's exclusive claim only; it is let go at once.
  bool free = flock(fd, LOCK_SH | LOCK_NB) == 0;
  close(fd);
  return free;
}

bool complete(int dir) { return donemarker::whyincomplete(dir).empty(); }

std::string whyincomplete(const fs::path& dir) {
  folders::handle h(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return h ? donemarker::whyincomplete(h.fd()) : "not a real folder";
}

bool complete(const fs::path& dir) {
  folders::handle h(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return h && complete(h.fd());
}

// The order of the tests decides. A held lock wins over either marker, so a run started again over
// an old failed marker is running, and the done marker is looked at before the failed one. With no
// marker, a folder holding just the lock file is left; another file beside it makes the run
// incomplete.
state stateof(const fs::path& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return state::left;
  // A link where a run folder belongs is never run through; the runner names it.
  if (!S_ISDIR(st.st_mode)) return state::incomplete;
  if (!unclaimed(dir)) return state::running;
  if (lstat((dir / layout::donefile).c_str(), &st) == 0) return complete(dir) ? state::done : state::incomplete;
  if (lstat((dir / layout::failedfile).c_str(), &st) == 0) return state::failed;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename() != layout::lockfile) return state::incomplete;
  return state::left;
}

std::vector<std::string> busystarts(const fs::path& results, const std::vector<run>& all) {
  std::vector<std::string> busy;
  for (const run& r : all) {
    state st = stateof(results / r.dir);
    if (st != state::done && st != state::failed) continue;
    std::map<std::string, std::string> prov = readflat(results / r.dir / layout::provenancefile);
    double load = 0;
    int cores = 0;
    // A load equal to the cores is not busy: 8.00 on 8 passes, 8.50 on 8 is listed. A value that
    // does not parse drops the run.
    if (!cli::todouble(prov["load_average"], load) || !cli::toint(prov["cores"], cores) || load <= cores) continue;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.2f", load);
    busy.push_back(r.dir.string() + ": load " + shown + " on " + std::to_string(cores) + " CPUs");
  }
  return busy;
}

const char* statename(state s) {
  switch (s) {
    case state::left: return "left";
    case state::incomplete: return "incomplete";
    case state::running: return "running";
    case state::done: return "done";
    case state::failed: return "failed";
  }
  return "?";
}

std::string failreason(const fs::path& dir) {
  bool ok = false;
  folders::handle h(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::string why = h ? folders::readfile(h.fd(), layout::failedfile, ok) : "";
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  return why;
}

// The solver writes "\n" before every record: "\n%5d ..." per instance number in order,
// then "\n\n Average computation time ...(standard deviation : ...)" and nothing after.
namespace {

// After a record is read, at rests on the newline that opens the next one, or on the end of the
// text: in "\n    1 a\n    2 b" the first call gives "    1 a" and moves at from 0 to 8. The text
// is held by reference and must outlive the reader.
struct records {
  const std::string& text;
  std::size_t at = 0;
  bool next(std::string& line) {
    if (at + 1 >= text.size() || text[at] != '\n') return false;
    std::size_t end = text.find('\n', at + 1);
    line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    at = end == std::string::npos ? text.size() : end;
    return true;
  }
};

bool isrecordof(const std::string& line, long long k) {
  char* end = nullptr;
  // strtol leaves errno alone on success, so an old error has to be cleared first.
  errno = 0;
  long number = std::strtol(line.c_str(), &end, 10);
  // strtol skips the padding of %5d, and a space must follow the number: "   12 3" is record 12, "
  // 12" and "   12x" are not.
  return end != line.c_str() && errno == 0 && number == k && *end == ' ';
}

}  // namespace

std::string checkoutput(const std::string& text, int first, int last) {
  records in{text};
  std::string line;
  // k is wider than int so that ++k cannot overflow when last is the greatest int.
  for (long long k = first; k <= last; ++k) {
    if (!in.next(line)) return "output.txt ends before the record of instance " + std::to_string(k);
    if (!isrecordof(line, k))
      return "output.txt has \"" + line.substr(0, 60) + "\" where the record of instance " + std::to_string(k) + " belongs";
  }
  static const char* stats = " Average computation time (seconds)    :";
  // The blank line comes out as an empty record before the statistics. The prefix test runs ahead
  // of back(), which needs a line that is not empty.
  if (!in.next(line) || !line.empty() || !in.next(line) || line.rfind(stats, 0) != 0 ||
      line.find("(standard deviation :") == std::string::npos || line.back() != ')')
    return "output.txt has no statistics record after the record of instance " + std::to_string(last);
  // One trailing newline is enough to fail: at then rests on it, short of the size.
  if (in.at != text.size()) return "output.txt goes on after the statistics record";
  return "";
}

// Stops at the first gap: with first 1 and last 5, records 1, 2 and 4 give 3. The statistics
// record is not looked at, so nonemissing does not mean that checkoutput passes.
int firstmissing(const std::string& text, int first, int last) {
  records in{text};
  std::string line;
  for (long long k = first; k <= last; ++k)
    if (!in.next(line) || !isrecordof(line, k)) return int(k);
  return nonemissing;
}

}  // namespace sweep
