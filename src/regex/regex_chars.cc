// Characters of patterns and subjects: Shift_JIS reading, escapes, subjects.

#include "regex/regex_internal.h"

#include "text/sjis.h"

namespace dravix::regex {

// Says whether a byte opens a double-byte character; read_pattern_char then takes the byte after
// it, whatever its value.
bool is_lead_byte(std::uint8_t byte) { return is_sjis_lead(byte); }

PatternChar sjis_to_jis(std::uint8_t first, std::uint8_t second) {
  // Applied to every pair, valid or not: the pairs F0 9F to F0 FC fold onto
  // the ASCII codes '!' to '~' on purpose.
  unsigned high = (2u * first) & 0xFFu;
  // Each lead byte covers two JIS rows. Second bytes from 0x9F up belong to the later row, reached
  // by the carry out of the low byte: 82 A0 gives 0x0400 + 0x81 + 0x1FA1 = 0x2422. Lower ones wrap
  // to a small value that does not carry, and the extra 1 below 0x61 closes the gap at 0x7F.
  unsigned low = (second - 0x1Fu) & 0xFFu;
  if (low < 0x80) {
    low = (low + 0xDEu + (low < 0x61 ? 1u : 0u)) & 0xFFu;
  }
  unsigned code = (high * 256u + low + 0x1FA1u) & 0xFFFFu;
  return static_cast<PatternChar>(code & 0x7F7Fu);
}

std::uint8_t to_upper_ascii(std::uint8_t byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<std::uint8_t>(byte - 0x20) : byte;
}

CharRead read_pattern_char(std::string_view text, std::size_t& position) {
  if (position >= text.size()) {
    return {0x0000, true};
  }
  const auto byte = static_cast<std::uint8_t>(text[position]);
  ++position;
  if (!is_lead_byte(byte)) {
    return {byte, false};
  }
  // A lead byte with nothing after it keeps a non-zero code although at_end is set.
  // convert_subject drops it, while compile_sequence tests the code first and writes it as a
  // literal.
  if (position >= text.size()) {
    return {static_cast<PatternChar>(byte << 8), true};
  }
  const auto second = static_cast<std::uint8_t>(text[position]);
  ++position;
  return {sjis_to_jis(byte, second), false};
}

// Takes the low byte of the code and does not check that it is a digit: 'a' gives 0x11 - 7 = 10,
// but 'G' stays 0x17.
std::uint8_t hex_digit_value(PatternChar code) {
  const std::uint8_t upper = to_upper_ascii(static_cast<std::uint8_t>(code & 0xFF));
  auto value = static_cast<std::uint8_t>(upper - 0x30);
  if (value >= 0x11 && value <= 0x16) {
    value = static_cast<std::uint8_t>(value - 7);
  }
  return value;
}

std::uint8_t read_hex_byte(std::string_view text, std::size_t& position) {
  const PatternChar first = read_pattern_char(text, position).code;
  const PatternChar second = read_pattern_char(text, position).code;
  return static_cast<std::uint8_t>(((hex_digit_value(first) * 16) & 0xFF) | hex_digit_value(second));
}

// Expects the position just after the backslash. Double-byte characters return unchanged.
PatternChar read_escape(std::string_view text, std::size_t& position) {
  const PatternChar c = read_pattern_char(text, position).code;
  if (c == 0x0000 || c > 0x00FF) {
    return c;
  }
  // 'j' and 'J' differ, so both are tested before upper-casing: \j2422 and \J82A0 both give
  // 0x2422.
  if (c == 'j') {
    const std::uint8_t high = read_hex_byte(text, position);
    const std::uint8_t low = read_hex_byte(text, position);
    return static_cast<PatternChar>(high * 256 + low);
  }
  if (c == 'J') {
    const std::uint8_t high = read_hex_byte(text, position);
    const std::uint8_t low = read_hex_byte(text, position);
    return sjis_to_jis(high, low);
  }
  const std::uint8_t upper = to_upper_ascii(static_cast<std::uint8_t>(c));
  switch (upper) {
    case 'X':
      return read_hex_byte(text, position);
    case 'T':
      return 0x0009;
    case 'N':
      return 0x000A;
    case 'R':
      return 0x000D;
    default:
      return upper;
  }
}

// The limit counts bytes, so the cut may split a double-byte character and leave a lone lead byte
// at the end.
std::string_view cut_text(std::string_view text, std::size_t limit) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    text = text.substr(0, nul);
  }
  return text.substr(0, limit < text.size() ? limit : text.size());
}

}  // namespace dravix::regex

namespace dravix {

Subject convert_subject(std::string_view text) {
  Subject subject;
  convert_subject(text, subject);
  return subject;
}

void convert_subject(std::string_view text, Subject& subject) {
  text = regex::cut_text(text, regex::kMaxSubjectBytes);
  subject.chars.clear();
  // A character takes at least one byte, so this holds them all plus the closing 0x0000.
  subject.chars.reserve(text.size() + 1);
  std::size_t position = 0;
  for (;;) {
    const regex::CharRead read = regex::read_pattern_char(text, position);
    // The pairs F0 1F and F0 FE give 0x0000, which is the subject's end to the
    // matcher; they end the subject here, as a NUL would.
    if (read.at_end || read.code == 0x0000) {
      break;
    }
    subject.chars.push_back(read.code);
  }
  // Gathered before the closing 0x0000 is added, so that the terminator sets no bit in `present`.
  PatternChar highest = 0;
  std::uint64_t present = 0;
  for (const PatternChar c : subject.chars) {
    highest = c > highest ? c : highest;
    present |= regex::code_bit(c);
  }
  subject.highest = highest;
  subject.present = present;
  subject.chars.push_back(0x0000);
  subject.noted = true;
}

}  // namespace dravix
