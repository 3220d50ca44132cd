#include "run/options.h"

#include <string>

#include "text/sjis.h"
#include "run/help_text.h"

namespace dravix {

namespace {

// How much of a refused argument its message quotes.
constexpr std::size_t kQuotedBytes = 32;

// The first bytes of an argument for a message: never half a double-byte
// character, and no control bytes that would reach the terminal.
std::string quote_start(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A lead byte before a control byte stands alone, so the control byte is shown as '?'.
    const std::size_t width = sjis_width_valid_pair(text, i);
    if (out.size() + width > kQuotedBytes) break;
    if (width == 2) {
      out.append(text.substr(i, 2));
    } else {
      out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
    i += width;
  }
  if (i < text.size()) out += "...";
  return out;
}

// The three names hold 80 bytes. A longer argument is refused rather than
// cut: a cut path would walk, read or write something the user never named.
RunEnd store_value(RunContext& ctx, char pending, std::string_view value) {
  Settings& s = ctx.settings;
  auto& field = pending == 'C'   ? s.config_file
               : pending == 'O' ? s.output_file
               : pending == 'U' ? s.confirm_script
                                : s.search_dir;
  if (field.assign(value)) return kGoOn;
  const std::string who =
      pending == '\0' ? std::string("directory argument") : std::string("-") + pending + ": argument";
  ctx.error(message_line(who + " longer than " + std::to_string(field.capacity) + " bytes: " + quote_start(value)));
  ctx.platform.standard_error().flush();
  return kExitIllegal;
}

RunEnd print_version(RunContext& ctx) {
  TextStream& out = ctx.platform.standard_output();
  out.write(version_text());
  out.flush();
  return kExitHelp;
}

RunEnd illegal_option(RunContext& ctx, char letter) {
  ctx.error(dos_line(std::string("Illegal option: -") + letter));
  ctx.platform.standard_error().flush();
  return print_usage(ctx, kExitIllegal, false);
}

}  // namespace

RunEnd parse_options(RunContext& ctx, const Arguments& args) {
  Settings& s = ctx.settings;
  char pending = '\0';  // 'C', 'O', 'U', 'd' or none
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (pending != '\0' || arg.empty() || arg[0] != '-') {
      if (const RunEnd end = store_value(ctx, pending, arg)) return end;
      pending = '\0';
      continue;
    }
    for (const char letter : arg.substr(1)) {
      switch (letter) {
        case '?': return print_usage(ctx, kExitHelp, true);
        case 'C':
        case 'O':
        case 'U':
        case 'd': pending = letter; break;
        case 'F': s.dialect = kDialectUnix; break;
        case 'f': s.dialect = kDialectFtpExe; break;
        case 'I': s.index_htm_to_index_html = 1; break;
        case 'R': s.recursive = 1; break;
        case 'T': s.timefile_update = 1; break;
        case 't': s.timefile_use = 1; break;
        case 'V':
        case 'v': return print_version(ctx);
        case 'c': s.use_cd_cdup = 1; break;
        case 'h': s.htm_to_html = 1; break;
        case 'j': s.japanese_help = 1; break;
        case 'l': s.all_upper_to_lower = 1; break;
        default: return illegal_option(ctx, letter);
      }
    }
  }
  // A confirmation without its script would be taken for a run that makes one.
  if (pending == 'U') {
    ctx.error(message_line("-U: the script whose upload succeeded is missing."));
    ctx.platform.standard_error().flush();
    return kExitIllegal;
  }
  return kGoOn;
}

RunEnd print_usage(RunContext& ctx, int status, bool detailed) {
  TextStream& out = ctx.platform.standard_output();
  out.write(usage_banner());
  out.write(usage_line());
  if (!detailed) {
    out.write(usage_hint());
  } else {
    out.write(ctx.settings.japanese_help != 0 ? help_japanese() : help_english());
  }
  // The driver returns at once; nothing else would flush before the end.
  out.flush();
  return status;
}

}  // namespace dravix
