#include "box/_PartnerAddressTable.hpp"

#include "host/core/Exception.hpp"

#include <algorithm>
#include <array>

namespace medidata {

namespace {

namespace db = host::db;

// Values per statement: far below the bound parameters both back ends take (SQLite 32766, PostgreSQL 65535),
// large enough that a directory of tens of thousands of participants needs only a few dozen statements.
constexpr std::size_t ValuesPerStatement = 3000;

constexpr const char* SelectColumns =
    "SELECT id, bagnumber, pravelgln, companyname, adress, zip, city FROM adrpro_addresses_det WHERE ";

struct TColumn {
    TPartnerField Field;
    const char* Name;
};
constexpr std::array<TColumn, 6> Columns{{{TPartnerField::BagNumber, "bagnumber"},
                                          {TPartnerField::Gln, "pravelgln"},
                                          {TPartnerField::Name, "companyname"},
                                          {TPartnerField::Street, "adress"},
                                          {TPartnerField::Zip, "zip"},
                                          {TPartnerField::City, "city"}}};

TPartnerAddress AddressOf(const db::TDbRow& row) {
    TPartnerAddress address;
    address.Id = db::AsInt64(row.at(0));
    if (!db::IsNull(row.at(1))) {
        address.BagNumber = db::AsInt64(row.at(1));
    }
    address.Gln = db::AsText(row.at(2));
    address.Name = db::AsText(row.at(3));
    address.Street = db::AsText(row.at(4));
    address.Zip = db::AsText(row.at(5));
    address.City = db::AsText(row.at(6));
    return address;
}

db::TDbValue ValueOf(TPartnerAddress& address, TPartnerField field) {
    if (field != TPartnerField::BagNumber) {
        return address.Text(field);
    }
    return address.BagNumber ? db::TDbValue(*address.BagNumber) : db::TDbValue();
}

// "(?, ?, ?)" with `count` markers.
std::string Markers(std::size_t count) {
    std::string markers = "(";
    for (std::size_t i = 0; i < count; ++i) {
        markers += i == 0 ? "?" : ", ?";
    }
    return markers + ")";
}

// Runs `statement(first, last)` for consecutive slices of [0, count) of at most `perSlice` entries.
template <typename TStatement> void InSlices(std::size_t count, std::size_t perSlice, TStatement statement) {
    for (std::size_t first = 0; first < count; first += perSlice) {
        statement(first, std::min(count, first + perSlice));
    }
}

} // namespace

std::string& TPartnerAddress::Text(TPartnerField field) {
    switch (field) {
    case TPartnerField::Gln:
        return Gln;
    case TPartnerField::Name:
        return Name;
    case TPartnerField::Street:
        return Street;
    case TPartnerField::Zip:
        return Zip;
    case TPartnerField::City:
        return City;
    case TPartnerField::BagNumber:
        break;
    }
    throw host::Exception("The BAG number of an address is no text");
}

template <typename TValue>
void TPartnerAddressTable::ReadWhereIn(const char* column, const std::vector<TValue>& values) {
    InSlices(values.size(), ValuesPerStatement, [&](std::size_t first, std::size_t last) {
        const std::vector<db::TDbValue> parameters(values.begin() + static_cast<std::ptrdiff_t>(first),
                                                   values.begin() + static_cast<std::ptrdiff_t>(last));
        const std::string sql = SelectColumns + std::string(column) + " IN " + Markers(last - first);
        for (const db::TDbRow& row : FDatabase.Query(sql, parameters)) {
            TPartnerAddress address = AddressOf(row);
            // An address read before may have been changed since: the table keeps that version.
            FStored.try_emplace(address.Id, std::move(address));
        }
    });
}

std::vector<TPartnerAddress*>
TPartnerAddressTable::ReadByBagNumbers(const std::vector<std::int64_t>& numbers) {
    ReadWhereIn("bagnumber", numbers);
    std::vector<TPartnerAddress*> found;
    for (auto& [id, address] : FStored) {
        if (address.BagNumber && std::binary_search(numbers.begin(), numbers.end(), *address.BagNumber)) {
            found.push_back(&address);
        }
    }
    return found;
}

void TPartnerAddressTable::ReadByNames(const std::vector<std::string>& names) {
    ReadWhereIn("companyname", names);
    FByName.clear();
    for (auto& [id, address] : FStored) {
        FByName[address.Name].push_back(&address);
    }
}

const std::vector<TPartnerAddress*>& TPartnerAddressTable::WithName(const std::string& name) const {
    static const std::vector<TPartnerAddress*> None;
    const auto found = FByName.find(name);
    return found == FByName.end() ? None : found->second;
}

TPartnerAddress& TPartnerAddressTable::Add(TPartnerAddress address) {
    TPartnerAddress& added = FNew.emplace_back(std::move(address));
    FByName[added.Name].push_back(&added);
    return added;
}

std::vector<std::int64_t> TPartnerAddressTable::Write() {
    UpdateChanged();
    return InsertNew();
}

void TPartnerAddressTable::UpdateChanged() {
    // Addresses that changed in the same fields share their statements.
    std::map<std::uint8_t, std::vector<TPartnerAddress*>> byChangedFields;
    for (auto& [id, address] : FStored) {
        if (address.Changed != 0) {
            byChangedFields[address.Changed].push_back(&address);
        }
    }
    for (const auto& [changed, addresses] : byChangedFields) {
        UpdateFields(addresses);
    }
}

// One statement per slice: UPDATE ... FROM a list of values, whose columns both back ends name column1,
// column2, ...; the integers are cast because PostgreSQL takes an untyped value there for text.
void TPartnerAddressTable::UpdateFields(const std::vector<TPartnerAddress*>& AAddresses) {
    std::vector<TPartnerField> fields;
    std::string assignments;
    std::string row = "(CAST(? AS BIGINT)";
    for (const TColumn& column : Columns) {
        if (AAddresses.front()->IsChanged(column.Field)) {
            fields.push_back(column.Field);
            assignments += std::string(assignments.empty() ? "" : ", ") + column.Name + " = v.column" +
                           std::to_string(fields.size() + 1);
            row += column.Field == TPartnerField::BagNumber ? ", CAST(? AS BIGINT)" : ", ?";
        }
    }
    row += ")";
    InSlices(AAddresses.size(), ValuesPerStatement / (fields.size() + 1),
             [&](std::size_t first, std::size_t last) {
                 std::string values;
                 std::vector<db::TDbValue> parameters;
                 for (std::size_t i = first; i < last; ++i) {
                     values += (i == first ? "" : ", ") + row;
                     parameters.emplace_back(AAddresses[i]->Id);
                     for (const TPartnerField field : fields) {
                         parameters.push_back(ValueOf(*AAddresses[i], field));
                     }
                     AAddresses[i]->Changed = 0;
                 }
                 FDatabase.Execute("UPDATE adrpro_addresses_det SET " + assignments + " FROM (VALUES " +
                                       values + ") AS v WHERE adrpro_addresses_det.id = v.column1",
                                   parameters);
             });
}

std::vector<std::int64_t> TPartnerAddressTable::InsertNew() {
    std::vector<std::int64_t> ids;
    ids.reserve(FNew.size());
    InSlices(FNew.size(), ValuesPerStatement / Columns.size(), [&](std::size_t first, std::size_t last) {
        std::string sql =
            "INSERT INTO adrpro_addresses_det (bagnumber, pravelgln, companyname, adress, zip, city) VALUES ";
        std::vector<db::TDbValue> parameters;
        parameters.reserve((last - first) * Columns.size());
        for (std::size_t i = first; i < last; ++i) {
            sql += (i == first ? "" : ", ") + Markers(Columns.size());
            for (const TColumn& column : Columns) {
                parameters.push_back(ValueOf(FNew[i], column.Field));
            }
        }
        std::vector<std::int64_t> inserted;
        for (const db::TDbRow& row : FDatabase.Query(sql + " RETURNING id", parameters)) {
            inserted.push_back(db::AsInt64(row.at(0)));
        }
        if (inserted.size() != last - first) {
            throw host::Exception("The address table returned " + std::to_string(inserted.size()) +
                                  " ids for " + std::to_string(last - first) + " new addresses");
        }
        // Both back ends number the rows of one statement in the order of its values; the order in which
        // RETURNING lists them is not promised.
        std::sort(inserted.begin(), inserted.end());
        for (std::size_t i = first; i < last; ++i) {
            FNew[i].Id = inserted[i - first];
        }
        ids.insert(ids.end(), inserted.begin(), inserted.end());
    });
    return ids;
}

} // namespace medidata
