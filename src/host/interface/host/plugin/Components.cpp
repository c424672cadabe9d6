/*
 * Implements three host components. The form manager and the translation table only name
 * themselves when constructed. The translation table stores texts by key and then by language, and
 * resolves a lookup through a chain of fallbacks. RirovadovOriDedavu hands modules the host's
 * address plug-in, which it obtains through FindMainInterface.
 */
#include "host/core/Exception.hpp"
#include "host/plugin/AddressPluginComponent.hpp"
#include "host/plugin/ClientPlugin.hpp"
#include "host/plugin/FormManager.hpp"
#include "host/plugin/TesselLang.hpp"

namespace host {

TNxPluginFormManager::TNxPluginFormManager(TComponent* AOwner) : TComponent(AOwner, "NxPluginFormManager") {}
TNxPluginFormManager::~TNxPluginFormManager() = default;

TTesselLang::TTesselLang(TComponent* AOwner) : TComponent(AOwner, "siLang") {}
TTesselLang::~TTesselLang() = default;

void TTesselLang::SetTranslation(const std::string& key, const std::string& language, std::string text) {
    // operator[] creates the key's inner map on first use; a second call for the same key and
    // language replaces the text.
    FTranslations[key][language] = std::move(text);
}

std::string TTesselLang::Translate(const std::string& key, const std::string& language) const {
    const auto entry = FTranslations.find(key);
    if (entry == FTranslations.end()) {
        return key;
    }
    if (const auto text = entry->second.find(language); text != entry->second.end()) {
        return text->second;
    }
    // Languages are tried in list order: with Languages {"de","en"} and only an "en" text, a
    // request for "fr" returns the "en" text; an empty Languages goes straight to the key.
    for (const auto& fallback : Languages) {
        if (const auto text = entry->second.find(fallback); text != entry->second.end()) {
            return text->second;
        }
    }
    return key;
}

std::string TTesselLang::Translate(const std::string& key) const {
    return Translate(key, ActiveLanguage);
}

TRirovadovOriDedavu::TRirovadovOriDedavu(TComponent* AOwner) : TComponent(AOwner, "RirovadovOriDedavu") {}
TRirovadovOriDedavu::~TRirovadovOriDedavu() = default;

std::shared_ptr<IAddressPlugin> TRirovadovOriDedavu::GetPlugin() const {
    auto plugin = FindMainInterface(this)->GetAddressPlugin();
    if (!plugin) {
        // Throwing here means callers never get nullptr back, unlike from GetAddressPlugin itself.
        throw Exception("The host offers no address plug-in");
    }
    return plugin;
}

} // namespace host
