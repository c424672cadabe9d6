#pragma once

#include "host/core/Variant.hpp"
#include "host/db/Database.hpp"
#include "host/db/SchemaCatalogue.hpp"

#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace host {

class TNxFilterList;

// A field a record set reads, and where the rows of its opening statement hold the field's value and its
// looked-up display text.
struct TQueriedField {
    const db::TColumnDef* Column;
    bool WithLookup;
    std::size_t Cell = 0;
    std::size_t DisplayCell = 0;
};

// The opening statement of a record set and the values bound to it.
struct TOpeningStatement {
    // Valid until the calling thread writes its next opening statement.
    std::string_view Text;
    // Inline for the few values of a look-up, which spares it an allocation.
    boost::container::small_vector<db::TDbValue, 4> Parameters;
};

// A value as its column stores it (a Boolean as 0 or 1).
db::TDbValue ToColumnValue(const TVariant& value, db::TColumnType type);

// Writes the statement that reads `fields` of `table`'s records matching `filters`, and numbers the fields'
// cells. Record sets of one shape (table, fields, kinds of filters) share one text, written once per thread:
// a look-up then costs the binding of its values, not the writing of its statement.
TOpeningStatement OpeningStatement(const db::TTableDef& table, std::span<TQueriedField> fields,
                                   const TNxFilterList& filters);

} // namespace host
