#pragma once

#include "host/db/Database.hpp"
#include "host/settings/GlobalSettings.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace host {

// The settings store kept in the host database's "host_settings" table. Each value is stored as text with its
// kind ("S" text, "I" integer in decimal, "B" Boolean as "1" or "0"), so another process sees a write at
// once.
//
// Every write counts up the row "settings_changes" of "host_meta" in its own transaction, and a read serves
// what was read before for as long as that count is the same: one look at the count instead of a look at the
// value, and within a snapshot of the database (TDatabase::InSnapshot) one look for all reads. A section is
// read whole at its first read. A write of any process or connection is still seen by the next read.
class HOST_API TDatabaseSettings : public IGlobalSettings {
public:
    explicit TDatabaseSettings(std::shared_ptr<db::TDatabase> database);
    ~TDatabaseSettings() override;

    void WriteString(const std::string& section, const std::string& key, const std::string& value) override;
    std::string ReadString(const std::string& section, const std::string& key) override;
    void WriteInteger(const std::string& section, const std::string& key, std::int64_t value) override;
    std::int32_t ReadInteger(const std::string& section, const std::string& key) override;
    std::int64_t ReadIntegerDef(const std::string& section, const std::string& key,
                                std::int64_t ADefault) override;
    void WriteBoolean(const std::string& section, const std::string& key, bool value) override;
    bool ReadBoolean(const std::string& section, const std::string& key) override;
    bool ReadBooleanDef(const std::string& section, const std::string& key, bool ADefault) override;
    bool KeyExists(const std::string& section, const std::string& key) override;
    void DeleteKey(const std::string& section, const std::string& key) override;
    std::string ReadRaw(const std::string& section, const std::string& key) override;

private:
    struct TStored {
        std::string Kind;
        std::string Value;
    };
    std::optional<TStored> Read(const std::string& section, const std::string& key);
    // Every value of the section, by key: the values a module reads are read together.
    std::map<std::string, TStored> ReadSection(const std::string& section);
    // The count of settings changes the values read now belong to; nothing when the database keeps none.
    std::optional<std::string> CurrentChanges();
    void Write(const std::string& section, const std::string& key, const char* kind,
               const std::string& value);
    // Runs a change of the table with the count of changes in one transaction, and forgets what was read.
    void Change(const std::string& sql, const std::vector<db::TDbValue>& parameters);

    std::shared_ptr<db::TDatabase> FDatabase;
    // Guards the members below, never held while the database is asked: another thread may hold the
    // database for a transaction that reads settings.
    std::mutex FLock;
    // The count of changes the kept values were read at; empty while none are kept.
    std::string FKeptAt;
    // The snapshot in which the count was last looked at.
    std::uint64_t FLookedInSnapshot = 0;
    // The sections read, each whole, by name.
    std::map<std::string, std::map<std::string, TStored>> FKept;
};

} // namespace host
