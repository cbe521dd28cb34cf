// SHA-256 (FIPS 180-4) of a file's bytes, as `sha256sum` prints it: the digests that tie
// a results folder to the instance files its runs read.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace sha256 {

// The running digest of bytes given piece by piece.
class digest {
 public:
  digest();
  void add(const void* data, std::size_t size);
  std::string hex();  // 64 lowercase hex digits; the digest is spent afterwards

 private:
  void block(const unsigned char* p);
  std::uint32_t h[8];
  unsigned char buf[64];
  std::size_t used = 0;
  std::uint64_t bytes = 0;
};

std::string oftext(const std::string& text);
// The digest of the regular file at dirfd/name (a link is followed: the instance files
// are the researcher's, reached as the solver reaches them); "" when it cannot be read.
std::string offile(int dirfd, const std::string& name);

// The lines sha256sum writes, "<64 hex>  <name>" (or " *<name>", its binary mode), read
// into name -> digest in lower case: the one reader of a run's instances.sha256, for
// status and collect alike. Empty lines are passed over; "" or why the text is not such
// a file, naming the first line that is not (a name with a slash is not one of a run's).
std::string readsums(const std::string& text, std::map<std::string, std::string>& out);

}  // namespace sha256
