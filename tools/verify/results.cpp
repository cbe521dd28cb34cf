// The solver's output.txt records and the five dialogue answers.
#include <fstream>
#include <sstream>

#include "common/cli.h"
#include "verify/verify.h"

namespace verify {

bool readoutput(const std::string& path, std::map<int, record>& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string number;
    int k = 0;
    // the statistics record and blank lines have no leading instance number
    if (!(fields >> number) || !cli::toint(number, k)) continue;
    record r;
    std::string second;
    fields >> second;
    std::string third, fourth, rest;
    if (cli::toint(second, r.passes) && (fields >> third >> fourth) && cli::todouble(third, r.npv) &&
        cli::todouble(fourth, r.seconds)) {
      r.solved = true;
    } else {
      r.text = second;
      while (fields >> rest) r.text += " " + rest;
    }
    out[k] = r;
  }
  return true;
}

bool readanswers(const std::string& text, answers& a) {
  std::istringstream in(text);
  std::string f[5];
  for (std::string& s : f)
    if (!(in >> s)) return false;
  return cli::toint(f[0], a.first) && cli::toint(f[1], a.last) && cli::toint(f[2], a.pctneg) && cli::toint(f[3], a.dlextra) &&
         cli::todouble(f[4], a.rate);
}

}  // namespace verify
