// Folders worked through descriptors: see folders.h.
#include "common/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace folders {

namespace fs = std::filesystem;

namespace {

// O_NOFOLLOW guards only the last component of a path, so these flags are used with single names,
// one openat per step.
constexpr int dirflags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why name in dir could not be opened as a folder, errno holding the failure.
std::string whatstands(int dir, const std::string& name, const fs::path& path) {
  // Saved first, because the fstatat below may overwrite errno and the last return still reports
  // the failure of the open.
  int err = errno;
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode))
      return path.string() + " is a symbolic link, not a real folder: nothing is written or removed through it";
    if (!S_ISDIR(st.st_mode)) return path.string() + " is not a folder";
  }
  return path.string() + ": " + std::strerror(err);
}

// A single write may take only part of the text, so the loop resumes at done; an empty text
// succeeds without a write.
bool writeall(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t got = write(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += std::size_t(got);
  }
  return true;
}

}  // namespace

handle::~handle() {
  if (fd_ >= 0) close(fd_);
}

handle& handle::operator=(handle&& other) noexcept {
  if (this != &other) {
    // The folder held so far is closed before the new one is taken over, and other is set to -1 so
    // that one handle alone closes the descriptor.
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

handle openroot(const fs::path& path, bool make, std::string& why) {
  why.clear();
  std::error_code ec;
  // The error code is not looked at: if the folder could not be made, the open below fails and
  // fills why.
  if (make) fs::create_directories(path, ec);
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) why = path.string() + ": " + std::strerror(errno);
  return handle(fd);
}

handle openbelow(int base, const fs::path& basepath, const fs::path& rel, bool make, std::string& why) {
  why.clear();
  // A duplicate, so that closing cur leaves the caller's base open; dup does not carry the
  // close-on-exec flag over, hence the fcntl.
  handle cur(dup(base));
  fcntl(cur.fd(), F_SETFD, FD_CLOEXEC);
  fs::path shown = basepath;
  for (const fs::path& step : rel) {
    std::string name = step.string();
    if (name.empty() || name == ".") continue;
    shown /= name;
    // ".." is a real folder, so O_NOFOLLOW would not stop it.
    if (name == "..") {
      why = shown.string() + ": a step up leaves the folder";
      return handle();
    }
    int fd = openat(cur.fd(), name.c_str(), dirflags);
    if (fd < 0 && errno == ENOENT) {
      if (!make) return handle();
      // EEXIST is accepted because another process may make the folder between the two calls; the
      // second openat still refuses a link or a file there.
      if (mkdirat(cur.fd(), name.c_str(), 0755) != 0 && errno != EEXIST) {
        why = "cannot make " + shown.string() + ": " + std::strerror(errno);
        return handle();
      }
      fd = openat(cur.fd(), name.c_str(), dirflags);
    }
    if (fd < 0) {
      why = whatstands(cur.fd(), name, shown);
      return handle();
    }
    cur = handle(fd);
  }
  return cur;
}

std::string realfolder(int dir, const std::string& name, const fs::path& path, bool absentok) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT && absentok) return "";
    return path.string() + ": " + std::strerror(errno);
  }
  if (S_ISDIR(st.st_mode)) return "";
  return whatstands(dir, name, path);
}

bool writeatomic(int dir, const std::string& name, const std::string& text) {
  // Made in the same folder so that the rename stays within one filesystem; for "a.txt" and
  // process 412 it is "a.txt.tmp412".
  std::string temp = name + ".tmp" + std::to_string(getpid());
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(dir, temp.c_str(), flags, 0644);
  // One left by a process of the same number that died, or planted: not ours to keep.
  if (fd < 0 && errno == EEXIST && removeentry(dir, temp)) fd = openat(dir, temp.c_str(), flags, 0644);
  if (fd < 0) return false;
  bool ok = writeall(fd, text);
  // close stands first so that it runs even after a failed write, and its own error counts as a
  // failure too.
  ok = close(fd) == 0 && ok;
  if (ok && renameat(dir, temp.c_str(), dir, name.c_str()) == 0) return true;
  unlinkat(dir, temp.c_str(), 0);
  return false;
}

bool removeentry(int dir, const std::string& name) {
  if (unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  // These are the errors unlinking a folder can give; if EPERM came from something else, the
  // O_DIRECTORY open below fails and the answer is false.
  if (errno != EISDIR && errno != EPERM) return false;
  int fd = openat(dir, name.c_str(), dirflags);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  // The names are gathered before anything is removed, since changing a folder while readdir walks
  // it may affect what it returns. After fdopendir succeeds, closedir closes fd as well.
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  bool ok = true;
  // The call stands left of && so that the remaining entries are still removed after one fails.
  for (const std::string& n : names) ok = removeentry(dirfd(d), n) && ok;
  closedir(d);
  return ok && (unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

std::string readfile(int dir, const std::string& name, bool& ok) {
  ok = false;
  // Non-blocking: a pipe planted at the name must not hold the reader.
  int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  std::string text;
  // The check is made on the open descriptor, so the file tested is the file read. An empty
  // regular file gives "" with ok true.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    ok = true;
    char buf[65536];
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        // The part read so far is still returned, so callers must test ok before using the text.
        ok = false;
        break;
      }
      text.append(buf, std::size_t(got));
    }
  }
  close(fd);
  return text;
}

long long filesize(int dir, const std::string& name) {
  struct stat st;
  // An empty file gives 0, so only a negative result means there is none.
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return -1;
  return (long long)st.st_size;
}

}  // namespace folders
