// Folders a tool owns, worked through descriptors of its own: the sweep's results folder
// and the folder collect writes its tables into. Every step below the folder the user
// named is opened with O_NOFOLLOW, every file is written or removed relative to the
// descriptor of its folder, so that no link planted inside leads a write or a removal
// out of the folder, whatever its name says.
#pragma once

#include <filesystem>
#include <string>

namespace folders {

// A descriptor, closed when it goes.
class handle {
 public:
  explicit handle(int fd = -1) : fd_(fd) {}
  ~handle();
  handle(handle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  handle& operator=(handle&& other) noexcept;
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The folder the user named, links in its path followed (the user chose them); made
// with its parents when absent and make is set. On failure the handle is empty and why
// says what is wrong.
handle openroot(const std::filesystem::path& path, bool make, std::string& why);

// The folder rel below the folder held by base (shown in messages as basepath), every
// step a real folder: a symbolic link or anything else on the way is refused, with why
// naming it. Absent steps are made when make is set, else the handle is empty and why
// is "".
handle openbelow(int base, const std::filesystem::path& basepath, const std::filesystem::path& rel, bool make,
                 std::string& why);

// What stands at name in the folder, links not followed: "" when it is a real folder
// (or, with absentok, nothing), else a message naming path.
std::string realfolder(int dir, const std::string& name, const std::filesystem::path& path, bool absentok);

// Written to a temporary beside name, then renamed over it: a reader sees the old file
// or the whole new one, and a link at name is replaced, never written through. False,
// with no temporary left, when it cannot be written.
bool writeatomic(int dir, const std::string& name, const std::string& text);

// Removes the entry name of the folder: a file or a link is unlinked (a link's target
// is never touched), a folder is emptied the same way and removed. True when it is gone.
bool removeentry(int dir, const std::string& name);

// The file name in the folder, read whole, only when it is a regular file (a link at
// name is not followed); ok says whether it was.
std::string readfile(int dir, const std::string& name, bool& ok);

// The size of the regular file name in the folder; -1 when there is none (a link
// counts as none).
long long filesize(int dir, const std::string& name);

}  // namespace folders
