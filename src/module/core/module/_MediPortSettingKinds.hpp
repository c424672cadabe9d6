#pragma once

#include "host/core/StringData.hpp"
#include "host/plugin/PublishedProperty.hpp"
#include "host/settings/GlobalSettings.hpp"
#include "module/_MediPortSettingChecks.hpp"
#include "module/_MediPortTypes.hpp"

#include <cstdint>
#include <limits>
#include <string>

// How each kind of module setting is kept in the host's settings store and shown to its configuration tools.
// A kind gives the accessors' types (TValue, and TParameter for the setter), reads and writes the store, and
// describes the published property, and says what makes a value one that cannot work (Problem). Every kind
// reads as its neutral value (empty, 0, false) when nothing is stored.
namespace medidata {

struct TTextSetting {
    using TValue = std::string;
    using TParameter = const std::string&;
    static constexpr host::TPropertyKind Kind = host::TPropertyKind::Text;
    static constexpr bool Secret = false;

    static TValue Read(host::IGlobalSettings& store, const char* section, const char* key) {
        return store.ReadString(section, key);
    }
    static void Write(host::IGlobalSettings& store, const char* section, const char* key, TParameter value) {
        store.WriteString(section, key, value);
    }
    static host::TVariant ToVariant(TParameter value) { return host::TVariant(value); }
    static TValue FromVariant(const host::TVariant& value) { return value.AsString(); }
    static void Describe(host::TPublishedProperty&) {}
    static std::string Problem(TParameter) { return {}; }
};

// A password: listings show it as "***".
struct TSecretSetting : TTextSetting {
    static constexpr bool Secret = true;
};

// A base address: read without one trailing "/", so that relative URLs can be added with one.
struct TBaseURLSetting : TTextSetting {
    static TValue Read(host::IGlobalSettings& store, const char* section, const char* key) {
        std::string url = store.ReadString(section, key);
        if (!url.empty() && url.back() == '/') {
            url.pop_back();
        }
        return url;
    }
    static std::string Problem(TParameter value) { return BaseURLProblem(value); }
};

// A GLN, kept in the host's string-data form. A value typed into the store without that encoding still
// reads as entered.
struct TEanSetting : TTextSetting {
    static TValue Read(host::IGlobalSettings& store, const char* section, const char* key) {
        return host::StringDataToStr(host::TStringData::FromRaw(store.ReadString(section, key)), true);
    }
    static void Write(host::IGlobalSettings& store, const char* section, const char* key, TParameter value) {
        store.WriteString(section, key, host::StrToStringData(value).Raw());
    }
    static std::string Problem(TParameter value) { return GlnProblem(value); }
};

struct TBooleanSetting {
    using TValue = bool;
    using TParameter = bool;
    static constexpr host::TPropertyKind Kind = host::TPropertyKind::Boolean;
    static constexpr bool Secret = false;

    static TValue Read(host::IGlobalSettings& store, const char* section, const char* key) {
        return store.ReadBoolean(section, key);
    }
    static void Write(host::IGlobalSettings& store, const char* section, const char* key, TParameter value) {
        store.WriteBoolean(section, key, value);
    }
    static host::TVariant ToVariant(TParameter value) { return host::TVariant(value); }
    static TValue FromVariant(const host::TVariant& value) { return value.AsBoolean(); }
    static void Describe(host::TPublishedProperty&) {}
    static std::string Problem(TParameter) { return {}; }
};

// A 32-bit count that is never negative (a release number); a stored value beyond its range reads as 0.
struct TInt32Setting {
    using TValue = std::int32_t;
    using TParameter = std::int32_t;
    static constexpr host::TPropertyKind Kind = host::TPropertyKind::Integer;
    static constexpr bool Secret = false;

    static TValue Read(host::IGlobalSettings& store, const char* section, const char* key) {
        return store.ReadInteger(section, key);
    }
    static void Write(host::IGlobalSettings& store, const char* section, const char* key, TParameter value) {
        store.WriteInteger(section, key, value);
    }
    static host::TVariant ToVariant(TParameter value) {
        return host::TVariant(static_cast<std::int64_t>(value));
    }
    static TValue FromVariant(const host::TVariant& value) { return static_cast<TValue>(value.AsInt64()); }
    static void Describe(host::TPublishedProperty& property) {
        property.Minimum = 0;
        property.Maximum = std::numeric_limits<TValue>::max();
    }
    static std::string Problem(TParameter) { return {}; }
};

// A host database id (0: none), so never negative.
struct TInt64Setting {
    using TValue = std::int64_t;
    using TParameter = std::int64_t;
    static constexpr host::TPropertyKind Kind = host::TPropertyKind::Integer;
    static constexpr bool Secret = false;

    static TValue Read(host::IGlobalSettings& store, const char* section, const char* key) {
        return store.ReadIntegerDef(section, key, 0);
    }
    static void Write(host::IGlobalSettings& store, const char* section, const char* key, TParameter value) {
        store.WriteInteger(section, key, value);
    }
    static host::TVariant ToVariant(TParameter value) { return host::TVariant(value); }
    static TValue FromVariant(const host::TVariant& value) { return value.AsInt64(); }
    static void Describe(host::TPublishedProperty& property) {
        property.Minimum = 0;
        property.Maximum = std::numeric_limits<TValue>::max();
    }
    static std::string Problem(TParameter) { return {}; }
};

// The provider mode. Only the low byte of the stored integer counts, and the mode is written as a signed
// byte.
struct TModeSetting {
    using TValue = TMediDataMode;
    using TParameter = TMediDataMode;
    static constexpr host::TPropertyKind Kind = host::TPropertyKind::Enumeration;
    static constexpr bool Secret = false;

    static TValue Read(host::IGlobalSettings& store, const char* section, const char* key) {
        const std::int64_t stored = store.ReadIntegerDef(section, key, 0);
        return static_cast<TMediDataMode>(static_cast<std::uint8_t>(stored & 0xFF));
    }
    static void Write(host::IGlobalSettings& store, const char* section, const char* key, TParameter value) {
        store.WriteInteger(section, key, static_cast<std::int64_t>(static_cast<std::int8_t>(value)));
    }
    static host::TVariant ToVariant(TParameter value) {
        return host::TVariant(static_cast<std::int64_t>(value));
    }
    static TValue FromVariant(const host::TVariant& value) {
        return static_cast<TMediDataMode>(value.AsInt64());
    }
    static void Describe(host::TPublishedProperty& property) {
        property.Values = {"MediPort", "MediDataBox"};
    }
    static std::string Problem(TParameter) { return {}; }
};

} // namespace medidata
