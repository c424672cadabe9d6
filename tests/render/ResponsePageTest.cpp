/*
 * Parameterized browser tests of the rendered response page. Each TPageCase names a fixture and
 * may replace its language attribute; it also lists the headline, texts that must appear and texts
 * that must not. The rendered page is loaded in Chromium, and its visible text and DOM are checked
 * for several things: the headline, the listed texts, and the phrases of its own language and no
 * other; no schema identifiers; outside English, no raw state codes; and no outside references. A
 * separate test renders a fixture whose fields hold markup and checks that the markup stays
 * literal text.
 */
#include "HtmlPage.hpp"
#include "ResponsePages.hpp"
#include "SchemaNames.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

namespace render {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// One table row per page. Name is also the gtest case name and the base name of the saved HTML and
// screenshot. Shown and NotShown are plain substring checks against the visible text.
struct TPageCase {
    const char* Name;
    const char* Fixture;
    const char* Language; // the language the page must speak
    const char* Headline; // the verdict's big line: the amount to read first, or "" where there is none
    std::vector<std::string> Shown;
    // It defaults to empty so most cases can omit it; a case that sets LanguageAttribute must
    // still write {} here.
    std::vector<std::string> NotShown = {};
    // nullptr keeps the fixture's own language; any other value replaces the first language
    // attribute of the XML before rendering.
    const char* LanguageAttribute = nullptr; // put in place of the fixture's language attribute
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TPageCase& page, std::ostream* out) {
    *out << page.Name;
}

// Words that only a page in that language shows.
const std::vector<std::pair<std::string, std::vector<std::string>>> LanguageWords{
    {"de", {"Rechnungsantwort zu Rechnung", "Rückfragen an", "Rechnungsdatum"}},
    {"fr", {"Réponse à la facture", "Questions à", "Date de la facture"}},
    {"it", {"Risposta alla fattura", "Domande a", "Data della fattura"}},
    {"en", {"Response to invoice", "Questions to", "Invoice date"}},
};

// The schemas' states and decisions as codes: a page in German, French or Italian says them in words.
const std::vector<std::string> StateCodes{"unknown",    "ambiguous", "received", "frozen",
                                          "processed",  "granted",   "canceled", "claimed",
                                          "reimbursed", "accepted",  "rejected", "pending"};

// The " | " separator makes several headline elements show as one string; for example {"A", "B"}
// gives "A | B", and no headline element gives "", which matches cases whose Headline is "".
std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : " | ") + text;
    }
    return joined;
}

// Only the first match is replaced (format_first_only), and the pattern matches only lower-case
// values, so overrides work on fixtures that carry lower-case codes.
std::string WithLanguage(const std::string& document, const char* language) {
    if (!language) {
        return document;
    }
    return std::regex_replace(document, std::regex{"language=\"[a-z]+\""},
                              std::string("language=\"") + language + "\"",
                              std::regex_constants::format_first_only);
}

// A whole-word search, so "pending" inside a longer word such as "suspending" does not count;
// `word` goes into the pattern unescaped and must hold no regex metacharacters.
bool HasWord(const std::string& text, const std::string& word) {
    return std::regex_search(text, std::regex{"\\b" + word + "\\b"});
}

class ResponsePage : public testing::TestWithParam<TPageCase> {};

// The language override is applied to the XML before rendering, so the style sheet sees only the
// replaced attribute.
TEST_P(ResponsePage, TheBrowserShowsTheAnswerInTheResponsesLanguage) {
    SKIP_WITHOUT_CHROMIUM();
    const TPageCase& page = GetParam();
    const std::string html = RenderResponse(WithLanguage(Fixture(page.Fixture), page.LanguageAttribute));
    const TShownPage shown = ShowInBrowser(page.Name, html);

    // The headline is read by class from the browser's DOM, not from the visible text, so a
    // matching string elsewhere on the page cannot satisfy it.
    EXPECT_EQ(Joined(TextsOfClass(shown.Dom, "headline")), page.Headline);
    for (const std::string& text : page.Shown) {
        EXPECT_THAT(shown.Text, HasSubstr(text));
    }
    for (const std::string& text : page.NotShown) {
        EXPECT_THAT(shown.Text, Not(HasSubstr(text)));
    }
    // Each language's phrases must appear exactly when it is the page's language; for
    // v500_payant_accepted_en, "Invoice date" must be found and "Rechnungsdatum" must not, though
    // the fixture is German.
    for (const auto& [language, words] : LanguageWords) {
        for (const std::string& word : words) {
            EXPECT_EQ(shown.Text.find(word) != std::string::npos, language == page.Language)
                << "\"" << word << "\" (" << language << ") on a page in " << page.Language;
        }
    }
    // An identifier read from the schema files on the page would mean a field was printed under
    // its raw name.
    for (const std::string& name : CodeNamesOfTheSchemas(MEDIDATA_REFERENCE_DIR)) {
        EXPECT_THAT(shown.Text, Not(HasSubstr(name))) << "a name of the schemas is on the page";
    }
    // English is exempt because words such as "accepted" or "pending" are ordinary English there;
    // in the other languages a whole-word code means a state left untranslated.
    if (std::string(page.Language) != "en") {
        for (const std::string& code : StateCodes) {
            EXPECT_FALSE(HasWord(shown.Text, code)) << "the code " << code << " is not put into words";
        }
    }
    EXPECT_THAT(OutsideReferences(shown.Dom), IsEmpty());
    // After any failure so far, the page's whole visible text is logged once so that the mismatch
    // can be read.
    if (testing::Test::HasFailure()) {
        ADD_FAILURE() << "the page as the browser shows it:\n" << shown.Text;
    }
}

// Several cases reuse a fixture with another language attribute, so the same data is checked in
// each translation. "rm" is expected to fall back to German, and "FR" in capitals is expected to
// give French. The NotShown lists hold raw forms the page must reformat: for example "2345.60"
// must read "2'345.60", "2025-06-03" must read "03.06.2025", and "P30D" must read "30 Tage". In
// the reduced cases, the amount paid must not appear under the due-amount label.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ResponsePage,
    testing::Values(
        TPageCase{"v450_accepted_de",
                  "response450-accepted-de.xml",
                  "de",
                  "Rückerstattung: CHF 2'345.60",
                  {"Angenommen", "Bearbeitungsstand: verarbeitet → vergütet", "Rückerstattung: CHF 2'345.60",
                   "Fälliger Betrag CHF 2'345.60", "Zahlungsfrist 30 Tage",
                   "Zugunsten von Krankenkasse Alpina", "IBAN CH4431999123000889012",
                   "Zahlungszweck Doppelzahlung", "Telefon +41 31 555 20 00", "AHV-Nr. 756.9876.5432.10",
                   "Rechnungsdatum 03.06.2025",
                   // 22:00 UTC on 30 June is past midnight in Switzerland, in summer time
                   "Antwortdatum 01.07.2025", "Behandlungs-ID (APID) AP-77120"},
                  {"2345.60", "2025-06-03", "P30D"}},
        TPageCase{"v450_rejected_fr",
                  "response450-rejected-fr.xml",
                  "fr",
                  "Aucun paiement",
                  {"Refusée", "État du traitement: reçue → annulée", "Aucun paiement",
                   "Veuillez corriger les erreurs et soumettre à nouveau la facture.",
                   "1104 Numéro d'assuré inconnu 1 80756000012345678 80756000012345679",
                   "2310 Date de traitement après la date de facture 4 2025-03-05 2025-03-03",
                   "Interlocuteur Madame Élodie Rochat Téléphone +41 21 555 33 44 E-mail "
                   "elodie.rochat@romande.example",
                   "Date de la réponse 31.03.2025"}},
        TPageCase{"v450_pending_it",
                  "response450-pending-it.xml",
                  "it",
                  "",
                  {"In sospeso", "reclamata → sospesa", "L'assicuratore non ha ancora deciso.",
                   "3002 Rapporto medico richiesto", "3005 Copia della prescrizione richiesta",
                   "Modalità di test", "Richiamo T-2024-1027-M2, 12.12.2024, livello 2",
                   "Data della risposta 01.01.2025"}},
        TPageCase{
            "v500_payant_accepted_de",
            "response500-payant-accepted-de.xml",
            "de",
            "Der Versicherer zahlt: CHF 1'154.81",
            {"Angenommen", "Abrechnungsart: Tiers payant", "eingegangen → bewilligt",
             "Fälliger Betrag: CHF 1'154.81", "Differenz: CHF -182.44",
             "2 von 3 Leistungen geändert; Kürzung der Leistungen: CHF 182.44",
             "1 02.04.2025 007 AA.00.0010 Konsultation, erste 5 Min. 1 18.27 unverändert",
             "2 02.04.2025 007 AA.00.0020 Konsultation, jede weitere 5 Min. 4 → 2 73.08 → 36.54 gekürzt "
             "Höchstens 2 Einheiten je Sitzung",
             "1'245.90 → 1'100.00 gekürzt Preis nach Spezialitätenliste", "Rechnungsbetrag CHF 1'337.25",
             "ZSR-Nr. K123456", "GLN des Standorts 7601000000101",
             "Ansprechperson Marco Huber Telefon +41 31 555 12 34 E-Mail marco.huber@alpina.example"},
            {"1154.81", "1337.25", "2025-04-02"}},
        TPageCase{"v500_garant_notification_fr",
                  "response500-garant-notification-fr.xml",
                  "fr",
                  "",
                  {"Notification", "Mode de facturation: Tiers garant", "reçue → suspendue",
                   "le patient paie la facture", "suspendu jusqu'à réception du rapport d'accident",
                   "5120 Rapport d'accident manquant",
                   "Destinataire de la notification: Fournisseur de prestations", "N° RCC M765432",
                   "Motif Accident"},
                  {"Sans décision"}},
        TPageCase{"v500_rejected_it",
                  "response500-rejected-it.xml",
                  "it",
                  "Nessun pagamento",
                  {"Respinta", "ricevuta → annullata", "Nessun pagamento", "Correggere gli errori",
                   "1201 Numero AVS del paziente non valido 7569999999999 7563456789012",
                   "4410 Posizione tariffale non cumulabile 2 AA.00.0030", "Telefono +41 91 555 60 70"}},
        TPageCase{"v500_soldant_accepted_it",
                  "response500-soldant-accepted-it.xml",
                  "it",
                  "Importo dovuto: CHF 1'910.40",
                  {"Accettata", "Tiers soldant", "Importo dovuto: CHF 1'910.40",
                   "Importo non pagato: CHF 410.40", "Importo del richiamo CHF 20.00",
                   "Termine di pagamento 20 giorni", "QR-fattura senza riferimento",
                   "A favore di Giulia Rossi", "Maternità", "13a settimana di gravidanza 30.09.2024",
                   "rapporto-parto.pdf (Rapporto)", "Tipo Richiamo, Copia"}},
        TPageCase{"v500_payant_accepted_en",
                  "response500-payant-accepted-de.xml",
                  "en",
                  "The insurer pays: CHF 1'154.81",
                  {"Accepted", "Billing form: Third party payer", "received → granted",
                   "Amount due: CHF 1'154.81", "2 of 3 services changed", "reduced"},
                  {"Tiers payant"},
                  "en"},
        TPageCase{"unknown_language_de",
                  "response500-rejected-it.xml",
                  "de",
                  "Keine Zahlung",
                  {"Abgelehnt", "eingegangen → storniert", "Keine Zahlung"},
                  {},
                  "rm"},
        // The insurer pays less than was due: that amount leads, the cut beside it; a line cut to zero says
        // so.
        TPageCase{
            "v500_payant_reduced_de",
            "response500-payant-reduced-de.xml",
            "de",
            "Der Versicherer zahlt: CHF 133.50 (gekürzt um CHF 56.47)",
            {"Fälliger Betrag: CHF 189.97", "2 von 4 Leistungen geändert; Kürzung der Leistungen: CHF 56.47",
             "2 10.06.2025 007 AA.00.0020 Konsultation, jede weitere 5 Min. 4 → 2 73.08 → 36.54 gekürzt",
             "3 10.06.2025 007 AA.05.0010 Aktenstudium in Abwesenheit des Patienten 1 → 0 19.93 → 0.00 "
             "gestrichen, nicht bezahlt Am selben Tag nicht mit Konsultation abrechenbar",
             "Bezahlter Betrag CHF 133.50"},
            {"Fälliger Betrag: CHF 133.50"}},
        TPageCase{"v500_payant_reduced_it",
                  "response500-payant-reduced-de.xml",
                  "it",
                  "L'assicuratore paga: CHF 133.50 (ridotto di CHF 56.47)",
                  {"Modalità di fatturazione: Terzo pagante", "Importo dovuto: CHF 189.97",
                   "19.93 → 0.00 stralciata, non pagata", "73.08 → 36.54 ridotta"},
                  {"Tiers payant"},
                  "it"},
        // The language attribute in capitals is still the page's language.
        TPageCase{"v500_payant_reduced_fr_in_capitals",
                  "response500-payant-reduced-de.xml",
                  "fr",
                  "L'assureur paie: CHF 133.50 (réduit de CHF 56.47)",
                  {"Mode de facturation: Tiers payant", "Montant dû: CHF 189.97",
                   "19.93 → 0.00 supprimée, non payée", "73.08 → 36.54 réduite"},
                  {},
                  "FR"},
        TPageCase{"v500_payant_reduced_en",
                  "response500-payant-reduced-de.xml",
                  "en",
                  "The insurer pays: CHF 133.50 (reduced by CHF 56.47)",
                  {"Billing form: Third party payer", "Amount due: CHF 189.97", "19.93 → 0.00 cut, not paid",
                   "73.08 → 36.54 reduced"},
                  {},
                  "en"},
        TPageCase{"v500_garant_notification_it",
                  "response500-garant-notification-fr.xml",
                  "it",
                  "",
                  {"Notifica", "Modalità di fatturazione: Terzo garante",
                   "Terzo garante: il paziente paga la fattura"},
                  {"Tiers garant"},
                  "it"}),
    [](const testing::TestParamInfo<TPageCase>& info) { return std::string(info.param.Name); });

// The fixture's text fields hold markup; the page must show it as characters, so the visible text
// contains the tags literally and the browser builds none of those elements.
TEST(ResponsePageMarkup, TheDocumentsTextStaysTextInTheBrowser) {
    SKIP_WITHOUT_CHROMIUM();
    const TShownPage shown = ShowInBrowser("markup_fr", RenderResponse(Fixture("response450-markup-fr.xml")));
    EXPECT_THAT(shown.Text, HasSubstr("<script>document.title=\"piraté\"</script><b>gras</b>"));
    EXPECT_THAT(shown.Text, HasSubstr("<img src=x onerror=alert(1)>"));
    EXPECT_THAT(shown.Text, HasSubstr("<a href=\"http://x\">lien</a>"));
    // ElementNames reads the DOM as the browser held it, so an element created while loading would
    // be counted too.
    const std::set<std::string> elements = ElementNames(shown.Dom);
    for (const char* element : {"script", "b", "img", "a"}) {
        EXPECT_EQ(elements.count(element), 0U) << "the document made a <" << element << "> element";
    }
    EXPECT_THAT(OutsideReferences(shown.Dom), IsEmpty());
}

} // namespace
} // namespace render
