// The boundary between host names in UTF-8 and the program's Shift_JIS
// (code page 932): a name converted and back is stable, no character
// becomes an ASCII byte (so no single 0x5C, the path separator, appears
// that the name did not hold), and a name with no code page 932 form comes
// back as its own bytes.
// Input: any bytes, taken as a host name in UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/sjis.h"
#include "platform/posix/cp932.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// The ASCII characters of a text, each a character of its own: in UTF-8
// every byte below 0x80; in Shift_JIS those outside a double-byte pair.
std::string ascii_of_utf8(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  return out;
}

std::string ascii_of_sjis(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += dravix::sjis_width_lead_takes_next(text, i))
    if (static_cast<unsigned char>(text[i]) < 0x80) out += text[i];
  return out;
}

// Whether the program's text holds a piece that to_utf8 takes for a kept
// name: between bytes 0x20 to 0x3F, 0x5C and control bytes (which never
// belong to a UTF-8 character), well-formed UTF-8 that has no code page 932
// form.
bool looks_kept(std::string_view sjis) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= sjis.size(); ++i) {
    const auto b = i < sjis.size() ? static_cast<unsigned char>(sjis[i]) : 0;
    if (i < sjis.size() && b > 0x3F && b != 0x5C) continue;
    const std::string_view piece = sjis.substr(start, i - start);
    if (dravix::cp932::valid_utf8(piece) && !dravix::cp932::from_utf8(piece)) return true;
    start = i + 1;
  }
  return false;
}

bool has_control(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  // Whatever the program holds converts to something, without a fault.
  static_cast<void>(dravix::cp932::to_utf8(name));
  if (!dravix::cp932::valid_utf8(name)) {
    check(!dravix::cp932::from_utf8(name));
    return 0;
  }
  const auto sjis = dravix::cp932::from_utf8(name);
  if (!sjis) {
    // Kept in its host bytes, and shown as them.
    if (!has_control(name)) check(dravix::cp932::to_utf8(name) == name);
    return 0;
  }
  // The same ASCII characters in the same order: no other character became
  // one, and none was lost.
  check(ascii_of_sjis(*sjis) == ascii_of_utf8(name));
  const std::string back = dravix::cp932::to_utf8(*sjis);
  check(dravix::cp932::valid_utf8(back));
  // Shift_JIS bytes that are themselves UTF-8 of a name with no code page
  // 932 form (ﾃｽ is C3 BD, the bytes of ý) are shown as that name: the
  // program's text cannot tell them apart, and the script takes its names
  // from the disk.
  if (looks_kept(*sjis)) return 0;
  const auto again = dravix::cp932::from_utf8(back);
  check(again.has_value() && *again == *sjis);
  return 0;
}
