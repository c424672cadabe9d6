/*
 * Holds the one catalogue of host tables and columns that record sets may name, and looks them up
 * by exact, case-sensitive name. The catalogue is built on first use in a function-local static
 * and is never changed afterwards. FindTable and FindColumn return nullptr for an unknown name,
 * while Table and Column raise host::Exception naming what is missing.
 */
#include "host/db/SchemaCatalogue.hpp"

#include "host/core/Exception.hpp"

namespace host::db {

// A linear scan in declaration order; with few columns per table this costs less than a map, and
// if two columns shared a name the first would win.
const TColumnDef* TTableDef::FindColumn(const std::string& name) const {
    for (const auto& column : Columns) {
        if (column.Name == name) {
            return &column;
        }
    }
    return nullptr;
}

const TColumnDef& TTableDef::Column(const std::string& name) const {
    if (const auto* column = FindColumn(name)) {
        return *column;
    }
    throw Exception("The table \"" + Name + "\" has no column \"" + name + "\"");
}

// Both statics are initialised once, on the first call from any thread. Because the tables vector
// is private and never changed after construction, the addresses of its tables and columns stay
// fixed for the rest of the program, so callers may keep them as keys.
const TSchemaCatalogue& TSchemaCatalogue::Host() {
    // Bills name their customer and the customer's account by address id; both show the company name.
    static const TLookup AddressName{"adrpro_addresses_det", "companyname"};
    static const TSchemaCatalogue catalogue({
        {"bill_list",
         {
             {"id", TColumnType::Integer, std::nullopt},
             {"billnumber", TColumnType::Integer, std::nullopt},
             {"customeraccountid", TColumnType::Integer, AddressName},
             {"customerid", TColumnType::Integer, AddressName},
         }},
        {"adrpro_addresses_det",
         {
             {"id", TColumnType::Integer, std::nullopt},
             {"bagnumber", TColumnType::Integer, std::nullopt},
             {"pravelgln", TColumnType::Text, std::nullopt},
             {"companyname", TColumnType::Text, std::nullopt},
             {"adress", TColumnType::Text, std::nullopt},
             {"zip", TColumnType::Text, std::nullopt},
             {"city", TColumnType::Text, std::nullopt},
             {"sendbillcopy", TColumnType::Boolean, std::nullopt},
         }},
    });
    return catalogue;
}

const TTableDef* TSchemaCatalogue::FindTable(const std::string& name) const {
    for (const auto& table : FTables) {
        if (table.Name == name) {
            return &table;
        }
    }
    return nullptr;
}

const TTableDef& TSchemaCatalogue::Table(const std::string& name) const {
    if (const auto* table = FindTable(name)) {
        return *table;
    }
    throw Exception("The host database has no table \"" + name + "\"");
}

// Wraps the name in double quotes as it stands, with nothing inside it escaped.
std::string QuoteIdentifier(const std::string& name) {
    return "\"" + name + "\"";
}

} // namespace host::db
