#pragma once

// The few iconv calls the suite makes to decode its Shift_JIS messages,
// for the Windows build, whose C library has no iconv: Shift_JIS (code page
// 932) to UTF-8, whole buffers at a time, through the system's converters.

#include "platform/windows/win32.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

using iconv_t = void*;

namespace dravix_iconv {
inline char kShiftJisToUtf8 = 0;

inline bool named(const char* name, const char* const* names) {
  for (; *names; ++names)
    if (_stricmp(name, *names) == 0) return true;
  return false;
}
}  // namespace dravix_iconv

inline iconv_t iconv_open(const char* to, const char* from) {
  static const char* const kUtf8[] = {"UTF-8", "UTF8", nullptr};
  static const char* const kSjis[] = {"CP932", "SHIFT_JIS", "SJIS", "SHIFT-JIS", nullptr};
  if (dravix_iconv::named(to, kUtf8) && dravix_iconv::named(from, kSjis)) return &dravix_iconv::kShiftJisToUtf8;
  errno = EINVAL;
  return reinterpret_cast<iconv_t>(-1);
}

inline int iconv_close(iconv_t) { return 0; }

inline std::size_t iconv(iconv_t, char** in, std::size_t* in_left, char** out, std::size_t* out_left) {
  if (!in || !*in || *in_left == 0) return 0;
  if (*in_left > INT_MAX / 4) {
    errno = E2BIG;
    return static_cast<std::size_t>(-1);
  }
  const int size = static_cast<int>(*in_left);
  const int wide_size = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, *in, size, nullptr, 0);
  if (wide_size <= 0) {
    errno = EILSEQ;
    return static_cast<std::size_t>(-1);
  }
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, *in, size, wide.data(), wide_size);
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  if (n <= 0 || static_cast<std::size_t>(n) > *out_left) {
    errno = E2BIG;
    return static_cast<std::size_t>(-1);
  }
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, *out, n, nullptr, nullptr);
  *in += *in_left;
  *in_left = 0;
  *out += n;
  *out_left -= static_cast<std::size_t>(n);
  return 0;
}
