// The runner's progress: a bar redrawn in place on a terminal, one plain line per finished
// run otherwise (a log file, a batch system's output).
#include "sweep/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "sweep/sweep.h"

namespace sweep {

// Keeps running totals of runs and instances and reports them on stderr. Each update changes the
// totals first, then redraws the bar on a terminal or prints a line elsewhere, both worded by
// counts(). Totals for the whole plan are kept apart from those gained since construction, which
// alone set the rate behind the time left.
progress::progress(std::string noun, long long runs, long long runsdone, long long instances, long long instancesdone,
                   long long atonce)
    : noun(std::move(noun)), runs(runs), runsdone(runsdone), instances(instances), instancesdone(instancesdone),
      atonce(std::max(1LL, atonce)), tty(isatty(STDERR_FILENO)), began(monotonic()) {}

std::string progress::counts() const {
  std::string line = std::to_string(runsdone) + "/" + std::to_string(runs) + " " + noun + ", " + std::to_string(instancesdone) +
                     "/" + std::to_string(instances) + " instances";
  if (failed) line += ", " + std::to_string(failed) + " failed";
  double elapsed = monotonic() - began;
  line += ", " + clock(elapsed);
  // Failed instances are no longer waiting, so they leave the remainder. With 60 seconds elapsed,
  // 30 instances finished and 90 left, the estimate is 60 * 90 / 30 = 180 seconds, shown as 3:00.
  long long left = instances - instancesdone - instancesfailed;
  if (runsnow >= atonce && instancesnow > 0 && left > 0)
    line += ", about " + clock(elapsed * double(left) / double(instancesnow)) + " left";
  return line;
}

void progress::draw() {
  if (!tty) return;
  winsize ws{};
  int width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
  std::string tail = "  " + counts();
  const int barwidth = 20;
  long long total = std::max(1LL, instances);
  int filled = int(barwidth * (instancesdone + instancesfailed) / total);
  std::string line = std::string("[") + std::string(filled, '#') + std::string(barwidth - filled, '-') + "]" + tail;
  // A line that wrapped would leave its upper part behind, since the carriage return only reaches
  // the start of the current row.
  if (int(line.size()) > width - 1) line.resize(std::max(0, width - 1));
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  drawn = true;
  lastdraw = monotonic();
}

void progress::finished(const std::string& dir, long long count, bool ok) {
  if (ok) {
    ++runsdone;
    instancesdone += count;
  } else {
    ++failed;
    instancesfailed += count;
  }
  instancesnow += count;
  ++runsnow;
  if (tty) draw();
  else std::fprintf(stderr, "maxnpv-sweep: %s %s; %s\n", ok ? "done" : "failed", dir.c_str(), counts().c_str());
}

void progress::setdone(long long runscomplete, long long instancescomplete) {
  // Only the difference from the known totals feeds the rate, so runs already counted by
  // finished() are not counted twice.
  long long gained = instancescomplete - instancesdone;
  if (runscomplete == runsdone && gained == 0) return;
  runsnow += runscomplete - runsdone;
  runsdone = runscomplete;
  instancesdone = instancescomplete;
  instancesnow += gained;
  if (tty) draw();
  else std::fprintf(stderr, "maxnpv-sweep: %s\n", counts().c_str());
}

void progress::message(const std::string& line) {
  if (tty && drawn) std::fprintf(stderr, "\r\033[K");
  std::fprintf(stderr, "%s\n", line.c_str());
  if (tty && drawn) draw();
}

void progress::tick() {
  if (tty && monotonic() - lastdraw >= 1.0) draw();
}

void progress::close() {
  if (tty && drawn) {
    draw();
    std::fprintf(stderr, "\n");
  }
  // Later messages then leave the finished bar alone, and a second close() prints nothing.
  drawn = false;
}

}  // namespace sweep
