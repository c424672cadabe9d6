#pragma once

#include "host/core/Api.hpp"
#include "host/core/Component.hpp"

#include <map>
#include <string>
#include <vector>

namespace host {

// How numbers, money and dates are written in one language.
struct HOST_API TLocaleSettings {
    std::string CurrencyString;
    std::string ThousandSeparator;
    std::string DecimalSeparator;
    std::string ShortDateFormat;
    std::string ShortTimeFormat;
};

// A data module's translations: texts by key, one value per language.
class HOST_API TTesselLang : public TComponent {
public:
    explicit TTesselLang(TComponent* AOwner);
    ~TTesselLang() override;

    std::vector<std::string> Languages;
    std::string ActiveLanguage;
    std::map<std::string, TLocaleSettings> LocaleSettings;

    void SetTranslation(const std::string& key, const std::string& language, std::string text);
    // The text in the active language; else in the first language that has one; else the key itself.
    std::string Translate(const std::string& key) const;
    std::string Translate(const std::string& key, const std::string& language) const;

private:
    std::map<std::string, std::map<std::string, std::string>> FTranslations;
};

} // namespace host
