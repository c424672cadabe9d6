/*
 * Holds the records of one catalogue table in memory. SetSchemaName picks the table definition and
 * starts a fresh filter list. Open lets OnPrepareFilters add filters, chooses the fields, builds
 * the statement with OpeningStatement and reads each row through QueryEach into a TRecord.
 * SetValue changes Current, copying the read values into Stored on the first change. SaveRecord
 * turns that difference into an UPDATE, or into an INSERT for a record made by AddRecord. The
 * database comes lazily from the host unless one was given.
 */
#include "host/db/RecordSet.hpp"

#include "host/core/Exception.hpp"
#include "host/db/RecordSetStatement.hpp"
#include "host/plugin/ClientPlugin.hpp"

#include <algorithm>

namespace host {

namespace {

using db::QuoteIdentifier;
using db::TColumnType;

// Null stays null whatever the column type. A Boolean column reads any nonzero integer as true. A
// Text column goes through AsText, as does any type the switch does not name, so an integer cell
// 42 becomes the text "42".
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
    // The moved-from cell stays behind in the row, which belongs to the visitor. Any other cell or
    // column type is converted by copy.
    if (auto* text = std::get_if<std::string>(&value); text != nullptr && type == TColumnType::Text) {
        return TVariant(std::move(*text));
    }
    return FromDatabase(value, type);
}

} // namespace

TNxFilterItem::TNxFilterItem(std::string fieldName, TVariant value, int filterType, int linkType,
                             bool negated)
    : FFieldName(std::move(fieldName)), FValue(std::move(value)), FFilterType(filterType),
      FLinkType(linkType), FNegated(negated) {}

TNxFilterItem::~TNxFilterItem() = default;

// The non-const form creates the nested list on its first call. The const form hands out one
// shared empty list instead, so reading never allocates.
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
    // Three Adds put one item in FFirst and two in FMore, so Count gives 3 and Item(2) is
    // FMore[1].
    if (!FFirst) {
        return FFirst.emplace(fieldName, std::move(value), filterType, linkType, negated);
    }
    return *FMore.emplace_back(
        std::make_unique<TNxFilterItem>(fieldName, std::move(value), filterType, linkType, negated));
}

TNxFilterItem& TNxFilterList::Item(int index) {
    // Forwards to the const form so that both share one range check. The const_cast only drops the
    // constness this call added.
    return const_cast<TNxFilterItem&>(static_cast<const TNxFilterList&>(*this).Item(index));
}

const TNxFilterItem& TNxFilterList::Item(int index) const {
    if (index < 0 || index >= Count()) {
        throw Exception("Filter index out of range: " + std::to_string(index));
    }
    // Position 0 is FFirst, and position n is FMore[n - 1].
    return index == 0 ? *FFirst : *FMore[static_cast<std::size_t>(index - 1)];
}

// The schema refers to the table definition instead of copying it, so that definition must outlive
// the schema. SetSchemaName takes it from the host catalogue.
TNxSchema::TNxSchema(const db::TTableDef& table) : FTable(table) {}
TNxSchema::~TNxSchema() = default;

// No database is looked up here; Database() finds one on first use.
TNxRecordSet::TNxRecordSet(TComponent* AOwner, TComponent* APluginOwner)
    : TComponent(AOwner, "NxRecordSet"), FPluginOwner(APluginOwner) {}

TNxRecordSet::TNxRecordSet(std::shared_ptr<db::TDatabase> database, TComponent* AOwner)
    : TComponent(AOwner, "NxRecordSet"), FDatabase(std::move(database)), FPluginOwner(nullptr) {
    if (!FDatabase) {
        throw Exception("A record set needs a database");
    }
}

TNxRecordSet::~TNxRecordSet() = default;

// The host is asked once and its answer is kept. While it offers none, each call raises and asks
// again.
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
    // Close comes first, so the records go even if the table name then raises. The argument to
    // emplace is evaluated before the old schema is replaced, so an unknown table leaves the old
    // schema, its filters and the select fields in place.
    Close();
    FSchema.emplace(db::TSchemaCatalogue::Host().Table(name));
    FSelectFields.clear();
    // Select fields were just cleared, so with SelectAllFields off this opening reads records with
    // no fields.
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
    // This call only raises for an unknown column. The same name added twice becomes two fields.
    ActiveSchema().Table().Column(name);
    return FSelectFields.emplace_back(TNxSelectField{name, true});
}

void TNxRecordSet::ChooseFields() {
    const db::TTableDef& table = ActiveSchema().Table();
    // Rebuilt at every opening; the column pointers point into the catalogue's table definition.
    FFields.clear();
    if (FSelectAllFields) {
        for (const auto& column : table.Columns) {
            FFields.push_back({&column, column.Lookup.has_value()});
        }
        return;
    }
    for (const auto& field : FSelectFields) {
        const db::TColumnDef& column = table.Column(field.Name);
        // With select fields, both the field and the column must allow a lookup. In all-fields
        // mode, every lookup column reads its display text.
        FFields.push_back({&column, field.LoadLookupValues && column.Lookup.has_value()});
    }
}

void TNxRecordSet::Open() {
    // Raises for a record set without a schema before anything of it changes.
    ActiveSchema();
    // OnPrepareFilters runs after Close and before ChooseFields and OpeningStatement, so filters
    // it adds are part of this query.
    Close();
    if (OnPrepareFilters) {
        OnPrepareFilters(*this);
    }
    ChooseFields();
    db::TDatabase& database = Database();
    const TOpeningStatement statement =
        OpeningStatement(ActiveSchema().Table(), FFields, ActiveSchema().Filters());
    try {
        ReadRecords(database, statement);
    } catch (...) {
        // A read that fails half-way leaves no records behind that would look like the result.
        FRecords.clear();
        throw;
    }
    // Only a complete read marks the set active and calls DoOnAfterRefreshed.
    FActive = true;
    DoOnAfterRefreshed();
}

void TNxRecordSet::ReadRecords(db::TDatabase& database, const TOpeningStatement& statement) {
    const bool withLookups = HasLookups();
    // The span views statement.Parameters, which the caller keeps alive until QueryEach returns.
    const db::TDbValues parameters(statement.Parameters.data(), statement.Parameters.size());
    database.QueryEach(statement.Text, parameters, [this, withLookups](db::TDbRow& row) {
        // Cell 0 of each row is the id; field.Cell and field.DisplayCell locate the other cells.
        // at() raises for a row shorter than they expect.
        TRecord& record = FRecords.emplace_back();
        record.Id = db::AsInt64(row.at(0));
        record.Current.reserve(FFields.size());
        for (const auto& field : FFields) {
            record.Current.push_back(TakeFromDatabase(row.at(field.Cell), field.Column->Type));
            // When any field has a lookup, Display gets one entry per field, null where the field
            // has none, so its positions match Current.
            if (withLookups) {
                record.Display.push_back(field.WithLookup
                                             ? TakeFromDatabase(row.at(field.DisplayCell), TColumnType::Text)
                                             : TVariant());
            }
        }
    });
}

bool TNxRecordSet::HasLookups() const {
    return std::any_of(FFields.begin(), FFields.end(), [](const TField& field) { return field.WithLookup; });
}

void TNxRecordSet::Close() {
    // Schema, filters and chosen fields stay, so Open can follow directly.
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
    // The first exact, case-sensitive match wins.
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
    // Unlike RecordAt, a missing record gives -1 instead of raising.
    return record >= 0 && record < RecordCount() ? FRecords[static_cast<std::size_t>(record)].Id : -1;
}

TVariant TNxRecordSet::GetValue(int record, int field, bool displayValue) const {
    // The field is checked first, so a bad field raises even for a missing record, which would
    // otherwise give null.
    CheckField(field);
    if (record < 0 || record >= RecordCount()) {
        return {};
    }
    const TRecord& values = FRecords[static_cast<std::size_t>(record)];
    const auto position = static_cast<std::size_t>(field);
    // Display is read only for a lookup field, and such a field means Display was sized.
    return displayValue && FFields[position].WithLookup ? values.Display[position] : values.Current[position];
}

TVariant TNxRecordSet::GetValue(int record, const std::string& fieldName) const {
    const int field = FieldIndex(fieldName);
    if (field < 0) {
        throw Exception("The record set on \"" + SchemaName() + "\" does not read the field \"" + fieldName +
                        "\"");
    }
    // By name, the stored value is always returned, never the display text.
    return GetValue(record, field, false);
}

void TNxRecordSet::SetValue(int record, int field, const TVariant& value) {
    CheckField(field);
    TRecord& values = RecordAt(record);
    const db::TColumnDef& column = *FFields[static_cast<std::size_t>(field)].Column;
    // This raises only when the record set reads the id column and this field is it.
    if (column.Name == "id") {
        throw Exception("The database id of a record cannot be written");
    }
    try {
        // The value goes to the column's database form and back, so it matches what a later read
        // would give. The conversion happens before Stored is touched, so a failed conversion
        // changes nothing.
        TVariant converted = FromDatabase(ToColumnValue(value, column.Type), column.Type);
        if (values.Stored.empty()) {
            values.Stored = values.Current;
        }
        values.Current[static_cast<std::size_t>(field)] = std::move(converted);
    } catch (Exception& error) {
        // The field and table names are added to the message before the same exception propagates.
        error.AppendToMessage(" (field \"" + column.Name + "\" of \"" + SchemaName() + "\")");
        throw;
    }
}

bool TNxRecordSet::IsRecordChanged(int record) const {
    if (record < 0 || record >= RecordCount()) {
        return false;
    }
    const TRecord& values = FRecords[static_cast<std::size_t>(record)];
    // A record never saved always counts as changed. A stored record counts as changed only while
    // Current differs from Stored, so setting a value back to what was read makes it unchanged
    // again.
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
        // A stored record writes only fields that differ from Stored, and none when Stored is
        // empty. A new record writes every non-null field: fields a null and b 5 give one column
        // b, one marker and the parameters [5].
        if (values.Id >= 0 ? values.Stored.empty() || values.Current[i] == values.Stored[i]
                           : values.Current[i].IsNull()) {
            continue;
        }
        const db::TColumnDef& column = *FFields[i].Column;
        const std::string name = QuoteIdentifier(column.Name);
        assignments += (assignments.empty() ? "" : ", ") + name + " = ?";
        columns += (columns.empty() ? "" : ", ") + name;
        markers += markers.empty() ? "?" : ", ?";
        parameters.push_back(ToColumnValue(values.Current[i], column.Type));
        if (FFields[i].WithLookup) {
            // The display text of a changed reference is known again after the next opening.
            values.Display[i] = TVariant();
        }
    }
    if (values.Id < 0) {
        // A new record with every field null is inserted with DEFAULT VALUES. Either way the
        // statement returns the new id.
        const std::string sql = columns.empty() ? "INSERT INTO " + table + " DEFAULT VALUES RETURNING \"id\""
                                                : "INSERT INTO " + table + " (" + columns + ") VALUES (" +
                                                      markers + ") RETURNING \"id\"";
        // The id is the first cell of the first returned row; at() raises if no row came back.
        values.Id = db::AsInt64(Database().Query(sql, parameters).at(0).at(0));
        // If the record set reads the id column, its current value takes the new id.
        if (const int idField = FieldIndex("id"); idField >= 0) {
            values.Current[static_cast<std::size_t>(idField)] = TVariant(values.Id);
        }
    } else if (!assignments.empty()) {
        // The id goes last because the WHERE marker follows all SET markers. With nothing changed,
        // no statement runs.
        parameters.emplace_back(std::in_place_type<std::int64_t>, values.Id);
        Database().Execute("UPDATE " + table + " SET " + assignments + " WHERE \"id\" = ?", parameters);
    }
    // With Stored empty, the current values are the reference again. After an insert the id is no
    // longer negative, so IsRecordChanged turns false.
    values.Stored.clear();
}

int TNxRecordSet::AddRecord() {
    // A record set never opened gets its fields chosen and is marked active without a read.
    // ChooseFields raises when there is no schema.
    if (!FActive) {
        ChooseFields();
        FActive = true;
    }
    TRecord record;
    // The new record has id -1 and all values null. Display gets a slot per field only when some
    // field has a lookup, matching what ReadRecords builds.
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
    // AutoOpen is turned off before the schema is set, so setting it does not open. With
    // SelectAllFields off, a later Open reads only the given fields, each checked against the
    // table.
    records->SetAutoOpen(false);
    records->SetSchemaName(table);
    records->SetSelectAllFields(false);
    for (const char* field : fields) {
        records->AddSelectField(field);
    }
    return records;
}

} // namespace host
