// The data module's components with the values its form carries.
#include "module/_dmMediPortMain.hpp"

namespace medidata {

namespace {

// One constant names German in the language list, the active language, the locale key and every
// German translation, so they cannot drift apart.
constexpr const char* German = "German";

void SetUpProviderClient(host::TCRMEDocumentCommunicationProviderClient& client) {
    // This item becomes CommProviders(0), whose caption, class and interval ConfigureProviderItem
    // later overwrites for a known mode.
    host::TNxCommunicationProviderItem& item = client.AddProvider();
    item.CommType = host::TCommType::cmmtFile;
    item.Options = {host::cmmoSingelSupported,
                    host::commDeliveryCheck,
                    host::commCanSend,
                    host::commCanRetreive,
                    host::cmmoAttachementsSupported,
                    host::cmmoAllowClientBackgroundTransfer,
                    host::cmmoAllowServerBackgroundTransfer,
                    host::cmmoAllowBackgroundDeliveryCheck};
    item.Caption = "MediData";
    // A default of one hour, replaced per road when the stored mode is known.
    item.RetreiveCheckInterval = 3600000;
    item.Identifier = ProviderItemIdentifier;
    // The host address field that holds an address's MediData GLN.
    item.ActionFunctionParameterFields = {"pravelgln"};
    // The caption shown for the GLN parameter field named above.
    item.PrepareParameterFieldCaption = "GLN-Nummer";
}

void SetUpFormManager(host::TNxPluginFormManager& formManager) {
    formManager.ModuleTitle = "MediData";
    host::TPluginFormEntry configurationForm;
    configurationForm.LoadingType = host::TPluginFormLoadingType::pfldTemporary;
    configurationForm.FormClassName = "TfrmMediPortConfig";
    configurationForm.MenuSection = "Konfiguration";
    configurationForm.MenuTitle = "MediData";
    configurationForm.GlobalMenuIconIndex = 40;
    formManager.Forms.push_back(configurationForm);
}

void SetUpLanguages(host::TTesselLang& lang) {
    lang.Languages = {German, "English", "French", "Italian"};
    lang.ActiveLanguage = German;
    lang.LocaleSettings[German] = host::TLocaleSettings{"SFr.", "'", ".", "dd.MM.yyyy", "hh:mm"};

    // Only German texts are given for the dialog captions and buttons.
    const std::pair<const char*, const char*> dialogTexts[] = {
        {"SMsgDlgWarning", "Warnung"},
        {"SMsgDlgError", "Fehler"},
        {"SMsgDlgInformation", "Information"},
        {"SMsgDlgConfirm", "Bestätigung"},
        {"SMsgDlgYes", "&Ja"},
        {"SMsgDlgNo", "&Nein"},
        {"SMsgDlgOK", "OK"},
        {"SMsgDlgCancel", "Abbrechen"},
        {"SMsgDlgAbort", "&Abbrechen"},
        {"SMsgDlgRetry", "&Wiederholen"},
        {"SMsgDlgIgnore", "&Ignorieren"},
        {"SMsgDlgClose", "&Schliessen"},
    };
    for (const auto& [key, text] : dialogTexts) {
        lang.SetTranslation(key, German, text);
    }
    // The %s is filled in by whoever formats this text. Only German and English are supplied.
    lang.SetTranslation("IDS_AccessTo", German, "Zugriff auf %s");
    lang.SetTranslation("IDS_AccessTo", "English", "Access to %s");

    // The keys address component properties by path. Index [0] is the single provider item and the
    // single form added in SetUpProviderClient and SetUpFormManager, and the German values repeat
    // what those functions set.
    const std::pair<const char*, const char*> componentTexts[] = {
        {"NxPluginFormManager.ModuleTitle", "MediData"},
        {"CRMEDocumentCommunicationProviderClient.CommProviders[0].Caption", "MediData"},
        {"NxPluginFormManager.Forms[0].MenuSection", "Konfiguration"},
        {"NxPluginFormManager.Forms[0].MenuTitle", "MediData"},
        {"CRMEDocumentCommunicationProviderClient.CommProviders[0].ActionFunctionParameterFields",
         "pravelgln"},
        {"CRMEDocumentCommunicationProviderClient.CommProviders[0].PrepareParameterFieldCaption",
         "GLN-Nummer"},
    };
    for (const auto& [key, text] : componentTexts) {
        lang.SetTranslation(key, German, text);
    }
}

} // namespace

void TdmMediPortMain::BuildComponents() {
    // Each component gets this data module as its owner and is held in a member. The language
    // component is set up first.
    siLang = std::make_unique<host::TTesselLang>(this);
    SetUpLanguages(*siLang);
    CRMEDocumentCommunicationProviderClient =
        std::make_unique<host::TCRMEDocumentCommunicationProviderClient>(this);
    SetUpProviderClient(*CRMEDocumentCommunicationProviderClient);
    NxPluginFormManager = std::make_unique<host::TNxPluginFormManager>(this);
    SetUpFormManager(*NxPluginFormManager);
    // An empty address plug-in component: the module only needs its access to the host's plug-in.
    RirovadovOriDedavu = std::make_unique<host::TRirovadovOriDedavu>(this);
}

} // namespace medidata
