// SHA-256 by FIPS 180-4, section 6.2: 64-byte blocks, big-endian words, the padding of a
// one bit, zeros and the length in bits.
#include "common/sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sha256 {

namespace {

const std::uint32_t k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must stay within 1 to 31, because at 0 or 32 one of the two shifts would be by the full width,
// which is undefined. The callers here use 2 to 25.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

// Sets only the starting state. buf stays uninitialised, since used (0 from the header) says how
// many of its bytes count.
digest::digest() : h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void digest::block(const unsigned char* p) {
  std::uint32_t w[64];
  for (int t = 0; t < 16; ++t)
    w[t] = std::uint32_t(p[4 * t]) << 24 | std::uint32_t(p[4 * t + 1]) << 16 | std::uint32_t(p[4 * t + 2]) << 8 |
           p[4 * t + 3];
  for (int t = 16; t < 64; ++t) {
    std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    // Unsigned addition wraps modulo 2^32, which is the arithmetic the standard asks for.
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int t = 0; t < 64; ++t) {
    std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[t] + w[t];
    std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Runs from the last variable to the first, so each takes its neighbour's value from before
    // this round. t1 and t2 are computed beforehand for the same reason.
    hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
}

void digest::add(const void* data, std::size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  bytes += size;
  while (size > 0) {
    // With 60 bytes held and 10 given, the first pass takes 4 and hashes the block, the second
    // stores the other 6.
    std::size_t take = std::min<std::size_t>(64 - used, size);
    std::memcpy(buf + used, p, take);
    used += take, p += take, size -= take;
    // A full buffer is hashed at once, so used is 0 to 63 between calls and hex has room for its
    // first padding byte.
    if (used == 64) {
      block(buf);
      used = 0;
    }
  }
}

std::string digest::hex() {
  // Read before padding, because add counts the padding bytes too.
  std::uint64_t bits = bytes * 8;
  unsigned char pad = 0x80;
  add(&pad, 1);
  // Zeros run until 8 bytes are left in a block. A 3-byte message needs 52; a 60-byte one needs 3
  // to complete its block and 56 more in the next.
  unsigned char zero = 0;
  while (used != 56) add(&zero, 1);
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) length[i] = (unsigned char)(bits >> (56 - 8 * i));
  // Brings used from 56 to 64, so add hashes the last block and h is final.
  add(length, 8);
  std::string out;
  char two[3];
  for (std::uint32_t word : h)
    for (int shift = 24; shift >= 0; shift -= 8) {
      std::snprintf(two, sizeof two, "%02x", unsigned(word >> shift) & 0xff);
      out += two;
    }
  return out;
}

std::string oftext(const std::string& text) {
  digest d;
  d.add(text.data(), text.size());
  return d.hex();
}

std::string offile(int dirfd, const std::string& name) {
  // Non-blocking: a pipe planted at the name must not hold the reader.
  int fd = openat(dirfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  // Checks the opened descriptor rather than the name, so the file tested is the one read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return "";
  }
  digest d;
  char chunk[65536];
  bool ok = true;
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // A failed read gives "" rather than the digest of the part read so far.
      ok = false;
      break;
    }
    d.add(chunk, std::size_t(got));
  }
  close(fd);
  return ok ? d.hex() : "";
}

// On an error, out keeps the entries of the lines before the bad one.
std::string readsums(const std::string& text, std::map<std::string, std::string>& out) {
  long long number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Empty lines count too, so the number in the message matches the text.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // More than 66 characters means 64 digits, two separators and a name of at least one.
    bool ok = line.size() > 66 && (line.compare(64, 2, "  ") == 0 || line.compare(64, 2, " *") == 0) &&
              line.find('/', 66) == std::string::npos;
    for (int i = 0; ok && i < 64; ++i) ok = std::isxdigit((unsigned char)line[i]);
    if (!ok) return "line " + std::to_string(number) + " is not '<SHA-256>  <file>'";
    std::string digest = line.substr(0, 64);
    for (char& c : digest) c = char(std::tolower((unsigned char)c));
    // A name listed twice keeps its last digest.
    out[line.substr(66)] = digest;
  }
  return "";
}

}  // namespace sha256
