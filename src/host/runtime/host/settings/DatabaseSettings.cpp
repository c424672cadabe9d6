#include "host/settings/DatabaseSettings.hpp"

#include "host/core/Numbers.hpp"

#include <limits>

namespace host {

namespace {

std::optional<bool> ParseBoolean(const std::string& text) {
    if (text == "1" || text == "True" || text == "true") {
        return true;
    }
    if (text == "0" || text == "False" || text == "false") {
        return false;
    }
    if (const auto number = TryStrToInt64(text)) {
        return *number != 0;
    }
    return std::nullopt;
}

} // namespace

TDatabaseSettings::TDatabaseSettings(std::shared_ptr<db::TDatabase> database)
    : FDatabase(std::move(database)) {}
TDatabaseSettings::~TDatabaseSettings() = default;

std::optional<TDatabaseSettings::TStored> TDatabaseSettings::Read(const std::string& section,
                                                                  const std::string& key) {
    const auto rows = FDatabase->Query("SELECT kind, value FROM host_settings WHERE section = ? AND name = ?",
                                       {section, key});
    if (rows.empty()) {
        return std::nullopt;
    }
    return TStored{db::AsText(rows.front().at(0)), db::AsText(rows.front().at(1))};
}

void TDatabaseSettings::Write(const std::string& section, const std::string& key, const char* kind,
                              const std::string& value) {
    FDatabase->Execute(
        "INSERT INTO host_settings (section, name, kind, value) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (section, name) DO UPDATE SET kind = excluded.kind, value = excluded.value",
        {section, key, std::string(kind), value});
}

void TDatabaseSettings::WriteString(const std::string& section, const std::string& key,
                                    const std::string& value) {
    Write(section, key, "S", value);
}

std::string TDatabaseSettings::ReadString(const std::string& section, const std::string& key) {
    const auto stored = Read(section, key);
    if (!stored) {
        return {};
    }
    if (stored->Kind == "B") {
        return stored->Value == "1" ? "True" : "False";
    }
    return stored->Value;
}

void TDatabaseSettings::WriteInteger(const std::string& section, const std::string& key, std::int64_t value) {
    Write(section, key, "I", std::to_string(value));
}

std::int32_t TDatabaseSettings::ReadInteger(const std::string& section, const std::string& key) {
    const std::int64_t value = ReadIntegerDef(section, key, 0);
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

std::int64_t TDatabaseSettings::ReadIntegerDef(const std::string& section, const std::string& key,
                                               std::int64_t ADefault) {
    const auto stored = Read(section, key);
    if (!stored) {
        return ADefault;
    }
    return TryStrToInt64(stored->Value).value_or(ADefault);
}

void TDatabaseSettings::WriteBoolean(const std::string& section, const std::string& key, bool value) {
    Write(section, key, "B", value ? "1" : "0");
}

bool TDatabaseSettings::ReadBoolean(const std::string& section, const std::string& key) {
    return ReadBooleanDef(section, key, false);
}

bool TDatabaseSettings::ReadBooleanDef(const std::string& section, const std::string& key, bool ADefault) {
    const auto stored = Read(section, key);
    if (!stored) {
        return ADefault;
    }
    return ParseBoolean(stored->Value).value_or(ADefault);
}

bool TDatabaseSettings::KeyExists(const std::string& section, const std::string& key) {
    return Read(section, key).has_value();
}

void TDatabaseSettings::DeleteKey(const std::string& section, const std::string& key) {
    FDatabase->Execute("DELETE FROM host_settings WHERE section = ? AND name = ?", {section, key});
}

std::string TDatabaseSettings::ReadRaw(const std::string& section, const std::string& key) {
    const auto stored = Read(section, key);
    return stored ? stored->Value : std::string();
}

} // namespace host
