#pragma once

#include "host/db/Database.hpp"
#include "host/settings/GlobalSettings.hpp"

#include <memory>
#include <optional>

namespace host {

// The settings store kept in the host database's "host_settings" table. Each value is stored as text with its
// kind ("S" text, "I" integer in decimal, "B" Boolean as "1" or "0"), so another process sees a write at
// once.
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
    void Write(const std::string& section, const std::string& key, const char* kind,
               const std::string& value);

    std::shared_ptr<db::TDatabase> FDatabase;
};

} // namespace host
