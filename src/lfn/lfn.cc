#include "lfn/lfn.h"

namespace dravix {

void check_long_name_service(RunContext&) {}

ListingRef lfn_open_listing(RunContext&, std::string_view) { return 0; }

int lfn_next_entry(RunContext&, ListingRef) { return 1; }

void lfn_close_listing(RunContext&, ListingRef) {}

}  // namespace dravix
