#pragma once

#include "host/core/Api.hpp"
#include "host/core/Component.hpp"
#include "host/core/Variant.hpp"
#include "host/db/Database.hpp"
#include "host/db/RecordSetStatement.hpp"
#include "host/db/SchemaCatalogue.hpp"

#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Filter type codes: how a filter compares its field.
enum : int {
    nftEqual = 1,  // the field equals the value (null: the field is null)
    nftInList = 8, // the field is one of a list: integers as "1,2,3", or the result of a nested query
};

// Link codes: how a filter joins the filters before it.
enum : int { nflAnd = 1, nflOr = 2 };

class TNxFilterList;

// One condition of a record set. As a nested query, its value names a column of the nested schema and the
// condition reads "field IN (SELECT that column FROM nested schema WHERE its own filters)".
class HOST_API TNxFilterItem {
public:
    TNxFilterItem(std::string fieldName, TVariant value, int filterType, int linkType, bool negated);
    ~TNxFilterItem();

    const std::string& FieldName() const noexcept { return FFieldName; }
    const TVariant& Value() const noexcept { return FValue; }
    void SetValue(TVariant value) { FValue = std::move(value); }
    int FilterType() const noexcept { return FFilterType; }
    int LinkType() const noexcept { return FLinkType; }
    bool Negated() const noexcept { return FNegated; }

    bool IsNestedQuery() const noexcept { return FNestedQuery; }
    void SetNestedQuery(bool nested) { FNestedQuery = nested; }
    const std::string& SchemaName() const noexcept { return FSchemaName; }
    void SetSchemaName(std::string schemaName) { FSchemaName = std::move(schemaName); }
    // The nested query's own filters (made on first use: most filters never nest).
    TNxFilterList& Filters();
    const TNxFilterList& Filters() const;

private:
    std::string FFieldName;
    TVariant FValue;
    int FFilterType;
    int FLinkType;
    bool FNegated;
    bool FNestedQuery = false;
    std::string FSchemaName;
    std::unique_ptr<TNxFilterList> FFilters;
};

class HOST_API TNxFilterList {
public:
    TNxFilterList();
    ~TNxFilterList();

    // Appends a filter and returns it.
    TNxFilterItem& Add(const std::string& fieldName, TVariant value, int filterType = nftEqual,
                       int linkType = nflAnd, bool negated = false);
    int Count() const noexcept { return FFirst ? 1 + static_cast<int>(FMore.size()) : 0; }
    TNxFilterItem& Item(int index);
    const TNxFilterItem& Item(int index) const;
    void Clear() {
        FMore.clear();
        FFirst.reset();
    }

private:
    // The first filter is held in place, every further one in an allocation of its own: a look-up filters on
    // one field and allocates nothing for it, and a filter handed out stays where it is while others follow.
    std::optional<TNxFilterItem> FFirst;
    boost::container::small_vector<std::unique_ptr<TNxFilterItem>, 1> FMore;
};

// The table a record set works on, with the filters that select its records.
class HOST_API TNxSchema {
public:
    explicit TNxSchema(const db::TTableDef& table);
    ~TNxSchema();

    const std::string& Name() const noexcept { return FTable.Name; }
    const db::TTableDef& Table() const noexcept { return FTable; }
    TNxFilterList& Filters() noexcept { return FFilters; }
    TNxFilterItem& AddFilter(const std::string& fieldName, TVariant value, int filterType = nftEqual,
                             int linkType = nflAnd, bool negated = false) {
        return FFilters.Add(fieldName, std::move(value), filterType, linkType, negated);
    }

private:
    const db::TTableDef& FTable;
    TNxFilterList FFilters;
};

struct HOST_API TNxSelectField {
    std::string Name;
    // For a column that refers to another record: read that record's display text as its display value.
    bool LoadLookupValues = true;
};

// The records of one host table that match a set of filters, read into memory when opened, changed in place
// and saved record by record. Values are typed by the schema catalogue (integer, text, Boolean). Every value
// reaches the database as a bound parameter; table and column names come only from the catalogue.
//
// Record numbers run from 0. Reading a record number that does not exist gives null (values) or -1 (database
// id), as callers that look up a single record rely on; a field position that does not exist raises.
class HOST_API TNxRecordSet : public TComponent {
public:
    // The database is the host's, found through `APluginOwner` when given, otherwise through `AOwner`.
    explicit TNxRecordSet(TComponent* AOwner, TComponent* APluginOwner = nullptr);
    // A record set on a database of the host's own (its tools, its tests).
    TNxRecordSet(std::shared_ptr<db::TDatabase> database, TComponent* AOwner);
    ~TNxRecordSet() override;

    // Open as soon as a schema is set, with every column. On by default.
    bool AutoOpen() const noexcept { return FAutoOpen; }
    void SetAutoOpen(bool value) { FAutoOpen = value; }
    // Opening reads every column of the schema instead of the select fields only. On by default.
    bool SelectAllFields() const noexcept { return FSelectAllFields; }
    void SetSelectAllFields(bool value) { FSelectAllFields = value; }

    // Chooses the table; closes the record set and drops its filters. Raises for a table the catalogue lacks.
    void SetSchemaName(const std::string& name);
    const std::string& SchemaName() const;
    TNxSchema& ActiveSchema();

    // Adds a column to read; raises for a column the schema lacks.
    TNxSelectField& AddSelectField(const std::string& name);

    std::int64_t Tag = 0;
    // Called while the record set opens, after its schema is active and before the query is built.
    std::function<void(TNxRecordSet&)> OnPrepareFilters;

    void Open();
    void Close();
    bool Active() const noexcept { return FActive; }
    void ClearFilters();

    int RecordCount() const noexcept { return static_cast<int>(FRecords.size()); }
    int FieldCount() const noexcept { return static_cast<int>(FFields.size()); }
    const std::string& FieldName(int field) const;
    // The position of a field among the record set's fields, or -1.
    int FieldIndex(const std::string& name) const;

    // The record's database id; -1 for a record that does not exist or was not saved yet.
    std::int64_t GetDatabaseID(int record) const;
    // The stored value, or with `displayValue` the looked-up display text where the field has one.
    TVariant GetValue(int record, int field, bool displayValue) const;
    TVariant GetValue(int record, const std::string& fieldName) const;
    // Changes a value in memory, converted to the column's type; SaveRecord writes it.
    void SetValue(int record, int field, const TVariant& value);
    bool IsRecordChanged(int record) const;
    // Inserts a new record or updates the changed fields of a stored one.
    void SaveRecord(int record);
    // Appends an empty new record and returns its number; its database id is known once it is saved.
    int AddRecord();

protected:
    // After every (re)opening; derived record sets locate their fields here.
    virtual void DoOnAfterRefreshed();

private:
    using TField = TQueriedField;
    struct TRecord {
        std::int64_t Id = -1;
        // The values as last read or saved; empty while they are the current ones, which spares a copy of
        // every record read (most are never changed).
        std::vector<TVariant> Stored;
        std::vector<TVariant> Current;
        // Looked-up display texts by field position; kept only when some field has a lookup.
        std::vector<TVariant> Display;
    };

    db::TDatabase& Database();
    void ReadRecords(db::TDatabase& database, const TOpeningStatement& statement);
    TRecord& RecordAt(int record);
    void CheckField(int field) const;
    void ChooseFields();
    bool HasLookups() const;

    std::shared_ptr<db::TDatabase> FDatabase;
    TComponent* FPluginOwner;
    bool FAutoOpen = true;
    bool FSelectAllFields = true;
    std::optional<TNxSchema> FSchema;
    // Inline for the few fields most record sets read, which spares a look-up two allocations.
    boost::container::small_vector<TNxSelectField, 4> FSelectFields;
    boost::container::small_vector<TField, 8> FFields;
    // A look-up finds one record: held in place, it costs no allocation of the list.
    boost::container::small_vector<TRecord, 1> FRecords;
    bool FActive = false;
};

// A closed record set on a database of the host's own that reads only `fields` of `table`; filters may follow
// before it is opened.
HOST_API std::unique_ptr<TNxRecordSet> RecordSetOnColumns(std::shared_ptr<db::TDatabase> database,
                                                          const std::string& table,
                                                          std::initializer_list<const char*> fields);

} // namespace host
