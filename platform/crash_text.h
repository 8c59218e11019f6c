// Text building for crash time: fixed buffers, no allocation, no locale,
// no stdio, so that it can run inside a signal handler. Used by the crash
// reporter and the crash signal layer only.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace gxp {

// Appends to a caller's buffer, always NUL-terminated; text that does not
// fit is dropped and remembered.
class CrashText {
 public:
  CrashText(char* buf, std::size_t cap) : buf_(buf), cap_(cap) {
    if (cap_ > 0) buf_[0] = '\0';
  }
  void Add(const char* s) {
    if (s == nullptr) return;
    for (; *s != '\0'; ++s) Put(*s);
  }
  // Decimal with at least MIN_DIGITS digits (zero-padded).
  void AddDec(unsigned long long v, int min_digits) {
    char tmp[24];
    int n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0 && n < 24);
    while (n < min_digits && n < 24) tmp[n++] = '0';
    while (n > 0) Put(tmp[--n]);
  }
  void AddHex(std::uintptr_t v) {
    Add("0x");
    char tmp[2 * sizeof v];
    int n = 0;
    do {
      tmp[n++] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v != 0);
    while (n > 0) Put(tmp[--n]);
  }
  std::size_t size() const { return len_; }
  bool truncated() const { return truncated_; }
  const char* c_str() const { return buf_; }
  void Clear() {
    len_ = 0;
    if (cap_ > 0) buf_[0] = '\0';
  }

 private:
  void Put(char c) {
    if (len_ + 1 >= cap_) {
      truncated_ = true;
      return;
    }
    buf_[len_++] = c;
    buf_[len_] = '\0';
  }
  char* buf_;
  std::size_t cap_;
  std::size_t len_ = 0;
  bool truncated_ = false;
};

// Writes everything to FD with write(2), retrying short writes and EINTR.
inline void CrashWriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// A CrashText over a caller's buffer that empties itself into FD when full.
class CrashFdWriter {
 public:
  CrashFdWriter(int fd, char* buf, std::size_t cap) : fd_(fd), text_(buf, cap), cap_(cap) {}
  ~CrashFdWriter() { Flush(); }
  void Add(const char* s) {
    if (s == nullptr) return;
    // Feed in pieces so that a long string never overflows the buffer.
    char piece[2] = {0, 0};
    for (; *s != '\0'; ++s) {
      if (text_.size() + 2 >= cap_) Flush();
      piece[0] = *s;
      text_.Add(piece);
    }
  }
  void AddDec(unsigned long long v, int min_digits) {
    if (text_.size() + 32 >= cap_) Flush();
    text_.AddDec(v, min_digits);
  }
  void AddHex(std::uintptr_t v) {
    if (text_.size() + 32 >= cap_) Flush();
    text_.AddHex(v);
  }
  void Flush() {
    CrashWriteAll(fd_, text_.c_str(), text_.size());
    text_.Clear();
  }

 private:
  int fd_;
  CrashText text_;
  std::size_t cap_;
};

struct CrashCivilTime {
  long long year;
  unsigned month, day, hour, minute, second;
};

// Calendar time of SECONDS since 1970-01-01 00:00:00 (already shifted to
// local time by the caller). localtime_r may take locks and read the zone
// file, so crash time does the arithmetic itself (days-to-civil algorithm
// of the proleptic Gregorian calendar).
inline CrashCivilTime CrashCivilFromEpoch(long long seconds) {
  long long days = seconds / 86400;
  long long rem = seconds % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  CrashCivilTime t{};
  t.year = yoe + era * 400 + (m <= 2 ? 1 : 0);
  t.month = static_cast<unsigned>(m);
  t.day = static_cast<unsigned>(d);
  t.hour = static_cast<unsigned>(rem / 3600);
  t.minute = static_cast<unsigned>(rem % 3600 / 60);
  t.second = static_cast<unsigned>(rem % 60);
  return t;
}

}  // namespace gxp
