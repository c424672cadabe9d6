#pragma once

#include "host/db/RecordSet.hpp"

#include <ostream>

namespace hostapp {

// Every record of an open record set: one tab-separated line each (fields in record-set order, null as
// empty), or one JSON array of objects named by field.
void PrintRecords(const host::TNxRecordSet& records, bool asJson, std::ostream& output);

} // namespace hostapp
