/*
 * Prints every record of a record set, either as one JSON array of objects keyed by field name or
 * as one tab-separated line per record. Both paths walk records, then fields, in order and read
 * each value with GetValue(record, field, false). JsonOf keeps each variant's JSON kind, and
 * TextOf turns it into plain text.
 */
#include "RecordPrinter.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace hostapp {

namespace {

// Null, boolean, integer and float map to their JSON kinds. Text, and any type the switch does not
// return from, becomes a JSON string of AsString.
boost::json::value JsonOf(const host::TVariant& value) {
    switch (value.Type()) {
    case host::TVariantType::Null:
        return nullptr;
    case host::TVariantType::Boolean:
        return value.AsBoolean();
    case host::TVariantType::Integer:
        return value.AsInt64();
    case host::TVariantType::Float:
        return value.AsDouble();
    case host::TVariantType::Text:
        break;
    }
    return boost::json::string(value.AsString());
}

// Booleans print as true or false, and every other type prints as AsString gives it.
std::string TextOf(const host::TVariant& value) {
    if (value.Type() == host::TVariantType::Boolean) {
        return value.AsBoolean() ? "true" : "false";
    }
    return value.AsString();
}

} // namespace

void PrintRecords(const host::TNxRecordSet& records, bool asJson, std::ostream& output) {
    if (asJson) {
        boost::json::array list;
        for (int record = 0; record < records.RecordCount(); ++record) {
            boost::json::object object;
            for (int field = 0; field < records.FieldCount(); ++field) {
                // Two fields with the same name share one key, and the later field's value is the
                // one kept.
                object[records.FieldName(field)] = JsonOf(records.GetValue(record, field, false));
            }
            list.push_back(std::move(object));
        }
        output << boost::json::serialize(list) << '\n';
        return;
    }
    for (int record = 0; record < records.RecordCount(); ++record) {
        for (int field = 0; field < records.FieldCount(); ++field) {
            // There is no tab before the first field, so a record of three fields prints with
            // exactly two tabs.
            output << (field == 0 ? "" : "\t") << TextOf(records.GetValue(record, field, false));
        }
        output << '\n';
    }
}

} // namespace hostapp
