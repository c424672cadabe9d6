/*
 * Turns findings into text: the one-line English that monitoring and scripts read, and the words a
 * person reads in German, French, Italian or English. Each finding's key picks a row of Words;
 * Worded copies that row's pattern and replaces every placeholder in braces with one of the
 * finding's values or, for "{parts}", with the texts of its parts, worded the same way. The list
 * forms join single findings with "; ". A key missing from Words is itself used as the pattern.
 */
#include "Finding.hpp"

#include "SwissTime.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>

namespace hostapp {

namespace {

struct TFindingWords {
    // Matched exactly; WordsOf returns the first row with this key.
    std::string_view Key;
    // For monitoring and scripts; the console's English when there is none of its own.
    std::string_view Monitoring;
    // Indexed by the value of TLanguage, so TLanguage's values must follow this order; an empty
    // entry falls back to Monitoring.
    std::array<std::string_view, 4> Shown; // German, French, Italian, English ("" for Monitoring)
};

// "{1}" is the first value; "{1:moment}" and "{1:date}" a value that is a moment or a day, shown in Swiss
// time; "{parts}" the parts of a list finding.
constexpr TFindingWords Words[] = {
    {"no service",
     "no service is running",
     {"Der Dienst läuft nicht", "Le service ne fonctionne pas", "Il servizio non è in funzione", ""}},
    {"silent since",
     "the service has not been heard of since {1:moment} (it hangs, or was stopped)",
     {"Vom Dienst kam seit {1:moment} kein Lebenszeichen (er hängt oder wurde angehalten)",
      "Le service ne donne plus signe de vie depuis le {1:moment} (il est bloqué ou a été arrêté)",
      "Il servizio non dà segni di vita dal {1:moment} (è bloccato o è stato fermato)", ""}},
    {"silent future",
     "the service was last heard of at {1:moment}, which lies in the future: the clock was set back, and the "
     "service has not been heard of since (it hangs, or was stopped)",
     {"Das letzte Lebenszeichen des Dienstes ({1:moment}) liegt in der Zukunft: Die Uhr wurde "
      "zurückgestellt, "
      "und seither kam keines (er hängt oder wurde angehalten)",
      "Le dernier signe de vie du service ({1:moment}) est dans le futur: l'horloge a été reculée et le "
      "service ne s'est plus manifesté depuis (il est bloqué ou a été arrêté)",
      "L'ultimo segno di vita del servizio ({1:moment}) è nel futuro: l'orologio è stato spostato indietro e "
      "da allora il servizio tace (è bloccato o è stato fermato)",
      ""}},
    {"outbox problem",
     "{1}",
     {"Problem mit dem Ausgangsordner: {1}", "Problème avec le dossier d'envoi: {1}",
      "Problema con la cartella d'invio: {1}", "Problem with the outbox: {1}"}},
    {"failures in row",
     "the last {1} operations failed",
     {"Die letzten {1} Vorgänge sind fehlgeschlagen", "Les {1} dernières opérations ont échoué",
      "Le ultime {1} operazioni sono fallite", ""}},
    {"certificate expired",
     "the client certificate ran out on {1:date}: nothing can be sent until a new one is imported",
     {"Das Zertifikat der Praxis ist am {1:date} abgelaufen: Bis ein neues eingelesen ist, kann nichts "
      "versandt werden",
      "Le certificat du cabinet a expiré le {1:date}: rien ne peut être envoyé avant qu'un nouveau soit "
      "importé",
      "Il certificato dello studio è scaduto il {1:date}: nulla può essere inviato finché non se ne importa "
      "uno nuovo",
      ""}},
    {"certificate expires",
     "the client certificate runs out in {1} days, on {2:date}",
     {"Das Zertifikat der Praxis läuft in {1} Tagen ab, am {2:date}",
      "Le certificat du cabinet expire dans {1} jours, le {2:date}",
      "Il certificato dello studio scade tra {1} giorni, il {2:date}", ""}},
    {"not configured",
     "not configured: {parts}",
     {"Nicht eingerichtet: {parts}", "Pas configuré: {parts}", "Non configurato: {parts}", ""}},
    {"gap mode",
     "no mode (MediDataBox or MediPort)",
     {"keine Betriebsart (MediDataBox oder MediPort)", "aucun mode (MediDataBox ou MediPort)",
      "nessuna modalità (MediDataBox o MediPort)", ""}},
    {"gap address",
     "no Box address (BaseURL)",
     {"keine Adresse der Box", "aucune adresse de la Box", "nessun indirizzo della Box", "no Box address"}},
    {"gap user",
     "no Box user (MediDataUsername)",
     {"kein Benutzername der Box", "aucun nom d'utilisateur de la Box", "nessun nome utente della Box",
      "no Box user name"}},
    {"gap password",
     "no Box password (MediDataPassword)",
     {"kein Passwort der Box", "aucun mot de passe de la Box", "nessuna password della Box",
      "no Box password"}},
    {"gap certificate",
     "no client certificate ('medidata-host cert import')",
     {"kein Zertifikat", "aucun certificat", "nessun certificato", "no client certificate"}},
    {"items need action",
     "{1} items need action",
     {"{1} Dokumente brauchen Ihr Handeln", "{1} documents demandent une action",
      "{1} documenti richiedono un intervento", ""}},
    {"refused files",
     "{1} outbox files were refused",
     {"{1} Dateien im Ausgangsordner wurden abgewiesen", "{1} fichiers du dossier d'envoi ont été refusés",
      "{1} file della cartella d'invio sono stati rifiutati", ""}},
    {"box notifications",
     "{1} notifications of the MediData Box ask for something",
     {"{1} Meldungen der MediData-Box verlangen etwas von Ihnen",
      "{1} notifications de la MediData Box demandent quelque chose",
      "{1} notifiche della MediData Box chiedono qualcosa", ""}},
    {"waiting files",
     "{1} outbox files wait and are not taken (the service cannot use its database?)",
     {"{1} Dateien im Ausgangsordner warten und werden nicht übernommen (kann der Dienst seine Datenbank "
      "nicht nutzen?)",
      "{1} fichiers attendent dans le dossier d'envoi sans être pris (le service ne peut-il pas utiliser sa "
      "base de données?)",
      "{1} file attendono nella cartella d'invio senza essere presi (il servizio non può usare la sua banca "
      "dati?)",
      ""}},
    {"all well",
     "the service is running and nothing needs action",
     {"Der Dienst läuft, nichts braucht Ihr Handeln", "Le service fonctionne, rien à faire",
      "Il servizio è in funzione, nessun intervento necessario", ""}},
    {"action in doubt",
     "in doubt: look in the MediData Box whether {1} arrived (it went out, and no answer said whether the "
     "Box "
     "took it), then 'medidata-host items settle {2} --arrived' or 'medidata-host items settle {2} "
     "--not-arrived' (it is then sent again)",
     {"Ungewiss: {3} ging hinaus, aber keine Antwort sagte, ob die MediData-Box es angenommen hat. Schauen "
      "Sie in der Box nach und sagen Sie hier, was Sie gefunden haben",
      "Incertain: {3} est parti, mais aucune réponse n'a dit si la MediData Box l'a accepté. Regardez dans "
      "la Box et indiquez ici ce que vous avez trouvé",
      "Incerto: {3} è partito, ma nessuna risposta ha detto se la MediData Box l'ha accettato. Guardate "
      "nella Box e indicate qui cosa avete trovato",
      "In doubt: {3} went out, and no answer said whether the MediData Box took it. Look in the Box and say "
      "here what you found"}},
    {"action given up",
     "not sent (given up): correct it, then 'medidata-host send --item {1}'",
     {"Nicht versandt (aufgegeben): Korrigieren Sie die Rechnung und versuchen Sie es erneut",
      "Non envoyé (abandonné): corrigez la facture et réessayez",
      "Non inviato (abbandonato): correggete la fattura e riprovate",
      "Not sent (given up): correct the invoice and retry"}},
    {"action delivery failed",
     "delivery failed: see the MediData Box's reason, correct the invoice and send it anew",
     {"Zustellung fehlgeschlagen: Lesen Sie den Grund in der MediData-Box, korrigieren Sie die Rechnung und "
      "senden Sie sie neu",
      "Distribution échouée: lisez le motif dans la MediData Box, corrigez la facture et envoyez-la à "
      "nouveau",
      "Consegna fallita: leggete il motivo nella MediData Box, correggete la fattura e inviatela di nuovo",
      ""}},
    {"action delivery unknown",
     "delivery unknown: the MediData Box took {1} without a reference to ask about it by; do not send it "
     "again. Look in the Box what became of it: 'medidata-host items settle {2} --arrived --reference REF' "
     "lets 'poll' follow it, 'medidata-host items done {2}' ends this notice",
     {"Zustellung unbekannt: Die MediData-Box nahm {3} ohne Referenz an. Nicht erneut senden. Schauen Sie in "
      "der Box nach; mit der Referenz aus der Box verfolgt der Dienst die Zustellung",
      "Distribution inconnue: la MediData Box a accepté {3} sans référence. Ne pas le renvoyer. Regardez "
      "dans la Box; avec la référence de la Box, le service suit la distribution",
      "Consegna sconosciuta: la MediData Box ha accettato {3} senza riferimento. Non inviarlo di nuovo. "
      "Guardate nella Box; con il riferimento della Box il servizio segue la consegna",
      "Delivery unknown: the MediData Box took {3} without a reference. Do not send it again. Look in the "
      "Box; with the Box's reference the service follows the delivery"}},
    {"action rejected",
     "rejected: {1} from {2}",
     {"Abgelehnt: {4} von {3}", "Refusé: {4} de {3}", "Respinto: {4} da {3}", "Rejected: {4} from {3}"}},
    {"action pending",
     "pending: {1} from {2}",
     {"Offen, der Versicherer braucht etwas von Ihnen: {4} von {3}",
      "En suspens, l'assureur attend quelque chose de vous: {4} de {3}",
      "In sospeso, l'assicuratore attende qualcosa da voi: {4} da {3}",
      "Pending, the insurer needs something from you: {4} from {3}"}},
};

// A linear search of the table, with nullptr for a key it does not hold.
const TFindingWords* WordsOf(std::string_view key) {
    const auto found = std::find_if(std::begin(Words), std::end(Words),
                                    [key](const TFindingWords& row) { return row.Key == key; });
    return found == std::end(Words) ? nullptr : found;
}

// Monitoring always takes a row's Monitoring pattern and shows values as they are; Shown takes the
// language's pattern and turns moments and dates into Swiss time.
enum class TStyle { Monitoring, Shown };

// The words of a finding's key for the reader: the language's own, else the monitoring English; a key
// without words is shown as it is.
std::string_view PatternOf(std::string_view key, TLanguage language, TStyle style) {
    // A key without a row is its own pattern, and Worded still scans it for placeholders.
    const TFindingWords* words = WordsOf(key);
    if (!words) {
        return key;
    }
    // For "all well" in English the entry is empty, so its Monitoring text is shown.
    const std::string_view shown = words->Shown[static_cast<int>(language)];
    return style == TStyle::Shown && !shown.empty() ? shown : words->Monitoring;
}

// Declared ahead because WordedParts and Worded call each other: a "{parts}" placeholder words
// every part in turn.
std::string Worded(const TFinding& finding, TLanguage language, TStyle style);

// Parts join with ", ", a list of findings with "; ": "not configured" with parts "gap mode" and
// "gap user" gives "not configured: no mode (MediDataBox or MediPort), no Box user
// (MediDataUsername)".
std::string WordedParts(const TFinding& finding, TLanguage language, TStyle style) {
    std::string parts;
    for (const TFinding& part : finding.Parts) {
        if (!parts.empty()) {
            parts += ", ";
        }
        parts += Worded(part, language, style);
    }
    return parts;
}

// One placeholder's text: "1", "2:moment", "parts".
std::string Placeholder(const TFinding& finding, std::string_view name, TLanguage language, TStyle style) {
    // "parts" is matched whole before any number is read from it.
    if (name == "parts") {
        return WordedParts(finding, language, style);
    }
    // For "2:moment" the kind is "moment" and the number "2"; for "1" the kind is empty.
    const std::string_view kind =
        name.find(':') == std::string_view::npos ? "" : name.substr(name.find(':') + 1);
    const std::string_view number = name.substr(0, name.find(':'));
    std::size_t index = 0;
    // A number that does not parse leaves index at 0, so its placeholder becomes empty text.
    std::from_chars(number.data(), number.data() + number.size(), index);
    // Numbers start at 1; one beyond the finding's values, such as "{3}" with two values, also
    // gives empty text.
    if (index == 0 || index > finding.Values.size()) {
        return {};
    }
    const std::string& value = finding.Values[index - 1];
    // Any non-empty kind, "moment" and "date" alike, goes through SwissDateTime, and only in Shown
    // style; monitoring keeps the stored value.
    return style == TStyle::Shown && !kind.empty() ? SwissDateTime(value) : value;
}

// "the last {1} operations failed" with the values {"3"} gives "the last 3 operations failed".
std::string Worded(const TFinding& finding, TLanguage language, TStyle style) {
    const std::string_view pattern = PatternOf(finding.Key, language, style);
    std::string text;
    for (std::size_t at = 0; at < pattern.size();) {
        const std::size_t open = pattern.find('{', at);
        // The search for "}" starts at the "{", so braces do not nest: in "{a{b}" the name is
        // "a{b".
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        // No "{" left, or a "{" without a closing "}": the rest is copied as it is and the loop
        // ends.
        if (close == std::string_view::npos) {
            text.append(pattern.substr(at));
            break;
        }
        text.append(pattern.substr(at, open - at));
        // The text between the braces, without them, names the placeholder: "1:date" for
        // "{1:date}".
        text += Placeholder(finding, pattern.substr(open + 1, close - open - 1), language, style);
        // Scanning goes on after the "}", so what a placeholder was replaced with is never scanned
        // again.
        at = close + 1;
    }
    return text;
}

std::string Joined(const std::vector<TFinding>& findings,
                   const std::function<std::string(const TFinding&)>& word) {
    std::string text;
    for (const TFinding& finding : findings) {
        // The separator is added only once the text is no longer empty, so a first finding that
        // words to nothing gets no "; " before the next.
        text += (text.empty() ? "" : "; ") + word(finding);
    }
    return text;
}

} // namespace

// Always the English Monitoring pattern, whatever language the reader uses.
std::string MonitoringText(const TFinding& finding) {
    return Worded(finding, TLanguage::English, TStyle::Monitoring);
}

// Falls back to the Monitoring pattern when the language has no words of its own for the key.
std::string FindingText(const TFinding& finding, TLanguage language) {
    return Worded(finding, language, TStyle::Shown);
}

// One line for monitoring: "no service is running; the last 3 operations failed".
std::string MonitoringText(const std::vector<TFinding>& findings) {
    return Joined(findings, [](const TFinding& finding) { return MonitoringText(finding); });
}

// Each finding is worded in the same language, joined with "; ".
std::string FindingText(const std::vector<TFinding>& findings, TLanguage language) {
    return Joined(findings, [language](const TFinding& finding) { return FindingText(finding, language); });
}

} // namespace hostapp
