#include "host/settings/DatabaseSettings.hpp"

#include "host/core/Numbers.hpp"

#include <limits>

namespace host {

namespace {

// The row of "host_meta" that counts the changes of settings.
constexpr const char* ChangesRow = "settings_changes";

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

std::optional<std::string> TDatabaseSettings::CurrentChanges() {
    const std::uint64_t snapshot = FDatabase->SnapshotOfThisThread();
    {
        std::lock_guard guard(FLock);
        if (snapshot != 0 && snapshot == FLookedInSnapshot && !FKeptAt.empty()) {
            return FKeptAt;
        }
    }
    const auto rows =
        FDatabase->Query("SELECT value FROM host_meta WHERE name = ?", {std::string(ChangesRow)});
    if (rows.empty()) {
        return std::nullopt;
    }
    std::string changes = db::AsText(rows.front().at(0));
    std::lock_guard guard(FLock);
    if (changes != FKeptAt) {
        FKept.clear();
        FKeptAt = changes;
    }
    FLookedInSnapshot = snapshot;
    return changes;
}

std::optional<TDatabaseSettings::TStored> TDatabaseSettings::Read(const std::string& section,
                                                                  const std::string& key) {
    const std::optional<std::string> changes = CurrentChanges();
    if (!changes) {
        const std::map<std::string, TStored> values = ReadSection(section);
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<TStored>(found->second);
    }
    {
        std::lock_guard guard(FLock);
        const auto kept = FKept.find(section);
        if (kept != FKept.end() && FKeptAt == *changes) {
            const auto found = kept->second.find(key);
            return found == kept->second.end() ? std::nullopt : std::optional<TStored>(found->second);
        }
    }
    std::map<std::string, TStored> values = ReadSection(section);
    const auto found = values.find(key);
    std::optional<TStored> stored =
        found == values.end() ? std::nullopt : std::optional<TStored>(found->second);
    std::lock_guard guard(FLock);
    // Kept only when no change came in between: a value read before a change must not outlive it.
    if (FKeptAt == *changes) {
        FKept.insert_or_assign(section, std::move(values));
    }
    return stored;
}

std::map<std::string, TDatabaseSettings::TStored> TDatabaseSettings::ReadSection(const std::string& section) {
    std::map<std::string, TStored> values;
    for (const db::TDbRow& row :
         FDatabase->Query("SELECT name, kind, value FROM host_settings WHERE section = ?", {section})) {
        values.emplace(db::AsText(row.at(0)), TStored{db::AsText(row.at(1)), db::AsText(row.at(2))});
    }
    return values;
}

void TDatabaseSettings::Change(const std::string& sql, const std::vector<db::TDbValue>& parameters) {
    FDatabase->InTransaction([&] {
        FDatabase->Execute(sql, parameters);
        FDatabase->Execute(
            "UPDATE host_meta SET value = CAST(CAST(value AS BIGINT) + 1 AS TEXT) WHERE name = ?",
            {std::string(ChangesRow)});
    });
    std::lock_guard guard(FLock);
    FKept.clear();
    FKeptAt.clear();
}

void TDatabaseSettings::Write(const std::string& section, const std::string& key, const char* kind,
                              const std::string& value) {
    Change("INSERT INTO host_settings (section, name, kind, value) VALUES (?, ?, ?, ?) "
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
    Change("DELETE FROM host_settings WHERE section = ? AND name = ?", {section, key});
}

std::string TDatabaseSettings::ReadRaw(const std::string& section, const std::string& key) {
    const auto stored = Read(section, key);
    return stored ? stored->Value : std::string();
}

} // namespace host
