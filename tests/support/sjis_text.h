#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace dravix::testing {

// Decodes Shift_JIS (code page 932, the form DOS uses) to UTF-8, so tests can
// compare the program's Japanese bytes with readable text. A marker in angle
// brackets stands for bytes that do not decode.
inline std::string sjis_to_utf8(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "SHIFT_JIS");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no Shift_JIS converter>";
  std::string in(bytes);
  std::string out(in.size() * 4 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t src_left = in.size();
  std::size_t dst_left = out.size();
  const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || src_left != 0) return "<not Shift_JIS>";
  out.resize(out.size() - dst_left);
  return out;
}

}  // namespace dravix::testing
