// The runner's progress display: runs and instances done, failures, the time left.
#pragma once

#include <string>

namespace sweep {

class progress {
 public:
  // Counts over the whole plan: runsdone and instancesdone were complete before this run;
  // atonce runs are under way at a time, and the time left is estimated only once as many
  // have finished (before that, the rate of the first short runs says little).
  progress(std::string noun, long long runs, long long runsdone, long long instances, long long instancesdone,
           long long atonce);
  void finished(const std::string& dir, long long instances, bool ok);  // a run of this sweep ended
  void setdone(long long runsdone, long long instancesdone);           // counts read from the folder
  void message(const std::string& line);                               // printed above the bar
  void tick();                                                         // redraws the bar now and then
  void close();

 private:
  std::string counts() const;
  void draw();

  std::string noun;
  long long runs, runsdone, instances, instancesdone;
  long long failed = 0, instancesfailed = 0;
  long long instancesnow = 0;  // finished by this sweep: the rate of the estimate
  long long runsnow = 0, atonce;
  bool tty, drawn = false;
  double began, lastdraw = 0;
};

}  // namespace sweep
