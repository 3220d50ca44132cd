#include "config/config.h"

namespace dravix {

int locate_config(RunContext&, std::string_view) { return 0; }

void read_config(RunContext&) {}

}  // namespace dravix
