#include "upload/walker.h"

namespace dravix {

RunEnd walk_directory(RunContext&, TextStream&, std::string_view, std::string_view, bool& entered) {
  entered = true;
  return kGoOn;
}

}  // namespace dravix
