#include "upload/path_spelling.h"

#include "upload/script_form.h"

namespace dravix {

std::string PathSpelling::remote(std::string_view remote, std::string_view local) const {
  if (!host_) return std::string(remote);
  return host_remote_path(platform_, remote, local);
}

std::optional<std::string> PathSpelling::local(std::string_view dos_path) const {
  if (!host_) return platform_.openable_path(dos_path);
  // A path the host cannot spell still goes out in the host's text.
  auto spelled = platform_.host_spelling(dos_path);
  if (!spelled) spelled = platform_.host_text(slashed(dos_path));
  return spelled;
}

}  // namespace dravix
