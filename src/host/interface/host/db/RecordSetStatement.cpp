#include "host/db/RecordSetStatement.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/core/WordHash.hpp"
#include "host/db/RecordSet.hpp"

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace host {

namespace {

using namespace std::string_view_literals;
using db::TColumnType;

// What the text of an opening statement depends on: the table, the fields, and of each filter its column,
// kind, link and negation, whether its value is null, the length of its list, its nested query. Tables and
// columns are named by their place in the catalogue, which lives as long as the program.
using TShapeKey = boost::container::small_vector<std::uintptr_t, 32>;

using TShapeView = std::span<const std::uintptr_t>;
using TParameters = decltype(TOpeningStatement::Parameters);

// Finds a kept shape by a view of one being written, which is not copied for it.
struct TShapeHash {
    using is_transparent = void;
    std::size_t operator()(TShapeView shape) const noexcept {
        TWordHash hash(shape.size());
        for (const std::uintptr_t word : shape) {
            hash.Add(word);
        }
        return hash.Value();
    }
};

struct TShapeEqual {
    using is_transparent = void;
    bool operator()(TShapeView left, TShapeView right) const noexcept {
        return std::ranges::equal(left, right);
    }
};

// Texts of opening statements by shape, one cache per thread so that finding one takes no lock. A program
// uses a few dozen shapes; one that writes ever new ones (lists of ever new lengths) makes it start afresh.
class TStatementTexts {
public:
    const std::string* Find(TShapeView shape) const {
        const auto found = FTexts.find(shape);
        return found == FTexts.end() ? nullptr : &found->second;
    }

    const std::string& Keep(TShapeView shape, std::string text) {
        if (FTexts.size() >= MaxTexts) {
            FTexts.clear();
        }
        return FTexts.emplace(std::vector<std::uintptr_t>(shape.begin(), shape.end()), std::move(text))
            .first->second;
    }

private:
    static constexpr std::size_t MaxTexts = 256;
    std::unordered_map<std::vector<std::uintptr_t>, std::string, TShapeHash, TShapeEqual> FTexts;
};

TStatementTexts& TextsOfThisThread() {
    thread_local TStatementTexts texts;
    return texts;
}

std::uintptr_t KeyOf(const void* entry) {
    return reinterpret_cast<std::uintptr_t>(entry);
}

// Where the statement's text goes; nowhere while only its shape and values are wanted.
class TTextSink {
public:
    explicit TTextSink(std::string* text) : FText(text) {}

    TTextSink& operator+=(std::string_view part) {
        if (FText != nullptr) {
            FText->append(part);
        }
        return *this;
    }

    // alias."column", the column's name taken from the catalogue.
    void Column(std::string_view alias, std::string_view column) {
        if (FText != nullptr) {
            FText->append(alias).append(".\""sv).append(column).push_back('"');
        }
    }

    void Table(std::string_view table, std::string_view alias) {
        if (FText != nullptr) {
            FText->append("\""sv).append(table).append("\" "sv).append(alias);
        }
    }

private:
    std::string* FText;
};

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

// Turns filter lists into a WHERE condition with bound parameters, and notes the condition's shape. Each
// table in the statement gets its own alias, so that nested queries can name their columns unambiguously.
class TFilterWriter {
public:
    TFilterWriter(TTextSink sql, TParameters& parameters, TShapeKey& shape)
        : FSql(sql), FParameters(parameters), FShape(shape) {}

    void Write(const TNxFilterList& filters, const db::TTableDef& table, std::string_view alias) {
        FShape.push_back(static_cast<std::uintptr_t>(filters.Count()));
        for (int index = 0; index < filters.Count(); ++index) {
            const TNxFilterItem& item = filters.Item(index);
            if (index > 0) {
                FSql += Link(item.LinkType());
            }
            FShape.push_back(static_cast<std::uintptr_t>(item.LinkType()));
            FShape.push_back(item.Negated() ? 1 : 0);
            FSql += item.Negated() ? "NOT ("sv : "("sv;
            WriteCondition(item, table, alias);
            FSql += ")"sv;
        }
    }

private:
    TTextSink FSql;
    TParameters& FParameters;
    TShapeKey& FShape;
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

    void WriteCondition(const TNxFilterItem& item, const db::TTableDef& table, std::string_view alias) {
        const db::TColumnDef& column = table.Column(item.FieldName());
        FShape.push_back(KeyOf(&column));
        FShape.push_back(static_cast<std::uintptr_t>(item.FilterType()));
        FSql.Column(alias, column.Name);
        switch (item.FilterType()) {
        case nftEqual:
            FShape.push_back(item.Value().IsNull() ? 0 : 1);
            if (item.Value().IsNull()) {
                FSql += " IS NULL"sv;
            } else {
                FSql += " = ?"sv;
                FParameters.push_back(ToColumnValue(item.Value(), column.Type));
            }
            return;
        case nftInList:
            FShape.push_back(item.IsNestedQuery() ? 1 : 0);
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
        FShape.push_back(numbers.size());
        if (numbers.empty()) {
            FSql += " IS NULL AND 1 = 0"sv;
            return;
        }
        FSql += " IN ("sv;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            FSql += i == 0 ? "?"sv : ", ?"sv;
            FParameters.emplace_back(std::in_place_type<std::int64_t>, numbers[i]);
        }
        FSql += ")"sv;
    }

    void WriteNestedQuery(const TNxFilterItem& item) {
        const db::TTableDef& nested = db::TSchemaCatalogue::Host().Table(item.SchemaName());
        const db::TColumnDef& column = nested.Column(item.Value().AsString());
        FShape.push_back(KeyOf(&column));
        const std::string alias = Alias('t', FNextAlias++);
        FSql += " IN (SELECT "sv;
        FSql.Column(alias, column.Name);
        FSql += " FROM "sv;
        FSql.Table(nested.Name, alias);
        if (item.Filters().Count() > 0) {
            FSql += " WHERE "sv;
        }
        Write(item.Filters(), nested, alias);
        FSql += ")"sv;
    }
};

// Numbers the cells of the statement's rows: the record's id first, then each field's value (the id is read
// once, also when a field shows it) and, for a field with a lookup, its display text.
void NumberCells(std::span<TQueriedField> fields) {
    std::size_t cells = 1;
    for (TQueriedField& field : fields) {
        field.Cell = field.Column->Name == "id"sv ? 0 : cells++;
        if (field.WithLookup) {
            field.DisplayCell = cells++;
        }
    }
}

void WriteFields(std::string& sql, const db::TTableDef& table, std::span<const TQueriedField> fields) {
    TTextSink text(&sql);
    std::string joins;
    text += "SELECT t0.\"id\""sv;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const db::TColumnDef& column = *fields[i].Column;
        if (fields[i].Cell != 0) {
            text += ", "sv;
            text.Column("t0", column.Name);
        }
        if (fields[i].WithLookup) {
            const std::string alias = Alias('l', i);
            text += ", "sv;
            text.Column(alias, column.Lookup->DisplayColumn);
            TTextSink join(&joins);
            join += " LEFT JOIN "sv;
            join.Table(column.Lookup->Table, alias);
            join += " ON "sv;
            join.Column(alias, "id");
            join += " = "sv;
            join.Column("t0", column.Name);
        }
    }
    text += " FROM "sv;
    text.Table(table.Name, "t0");
    text += joins;
}

// The whole text, with the filters written after the fields; the values it binds again are dropped.
std::string WriteText(const db::TTableDef& table, std::span<const TQueriedField> fields,
                      const TNxFilterList& filters) {
    std::string sql;
    sql.reserve(256);
    WriteFields(sql, table, fields);
    if (filters.Count() > 0) {
        sql += " WHERE "sv;
    }
    TParameters parameters;
    TShapeKey shape;
    TFilterWriter(TTextSink(&sql), parameters, shape).Write(filters, table, "t0");
    sql += " ORDER BY t0.\"id\""sv;
    return sql;
}

} // namespace

db::TDbValue ToColumnValue(const TVariant& value, TColumnType type) {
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

TOpeningStatement OpeningStatement(const db::TTableDef& table, std::span<TQueriedField> fields,
                                   const TNxFilterList& filters) {
    NumberCells(fields);
    TShapeKey shape;
    shape.push_back(KeyOf(&table));
    for (const TQueriedField& field : fields) {
        shape.push_back(KeyOf(field.Column));
        shape.push_back(field.WithLookup ? 1 : 0);
    }
    TOpeningStatement statement;
    TFilterWriter(TTextSink(nullptr), statement.Parameters, shape).Write(filters, table, "t0");
    TStatementTexts& texts = TextsOfThisThread();
    const std::string* text = texts.Find(shape);
    statement.Text = text != nullptr ? *text : texts.Keep(shape, WriteText(table, fields, filters));
    return statement;
}

} // namespace host
