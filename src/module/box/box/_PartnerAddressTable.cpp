#include "box/_PartnerAddressTable.hpp"

#include "host/core/Exception.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <boost/json/serialize.hpp>
#include <functional>
#include <map>
#include <numeric>
#include <string>

namespace medidata {

namespace {

namespace db = host::db;

// Values per statement: far below the bound parameters both back ends take (SQLite 32766, PostgreSQL 65535),
// large enough that a directory of tens of thousands of participants needs only a few dozen statements.
constexpr std::size_t ValuesPerStatement = 3000;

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

// The position of a text field among an address's texts.
std::size_t TextIndex(TPartnerField field) {
    if (field == TPartnerField::BagNumber) {
        throw host::Exception("The BAG number of an address is no text");
    }
    return static_cast<std::size_t>(field) - 1;
}

db::TDbValue ValueOf(const TPartnerAddress& address, TPartnerField field) {
    if (field != TPartnerField::BagNumber) {
        return std::string(address.Text(field));
    }
    return address.BagNumber ? db::TDbValue(*address.BagNumber) : db::TDbValue();
}

// The values a read looks for go to the database as one bound text each slice: an array literal on
// PostgreSQL, a JSON array on SQLite. One small statement then serves every slice, where a marker per value
// made statements of thousands of markers that cost more to parse and plan than to run and stayed cached at
// each size.
enum class TListSyntax { PostgresArray, Json };

// PostgreSQL reads a large share of the table by scanning it once a statement, so its slices are large;
// SQLite looks each value up in the index, and its slices only bound the rows held at once.
std::size_t ValuesPerList(TListSyntax syntax) {
    return syntax == TListSyntax::PostgresArray ? 20000 : 5000;
}

void AppendListElement(std::string& list, std::int64_t number, TListSyntax) {
    list += std::to_string(number);
}

// Always quoted: in an array literal a name must never read as NULL, a separator or a nested array.
void AppendListElement(std::string& list, std::string_view text, TListSyntax syntax) {
    if (syntax == TListSyntax::Json) {
        list += boost::json::serialize(text);
        return;
    }
    list += '"';
    for (const char character : text) {
        if (character == '"' || character == '\\') {
            list += '\\';
        }
        list += character;
    }
    list += '"';
}

// The literal of values [first, last).
template <typename TValue>
std::string ListLiteral(const std::vector<TValue>& values, std::size_t first, std::size_t last,
                        TListSyntax syntax) {
    const bool json = syntax == TListSyntax::Json;
    std::string list(1, json ? '[' : '{');
    for (std::size_t i = first; i < last; ++i) {
        if (i > first) {
            list += ',';
        }
        AppendListElement(list, values[i], syntax);
    }
    list += json ? ']' : '}';
    return list;
}

const char* ArrayType(std::int64_t) {
    return "bigint[]";
}

const char* ArrayType(std::string_view) {
    return "text[]";
}

// The condition that a column holds one of the values of the bound list.
template <typename TValue> std::string InListCondition(TListSyntax syntax) {
    if (syntax == TListSyntax::Json) {
        return " IN (SELECT value FROM json_each(?))";
    }
    return std::string(" = ANY(?::") + ArrayType(TValue()) + ")";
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

std::string_view TPartnerAddress::Text(TPartnerField field) const {
    const std::size_t index = TextIndex(field);
    return {FTexts[index], FLengths[index]};
}

template <typename TValue>
void TPartnerAddressTable::ReadWhereIn(const char* columns, const char* column,
                                       const std::vector<TValue>& values) {
    if (FRead) {
        throw host::Exception("An address table reads its addresses once");
    }
    FRead = true;
    const TListSyntax syntax =
        FDatabase.Backend() == db::TDbBackend::PostgreSQL ? TListSyntax::PostgresArray : TListSyntax::Json;
    const std::string sql = std::string("SELECT ") + columns + " FROM adrpro_addresses_det WHERE " + column +
                            InListCondition<TValue>(syntax);
    InSlices(values.size(), ValuesPerList(syntax), [&](std::size_t first, std::size_t last) {
        const std::vector<db::TDbValue> parameters{ListLiteral(values, first, last, syntax)};
        FDatabase.QueryEach(sql, parameters, [this](db::TDbRow& row) { Keep(row); });
    });
    FStoredCount = FAddresses.size();
    FStoredById.resize(FStoredCount);
    std::iota(FStoredById.begin(), FStoredById.end(), 0u);
    std::sort(FStoredById.begin(), FStoredById.end(), [this](std::uint32_t left, std::uint32_t right) {
        return FAddresses[left].Id < FAddresses[right].Id;
    });
}

// Keeps an address as read: its id, its BAG number, then as many of its texts as were read.
void TPartnerAddressTable::Keep(const db::TDbRow& row) {
    TPartnerAddress& address = FAddresses.emplace_back();
    address.Id = db::AsInt64(row.at(0));
    if (!db::IsNull(row.at(1))) {
        address.BagNumber = db::AsInt64(row.at(1));
    }
    for (std::size_t index = 0; index + 2 < row.size(); ++index) {
        const std::string* text = std::get_if<std::string>(&row[index + 2]);
        const std::string_view read = text ? std::string_view(*text) : std::string_view();
        char* room = FTexts.Allocate(read.size());
        std::copy(read.begin(), read.end(), room);
        address.FTexts[index] = room;
        address.FLengths[index] = static_cast<std::uint32_t>(read.size());
    }
}

std::vector<TPartnerAddress*>
TPartnerAddressTable::ReadByBagNumbers(const std::vector<std::int64_t>& numbers) {
    ReadWhereIn("id, bagnumber, pravelgln", "bagnumber", numbers);
    std::vector<TPartnerAddress*> found;
    found.reserve(FStoredById.size());
    for (const std::uint32_t position : FStoredById) {
        found.push_back(&FAddresses[position]);
    }
    return found;
}

void TPartnerAddressTable::ReadByNames(const std::vector<std::string_view>& names) {
    ReadWhereIn("id, bagnumber, pravelgln, companyname, adress, zip, city", "companyname", names);
    FNameSlots.assign(std::bit_ceil(std::max<std::size_t>(16, 2 * FStoredById.size())), 0);
    for (const std::uint32_t position : FStoredById) {
        IndexName(position);
    }
}

std::uint32_t TPartnerAddressTable::FirstWithName(std::string_view name) const {
    if (FNameSlots.empty()) {
        return TPartnerAddress::NoAddress;
    }
    const std::size_t mask = FNameSlots.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(name)&mask;; slot = (slot + 1) & mask) {
        if (FNameSlots[slot] == 0) {
            return TPartnerAddress::NoAddress;
        }
        if (FAddresses[FNameSlots[slot] - 1].Text(TPartnerField::Name) == name) {
            return FNameSlots[slot] - 1;
        }
    }
}

void TPartnerAddressTable::IndexName(std::uint32_t position) {
    const std::string_view name = FAddresses[position].Text(TPartnerField::Name);
    std::uint32_t last = FirstWithName(name);
    if (last != TPartnerAddress::NoAddress) {
        while (FAddresses[last].FNextOfName != TPartnerAddress::NoAddress) {
            last = FAddresses[last].FNextOfName;
        }
        FAddresses[last].FNextOfName = position;
        return;
    }
    if (2 * (FNamesIndexed + 1) > FNameSlots.size()) {
        GrowNameIndex();
    }
    const std::size_t mask = FNameSlots.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(name)&mask;
    while (FNameSlots[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    FNameSlots[slot] = position + 1;
    ++FNamesIndexed;
}

void TPartnerAddressTable::GrowNameIndex() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(16, 2 * FNameSlots.size()), 0);
    const std::size_t mask = slots.size() - 1;
    for (const std::uint32_t first : FNameSlots) {
        if (first != 0) {
            std::size_t slot =
                std::hash<std::string_view>{}(FAddresses[first - 1].Text(TPartnerField::Name)) & mask;
            while (slots[slot] != 0) {
                slot = (slot + 1) & mask;
            }
            slots[slot] = first;
        }
    }
    FNameSlots = std::move(slots);
}

std::vector<TPartnerAddress*> TPartnerAddressTable::WithName(std::string_view name) const {
    std::vector<TPartnerAddress*> named;
    for (std::uint32_t position = FirstWithName(name); position != TPartnerAddress::NoAddress;
         position = FAddresses[position].FNextOfName) {
        named.push_back(const_cast<TPartnerAddress*>(&FAddresses[position]));
    }
    return named;
}

void TPartnerAddressTable::SetText(TPartnerAddress& address, TPartnerField field, std::string_view text) {
    if (address.Text(field) != text) {
        address.FTexts[TextIndex(field)] = text.data();
        address.FLengths[TextIndex(field)] = static_cast<std::uint32_t>(text.size());
        address.MarkChanged(field);
    }
}

TPartnerAddress& TPartnerAddressTable::Add(const TPartnerAddress& address) {
    const auto position = static_cast<std::uint32_t>(FAddresses.size());
    FAddresses.push_back(address);
    IndexName(position);
    return FAddresses.back();
}

std::vector<std::int64_t> TPartnerAddressTable::Write() {
    UpdateChanged();
    return InsertNew();
}

void TPartnerAddressTable::UpdateChanged() {
    // Addresses that changed in the same fields share their statements.
    std::map<std::uint8_t, std::vector<TPartnerAddress*>> byChangedFields;
    for (const std::uint32_t position : FStoredById) {
        TPartnerAddress& address = FAddresses[position];
        if (address.ChangedFields() != 0) {
            byChangedFields[address.ChangedFields()].push_back(&address);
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
                     AAddresses[i]->FChanged = 0;
                 }
                 FDatabase.Execute("UPDATE adrpro_addresses_det SET " + assignments + " FROM (VALUES " +
                                       values + ") AS v WHERE adrpro_addresses_det.id = v.column1",
                                   parameters);
             });
}

std::vector<std::int64_t> TPartnerAddressTable::InsertNew() {
    const std::size_t count = FAddresses.size() - FStoredCount;
    const auto added = [this](std::size_t i) -> TPartnerAddress& { return FAddresses[FStoredCount + i]; };
    std::vector<std::int64_t> ids;
    ids.reserve(count);
    InSlices(count, ValuesPerStatement / Columns.size(), [&](std::size_t first, std::size_t last) {
        std::string sql =
            "INSERT INTO adrpro_addresses_det (bagnumber, pravelgln, companyname, adress, zip, city) VALUES ";
        std::vector<db::TDbValue> parameters;
        parameters.reserve((last - first) * Columns.size());
        for (std::size_t i = first; i < last; ++i) {
            sql += (i == first ? "" : ", ") + Markers(Columns.size());
            for (const TColumn& column : Columns) {
                parameters.push_back(ValueOf(added(i), column.Field));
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
            added(i).Id = inserted[i - first];
        }
        ids.insert(ids.end(), inserted.begin(), inserted.end());
    });
    return ids;
}

} // namespace medidata
