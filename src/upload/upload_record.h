#pragma once

// The upload record: its table (record_table.h), its file (record_file.h)
// and the plan a run follows with it (record_plan.h).

#include "upload/record_file.h"
#include "upload/record_plan.h"
#include "upload/record_table.h"
