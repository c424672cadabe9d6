#include "host/db/RecordSet.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/plugin/ClientPlugin.hpp"

#include <algorithm>

namespace host {

namespace {

using namespace std::string_view_literals;
using db::QuoteIdentifier;
using db::TColumnType;

TVariant FromDatabase(const db::TDbValue& value, TColumnType type) {
    if (db::IsNull(value)) {
        return {};
    }
    switch (type) {
    case TColumnType::Integer:
        return TVariant(db::AsInt64(value));
    case TColumnType::Boolean:
        return TVariant(db::AsInt64(value) != 0);
    case TColumnType::Text:
        break;
    }
    return TVariant(db::AsText(value));
}

// Like FromDatabase, and a text moves into the value instead of being copied.
TVariant TakeFromDatabase(db::TDbValue& value, TColumnType type) {
    if (auto* text = std::get_if<std::string>(&value); text != nullptr && type == TColumnType::Text) {
        return TVariant(std::move(*text));
    }
    return FromDatabase(value, type);
}

db::TDbValue ToDatabase(const TVariant& value, TColumnType type) {
    if (value.IsNull()) {
        return std::monostate();
    }
    switch (type) {
    case TColumnType::Integer:
        return value.AsInt64();
    case TColumnType::Boolean:
        return std::int64_t{value.AsBoolean() ? 1 : 0};
    case TColumnType::Text:
        break;
    }
    return value.AsString();
}

// Appends alias."column" (the column's name from the catalogue) without building temporary strings:
// statements are written anew at every opening.
void AppendColumn(std::string& sql, std::string_view alias, const std::string& column) {
    sql.append(alias).append(".\""sv).append(column).push_back('"');
}

void AppendTable(std::string& sql, const std::string& table, std::string_view alias) {
    sql.push_back('"');
    sql.append(table).append("\" "sv).append(alias);
}

// A table alias of the statement: a letter for its role and a number.
std::string Alias(char role, std::size_t number) {
    std::string alias(1, role);
    alias += std::to_string(number);
    return alias;
}

// A list of integers as the value-in-list filter takes it: one integer, or their decimal texts joined by
// commas.
std::vector<std::int64_t> IntegerList(const TVariant& value, const std::string& fieldName) {
    if (value.Type() == TVariantType::Integer) {
        return {value.AsInt64()};
    }
    std::vector<std::int64_t> numbers;
    const std::string text = value.AsString();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, end - start);
        const auto number = TryStrToInt64(part);
        if (!number) {
            throw Exception("The list filter on \"" + fieldName + "\" holds \"" + part.substr(0, 40) +
                            "\", which is no integer");
        }
        numbers.push_back(*number);
        start = end + 1;
    }
    return numbers;
}

// Turns filter lists into a WHERE condition with bound parameters. Each table in the statement gets its own
// alias, so that nested queries can name their columns unambiguously.
class TFilterWriter {
public:
    TFilterWriter(std::string& sql, std::vector<db::TDbValue>& parameters)
        : FSql(sql), FParameters(parameters) {}

    void Write(const TNxFilterList& filters, const db::TTableDef& table, const std::string& alias) {
        for (int index = 0; index < filters.Count(); ++index) {
            const TNxFilterItem& item = filters.Item(index);
            if (index > 0) {
                FSql += Link(item.LinkType());
            }
            FSql += item.Negated() ? "NOT ("sv : "("sv;
            WriteCondition(item, table, alias);
            FSql += ")"sv;
        }
    }

private:
    std::string& FSql;
    std::vector<db::TDbValue>& FParameters;
    std::size_t FNextAlias = 1;

    static std::string_view Link(int linkType) {
        switch (linkType) {
        case nflAnd:
            return " AND "sv;
        case nflOr:
            return " OR "sv;
        default:
            throw Exception("Unknown filter link code " + std::to_string(linkType));
        }
    }

    void WriteCondition(const TNxFilterItem& item, const db::TTableDef& table, const std::string& alias) {
        const db::TColumnDef& column = table.Column(item.FieldName());
        AppendColumn(FSql, alias, column.Name);
        switch (item.FilterType()) {
        case nftEqual:
            if (item.Value().IsNull()) {
                FSql += " IS NULL"sv;
            } else {
                FSql += " = ?"sv;
                FParameters.push_back(ToDatabase(item.Value(), column.Type));
            }
            return;
        case nftInList:
            if (item.IsNestedQuery()) {
                WriteNestedQuery(item);
            } else {
                WriteList(IntegerList(item.Value(), column.Name));
            }
            return;
        default:
            throw Exception("Unknown filter type code " + std::to_string(item.FilterType()) + " on \"" +
                            column.Name + "\"");
        }
    }

    // Follows the column: an empty list matches nothing.
    void WriteList(const std::vector<std::int64_t>& numbers) {
        if (numbers.empty()) {
            FSql += " IS NULL AND 1 = 0"sv;
            return;
        }
        FSql += " IN ("sv;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            FSql += i == 0 ? "?" : ", ?";
            FParameters.push_back(numbers[i]);
        }
        FSql += ")"sv;
    }

    void WriteNestedQuery(const TNxFilterItem& item) {
        const db::TTableDef& nested = db::TSchemaCatalogue::Host().Table(item.SchemaName());
        const db::TColumnDef& column = nested.Column(item.Value().AsString());
        const std::string alias = Alias('t', FNextAlias++);
        FSql += " IN (SELECT "sv;
        AppendColumn(FSql, alias, column.Name);
        FSql += " FROM "sv;
        AppendTable(FSql, nested.Name, alias);
        if (item.Filters().Count() > 0) {
            FSql += " WHERE "sv;
            Write(item.Filters(), nested, alias);
        }
        FSql += ")"sv;
    }
};

} // namespace

TNxFilterItem::TNxFilterItem(std::string fieldName, TVariant value, int filterType, int linkType,
                             bool negated)
    : FFieldName(std::move(fieldName)), FValue(std::move(value)), FFilterType(filterType),
      FLinkType(linkType), FNegated(negated) {}

TNxFilterItem::~TNxFilterItem() = default;

TNxFilterList& TNxFilterItem::Filters() {
    if (!FFilters) {
        FFilters = std::make_unique<TNxFilterList>();
    }
    return *FFilters;
}

const TNxFilterList& TNxFilterItem::Filters() const {
    static const TNxFilterList None;
    return FFilters ? *FFilters : None;
}

TNxFilterList::TNxFilterList() = default;
TNxFilterList::~TNxFilterList() = default;

TNxFilterItem& TNxFilterList::Add(const std::string& fieldName, TVariant value, int filterType, int linkType,
                                  bool negated) {
    return *FItems.emplace_back(
        std::make_unique<TNxFilterItem>(fieldName, std::move(value), filterType, linkType, negated));
}

TNxFilterItem& TNxFilterList::Item(int index) {
    return const_cast<TNxFilterItem&>(static_cast<const TNxFilterList&>(*this).Item(index));
}

const TNxFilterItem& TNxFilterList::Item(int index) const {
    if (index < 0 || index >= Count()) {
        throw Exception("Filter index out of range: " + std::to_string(index));
    }
    return *FItems[static_cast<std::size_t>(index)];
}

TNxSchema::TNxSchema(const db::TTableDef& table) : FTable(table) {}
TNxSchema::~TNxSchema() = default;

TNxRecordSet::TNxRecordSet(TComponent* AOwner, TComponent* APluginOwner)
    : TComponent(AOwner, "NxRecordSet"), FPluginOwner(APluginOwner) {}

TNxRecordSet::TNxRecordSet(std::shared_ptr<db::TDatabase> database, TComponent* AOwner)
    : TComponent(AOwner, "NxRecordSet"), FDatabase(std::move(database)), FPluginOwner(nullptr) {
    if (!FDatabase) {
        throw Exception("A record set needs a database");
    }
}

TNxRecordSet::~TNxRecordSet() = default;

db::TDatabase& TNxRecordSet::Database() {
    if (!FDatabase) {
        auto database = FindMainInterface(FPluginOwner != nullptr ? FPluginOwner : Owner())->GetDatabase();
        if (!database) {
            throw Exception("The host offers no database to record sets");
        }
        FDatabase = std::move(database);
    }
    return *FDatabase;
}

void TNxRecordSet::SetSchemaName(const std::string& name) {
    Close();
    FSchema = std::make_unique<TNxSchema>(db::TSchemaCatalogue::Host().Table(name));
    FSelectFields.clear();
    if (FAutoOpen) {
        Open();
    }
}

const std::string& TNxRecordSet::SchemaName() const {
    static const std::string None;
    return FSchema ? FSchema->Name() : None;
}

TNxSchema& TNxRecordSet::ActiveSchema() {
    if (!FSchema) {
        throw Exception("The record set has no schema yet");
    }
    return *FSchema;
}

TNxSelectField& TNxRecordSet::AddSelectField(const std::string& name) {
    ActiveSchema().Table().Column(name);
    return FSelectFields.emplace_back(TNxSelectField{name, true});
}

void TNxRecordSet::ChooseFields() {
    const db::TTableDef& table = ActiveSchema().Table();
    FFields.clear();
    if (FSelectAllFields) {
        for (const auto& column : table.Columns) {
            FFields.push_back({&column, column.Lookup.has_value()});
        }
        return;
    }
    for (const auto& field : FSelectFields) {
        const db::TColumnDef& column = table.Column(field.Name);
        FFields.push_back({&column, field.LoadLookupValues && column.Lookup.has_value()});
    }
}

void TNxRecordSet::Open() {
    // Raises for a record set without a schema before anything of it changes.
    ActiveSchema();
    Close();
    if (OnPrepareFilters) {
        OnPrepareFilters(*this);
    }
    ChooseFields();
    std::vector<db::TDbValue> parameters;
    const std::string sql = SelectStatement(parameters);
    ReadRecords(Database().Query(sql, parameters));
    FActive = true;
    DoOnAfterRefreshed();
}

std::string TNxRecordSet::SelectStatement(std::vector<db::TDbValue>& parameters) {
    TNxSchema& schema = ActiveSchema();
    std::string sql;
    sql.reserve(256);
    sql += "SELECT t0.\"id\""sv;
    std::size_t cells = 1;
    std::string joins;
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        TField& field = FFields[i];
        const db::TColumnDef& column = *field.Column;
        // The record's id is read once, also when a field shows it.
        if (column.Name == "id") {
            field.Cell = 0;
        } else {
            sql += ", "sv;
            AppendColumn(sql, "t0", column.Name);
            field.Cell = cells++;
        }
        if (field.WithLookup) {
            const std::string alias = Alias('l', i);
            sql += ", "sv;
            AppendColumn(sql, alias, column.Lookup->DisplayColumn);
            field.DisplayCell = cells++;
            joins += " LEFT JOIN "sv;
            AppendTable(joins, column.Lookup->Table, alias);
            joins += " ON "sv;
            AppendColumn(joins, alias, "id");
            joins += " = "sv;
            AppendColumn(joins, "t0", column.Name);
        }
    }
    sql += " FROM "sv;
    AppendTable(sql, schema.Name(), "t0");
    sql += joins;
    if (schema.Filters().Count() > 0) {
        sql += " WHERE "sv;
        TFilterWriter(sql, parameters).Write(schema.Filters(), schema.Table(), "t0");
    }
    sql += " ORDER BY t0.\"id\""sv;
    return sql;
}

void TNxRecordSet::ReadRecords(db::TDbRows rows) {
    const bool withLookups = HasLookups();
    FRecords.reserve(rows.size());
    for (auto& row : rows) {
        TRecord record;
        record.Id = db::AsInt64(row.at(0));
        record.Current.reserve(FFields.size());
        for (const auto& field : FFields) {
            record.Current.push_back(TakeFromDatabase(row.at(field.Cell), field.Column->Type));
            if (withLookups) {
                record.Display.push_back(field.WithLookup
                                             ? TakeFromDatabase(row.at(field.DisplayCell), TColumnType::Text)
                                             : TVariant());
            }
        }
        FRecords.push_back(std::move(record));
    }
}

bool TNxRecordSet::HasLookups() const {
    return std::any_of(FFields.begin(), FFields.end(), [](const TField& field) { return field.WithLookup; });
}

void TNxRecordSet::Close() {
    FRecords.clear();
    FActive = false;
}

void TNxRecordSet::ClearFilters() {
    ActiveSchema().Filters().Clear();
}

const std::string& TNxRecordSet::FieldName(int field) const {
    CheckField(field);
    return FFields[static_cast<std::size_t>(field)].Column->Name;
}

int TNxRecordSet::FieldIndex(const std::string& name) const {
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (FFields[i].Column->Name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TNxRecordSet::CheckField(int field) const {
    if (field < 0 || field >= FieldCount()) {
        throw Exception("Field position " + std::to_string(field) + " is not among the " +
                        std::to_string(FieldCount()) + " fields of the record set on \"" + SchemaName() +
                        "\"");
    }
}

TNxRecordSet::TRecord& TNxRecordSet::RecordAt(int record) {
    if (record < 0 || record >= RecordCount()) {
        throw Exception("Record " + std::to_string(record) + " does not exist (" +
                        std::to_string(RecordCount()) + " records)");
    }
    return FRecords[static_cast<std::size_t>(record)];
}

std::int64_t TNxRecordSet::GetDatabaseID(int record) const {
    return record >= 0 && record < RecordCount() ? FRecords[static_cast<std::size_t>(record)].Id : -1;
}

TVariant TNxRecordSet::GetValue(int record, int field, bool displayValue) const {
    CheckField(field);
    if (record < 0 || record >= RecordCount()) {
        return {};
    }
    const TRecord& values = FRecords[static_cast<std::size_t>(record)];
    const auto position = static_cast<std::size_t>(field);
    return displayValue && FFields[position].WithLookup ? values.Display[position] : values.Current[position];
}

TVariant TNxRecordSet::GetValue(int record, const std::string& fieldName) const {
    const int field = FieldIndex(fieldName);
    if (field < 0) {
        throw Exception("The record set on \"" + SchemaName() + "\" does not read the field \"" + fieldName +
                        "\"");
    }
    return GetValue(record, field, false);
}

void TNxRecordSet::SetValue(int record, int field, const TVariant& value) {
    CheckField(field);
    TRecord& values = RecordAt(record);
    const db::TColumnDef& column = *FFields[static_cast<std::size_t>(field)].Column;
    if (column.Name == "id") {
        throw Exception("The database id of a record cannot be written");
    }
    try {
        TVariant converted = FromDatabase(ToDatabase(value, column.Type), column.Type);
        if (values.Stored.empty()) {
            values.Stored = values.Current;
        }
        values.Current[static_cast<std::size_t>(field)] = std::move(converted);
    } catch (Exception& error) {
        error.AppendToMessage(" (field \"" + column.Name + "\" of \"" + SchemaName() + "\")");
        throw;
    }
}

bool TNxRecordSet::IsRecordChanged(int record) const {
    if (record < 0 || record >= RecordCount()) {
        return false;
    }
    const TRecord& values = FRecords[static_cast<std::size_t>(record)];
    return values.Id < 0 || (!values.Stored.empty() && values.Current != values.Stored);
}

void TNxRecordSet::SaveRecord(int record) {
    TRecord& values = RecordAt(record);
    const std::string table = QuoteIdentifier(ActiveSchema().Name());
    std::string assignments;
    std::vector<db::TDbValue> parameters;
    std::string columns;
    std::string markers;
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (values.Id >= 0 ? values.Stored.empty() || values.Current[i] == values.Stored[i]
                           : values.Current[i].IsNull()) {
            continue;
        }
        const db::TColumnDef& column = *FFields[i].Column;
        const std::string name = QuoteIdentifier(column.Name);
        assignments += (assignments.empty() ? "" : ", ") + name + " = ?";
        columns += (columns.empty() ? "" : ", ") + name;
        markers += markers.empty() ? "?" : ", ?";
        parameters.push_back(ToDatabase(values.Current[i], column.Type));
        if (FFields[i].WithLookup) {
            // The display text of a changed reference is known again after the next opening.
            values.Display[i] = TVariant();
        }
    }
    if (values.Id < 0) {
        const std::string sql = columns.empty() ? "INSERT INTO " + table + " DEFAULT VALUES RETURNING \"id\""
                                                : "INSERT INTO " + table + " (" + columns + ") VALUES (" +
                                                      markers + ") RETURNING \"id\"";
        values.Id = db::AsInt64(Database().Query(sql, parameters).at(0).at(0));
        if (const int idField = FieldIndex("id"); idField >= 0) {
            values.Current[static_cast<std::size_t>(idField)] = TVariant(values.Id);
        }
    } else if (!assignments.empty()) {
        parameters.push_back(values.Id);
        Database().Execute("UPDATE " + table + " SET " + assignments + " WHERE \"id\" = ?", parameters);
    }
    values.Stored.clear();
}

int TNxRecordSet::AddRecord() {
    if (!FActive) {
        ChooseFields();
        FActive = true;
    }
    TRecord record;
    record.Current.resize(FFields.size());
    if (HasLookups()) {
        record.Display.resize(FFields.size());
    }
    FRecords.push_back(std::move(record));
    return RecordCount() - 1;
}

void TNxRecordSet::DoOnAfterRefreshed() {}

std::unique_ptr<TNxRecordSet> RecordSetOnColumns(std::shared_ptr<db::TDatabase> database,
                                                 const std::string& table,
                                                 std::initializer_list<const char*> fields) {
    auto records = std::make_unique<TNxRecordSet>(std::move(database), nullptr);
    records->SetAutoOpen(false);
    records->SetSchemaName(table);
    records->SetSelectAllFields(false);
    for (const char* field : fields) {
        records->AddSelectField(field);
    }
    return records;
}

} // namespace host
