#include "run/options.h"

namespace dravix {

RunEnd parse_options(RunContext&, const Arguments&) { return kGoOn; }

RunEnd print_usage(RunContext&, int status, bool) { return status; }

}  // namespace dravix
