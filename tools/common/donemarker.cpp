// The done marker: see donemarker.h.
//
// The size and both times are read by one fstatat, cheap enough for status on a folder of
// thousands of runs. A write in place moves the modification time, and nothing outside the
// kernel can set the change time back, so equal size and times mean the file is untouched.
// Where a time differs (the folder copied, a touch), the digest decides, so that a copy of
// a finished folder is still finished and a rewrite of the same size is named.
#include "common/donemarker.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "common/folders.h"
#include "common/sha256.h"
#include "sweep/layout.h"

namespace donemarker {

namespace {

// The files a marker records, each by the prefix of its keys (output_bytes, ...).
struct tracked {
  const char* prefix;
  const char* file;
  bool required;  // the solver always writes it; the CSV files only with their flags
};
constexpr tracked files[] = {{"output", layout::outputfile, true},
                             {"info", layout::infofile, true},
                             {"schedules", "schedules.csv", false},
                             {"instances", "instances.csv", false},
                             {"times", "times.csv", false}};

long long nanos(const timespec& t) { return (long long)t.tv_sec * 1000000000LL + t.tv_nsec; }

// "key = value" lines; the marker is the sweep's own flat file.
std::map<std::string, std::string> keys(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::size_t eq = line.find(" = ");
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    out[line.substr(0, eq)] = line.substr(eq + 3);
  }
  return out;
}

}  // namespace

std::string text(int dir, long long records) {
  std::string t = "# Complete: the solver exited 0 and output.txt holds every record and the statistics.\n"
                  "records = " + std::to_string(records) + "\n";
  for (const tracked& f : files) {
    struct stat st;
    if (fstatat(dir, f.file, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string p = f.prefix;
    t += p + "_bytes = " + std::to_string((long long)st.st_size) + "\n";
    t += p + "_mtime_ns = " + std::to_string(nanos(st.st_mtim)) + "\n";
    t += p + "_ctime_ns = " + std::to_string(nanos(st.st_ctim)) + "\n";
    t += p + "_sha256 = " + sha256::offile(dir, f.file) + "\n";
  }
  return t;
}

std::string whyincomplete(int dir) {
  bool ok = false;
  std::string marker = folders::readfile(dir, layout::donefile, ok);
  if (!ok) {
    struct stat st;
    if (fstatat(dir, layout::donefile, &st, AT_SYMLINK_NOFOLLOW) == 0) return "its done marker is not a regular file";
    return "no done marker";
  }
  std::map<std::string, std::string> k = keys(marker);
  for (const tracked& f : files) {
    std::string p = f.prefix;
    auto bytes = k.find(p + "_bytes");
    // A CSV file counts where the marker recorded it (markers made before the solver
    // wrote them have no such keys).
    if (bytes == k.end()) {
      if (f.required) return std::string("its done marker records no size of ") + f.file;
      continue;
    }
    struct stat st;
    if (fstatat(dir, f.file, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::string(f.file) + " is gone since the run was done";
    if (!S_ISREG(st.st_mode)) return std::string(f.file) + " is no longer a regular file";
    if (std::to_string((long long)st.st_size) != bytes->second)
      return std::string(f.file) + " is " + std::to_string((long long)st.st_size) + " bytes, not the " + bytes->second +
             " it had when the run was done";
    auto mtime = k.find(p + "_mtime_ns"), ctime = k.find(p + "_ctime_ns"), digest = k.find(p + "_sha256");
    if (mtime != k.end() && ctime != k.end() && mtime->second == std::to_string(nanos(st.st_mtim)) &&
        ctime->second == std::to_string(nanos(st.st_ctim)))
      continue;
    if (digest != k.end() && sha256::offile(dir, f.file) != digest->second)
      return std::string(f.file) + " changed since the run was done (its SHA-256 is not the one recorded)";
  }
  return "";
}

}  // namespace donemarker
