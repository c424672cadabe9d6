#pragma once

#include "host/core/Api.hpp"

#include <optional>
#include <string>
#include <vector>

namespace host::db {

enum class TColumnType { Integer, Text, Boolean };

// A column whose stored id stands for a record of another table; record sets can show that record's display
// column in its place.
struct HOST_API TLookup {
    std::string Table;
    std::string DisplayColumn;
};

struct HOST_API TColumnDef {
    std::string Name;
    TColumnType Type;
    std::optional<TLookup> Lookup;
};

// A host table as record sets see it. Every table has the 64-bit key "id", numbered by the database.
struct HOST_API TTableDef {
    std::string Name;
    std::vector<TColumnDef> Columns;

    // The column, or nullptr.
    const TColumnDef* FindColumn(const std::string& name) const;
    // The column; raises host::Exception naming the table when it has none of that name.
    const TColumnDef& Column(const std::string& name) const;
};

// Every table and column record sets may name. Statements take their table and column names only from here,
// never from data.
class HOST_API TSchemaCatalogue {
public:
    static const TSchemaCatalogue& Host();

    const std::vector<TTableDef>& Tables() const noexcept { return FTables; }
    const TTableDef* FindTable(const std::string& name) const;
    // The table; raises host::Exception when the catalogue does not know it.
    const TTableDef& Table(const std::string& name) const;

private:
    explicit TSchemaCatalogue(std::vector<TTableDef> tables) : FTables(std::move(tables)) {}
    std::vector<TTableDef> FTables;
};

// A name as a quoted SQL identifier. Only for names taken from the catalogue.
HOST_API std::string QuoteIdentifier(const std::string& name);

} // namespace host::db
