#include "WebText.hpp"

#include "TextTrim.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>
#include <sstream>
#include <vector>

namespace hostapp {

namespace {

struct TLabelRow {
    std::string_view Key;
    std::array<std::string_view, 4> Texts; // German, French, Italian, English
};

// The console's words. A practice's staff read them, so they name what a person sees and does, not the
// module's states.
constexpr TLabelRow Labels[] = {
    {"overview", {"Übersicht", "Aperçu", "Panoramica", "Overview"}},
    {"outgoing", {"Ausgang", "Envois", "Invii", "Outgoing"}},
    {"incoming", {"Eingang", "Réceptions", "Ricezioni", "Incoming"}},
    {"outbox", {"Ausgangsordner", "Dossier d'envoi", "Cartella d'invio", "Outbox"}},
    {"log", {"Protokoll", "Journal", "Protocollo", "Log"}},
    {"configuration", {"Konfiguration", "Configuration", "Configurazione", "Configuration"}},
    {"login", {"Anmelden", "Connexion", "Accedi", "Log in"}},
    {"logout", {"Abmelden", "Déconnexion", "Esci", "Log out"}},
    {"password", {"Passwort", "Mot de passe", "Password", "Password"}},
    {"wrong password", {"Falsches Passwort.", "Mot de passe erroné.", "Password errata.", "Wrong password."}},
    {"too many tries",
     {"Zu viele Versuche. Bitte warten Sie einige Sekunden.",
      "Trop d'essais. Veuillez patienter quelques "
      "secondes.",
      "Troppi tentativi. Attendere qualche secondo.", "Too many tries. Please wait a few seconds."}},
    {"no password set",
     {"Kein Passwort gesetzt: medidata-host web-password", "Aucun mot de passe: medidata-host web-password",
      "Nessuna password: medidata-host web-password", "No password set: medidata-host web-password"}},
    {"service", {"Dienst", "Service", "Servizio", "Service"}},
    {"running", {"läuft", "en marche", "in funzione", "running"}},
    {"not running", {"läuft nicht", "arrêté", "fermo", "not running"}},
    {"needs action", {"Braucht Ihr Handeln", "Action requise", "Richiede un intervento", "Needs action"}},
    {"nothing needs action",
     {"Nichts braucht Ihr Handeln.", "Rien à faire.", "Nessun intervento necessario.",
      "Nothing needs action."}},
    {"last operation", {"Letzter Vorgang", "Dernière opération", "Ultima operazione", "Last operation"}},
    {"last operations", {"Letzte Vorgänge", "Dernières opérations", "Ultime operazioni", "Last operations"}},
    {"last retrieval", {"Letzter Abruf", "Dernière réception", "Ultima ricezione", "Last retrieval"}},
    {"next retrieval", {"Nächster Abruf", "Prochaine réception", "Prossima ricezione", "Next retrieval"}},
    {"queue", {"Warteschlange", "File d'attente", "Coda", "Queue"}},
    {"item", {"Dokument", "Document", "Documento", "Item"}},
    {"subject", {"Betreff", "Objet", "Oggetto", "Subject"}},
    {"sender", {"Absender", "Expéditeur", "Mittente", "Sender"}},
    {"receiver", {"Empfänger", "Destinataire", "Destinatario", "Receiver"}},
    {"sent", {"Versand", "Envoi", "Invio", "Sending"}},
    {"delivery", {"Zustellung", "Distribution", "Consegna", "Delivery"}},
    {"date", {"Datum", "Date", "Data", "Date"}},
    {"attachments", {"Anhänge", "Pièces jointes", "Allegati", "Attachments"}},
    {"reference", {"Referenz", "Référence", "Riferimento", "Reference"}},
    {"history", {"Verlauf", "Historique", "Cronologia", "History"}},
    {"all", {"Alle", "Tous", "Tutti", "All"}},
    {"in doubt", {"ungewiss", "incertain", "incerto", "in doubt"}},
    {"unknown", {"unbekannt", "inconnu", "sconosciuto", "unknown"}},
    {"failed", {"fehlgeschlagen", "échoué", "fallito", "failed"}},
    {"sent today", {"heute versandt", "envoyé aujourd'hui", "inviato oggi", "sent today"}},
    {"state 0", {"nicht versandt", "non envoyé", "non inviato", "not sent"}},
    {"state 1", {"in Bearbeitung", "en cours", "in corso", "in progress"}},
    {"state 2", {"erledigt", "terminé", "completato", "done"}},
    {"state 3", {"fehlgeschlagen", "échoué", "fallito", "failed"}},
    {"state 4", {"ungewiss", "incertain", "incerto", "in doubt"}},
    {"state 5", {"unbekannt", "inconnue", "sconosciuta", "unknown"}},
    {"arrived",
     {"Ist in der MediData-Box angekommen", "Est arrivé dans la MediData Box",
      "È arrivato nella MediData Box", "Arrived in the MediData Box"}},
    {"not arrived", {"Ist nicht angekommen", "N'est pas arrivé", "Non è arrivato", "Did not arrive"}},
    {"send again", {"Erneut senden", "Renvoyer", "Invia di nuovo", "Send again"}},
    {"send again risk",
     {"Die MediData-Box hält dieses Dokument vielleicht schon. Erneut senden kann die Rechnung dem "
      "Versicherer "
      "doppelt zustellen. Prüfen Sie zuerst in der MediData-Box, ob es angekommen ist.",
      "La MediData Box détient peut-être déjà ce document. Le renvoyer peut facturer l'assureur deux fois. "
      "Vérifiez d'abord dans la MediData Box s'il est arrivé.",
      "La MediData Box potrebbe già avere questo documento. Inviarlo di nuovo può fatturare l'assicuratore "
      "due "
      "volte. Verificate prima nella MediData Box se è arrivato.",
      "The MediData Box may already hold this item. Sending it again may bill the insurer twice. Look in the "
      "MediData Box first whether it arrived."}},
    {"confirm send again",
     {"Trotzdem erneut senden", "Renvoyer quand même", "Invia comunque di nuovo", "Send again anyway"}},
    {"retry", {"Erneut versuchen", "Réessayer", "Riprova", "Retry"}},
    {"done", {"Erledigt", "Traité", "Evaso", "Done"}},
    {"response", {"Antwort", "Réponse", "Risposta", "Response"}},
    {"download xml", {"XML herunterladen", "Télécharger le XML", "Scarica XML", "Download XML"}},
    {"download pdf", {"PDF herunterladen", "Télécharger le PDF", "Scarica PDF", "Download PDF"}},
    {"decision", {"Entscheid", "Décision", "Decisione", "Decision"}},
    {"refused files", {"Abgewiesene Dateien", "Fichiers refusés", "File rifiutati", "Refused files"}},
    {"file", {"Datei", "Fichier", "File", "File"}},
    {"reason", {"Grund", "Motif", "Motivo", "Reason"}},
    {"acknowledge", {"Zur Kenntnis genommen", "Pris connaissance", "Preso atto", "Acknowledge"}},
    {"no refused files",
     {"Keine abgewiesenen Dateien.", "Aucun fichier refusé.", "Nessun file rifiutato.", "No refused files."}},
    {"level", {"Stufe", "Niveau", "Livello", "Level"}},
    {"since", {"Seit", "Depuis", "Dal", "Since"}},
    {"show", {"Anzeigen", "Afficher", "Mostra", "Show"}},
    {"older", {"Ältere", "Plus anciens", "Più vecchi", "Older"}},
    {"error", {"Fehler", "Erreur", "Errore", "Error"}},
    {"warning", {"Warnung", "Avertissement", "Avviso", "Warning"}},
    {"info", {"Information", "Information", "Informazione", "Information"}},
    {"save", {"Speichern", "Enregistrer", "Salva", "Save"}},
    {"saved", {"Gespeichert", "Enregistré", "Salvato", "Saved"}},
    {"not set", {"nicht gesetzt", "non défini", "non impostato", "not set"}},
    {"set", {"gesetzt", "défini", "impostato", "set"}},
    {"setting Mode", {"Betriebsart", "Mode de fonctionnement", "Modalità", "Mode"}},
    {"setting BaseURL",
     {"Adresse der Box", "Adresse de la Box", "Indirizzo della Box", "Address of the Box"}},
    {"setting MediDataUsername",
     {"Benutzername der Box", "Nom d'utilisateur de la Box", "Nome utente della Box", "Box user name"}},
    {"setting MediDataPassword",
     {"Passwort der Box", "Mot de passe de la Box", "Password della Box", "Box password"}},
    {"setting ClientID",
     {"Client-ID der Box", "ID client de la Box", "ID client della Box", "Box client ID"}},
    {"setting SenderEan",
     {"GLN der Praxis (Absender)", "GLN du cabinet (expéditeur)", "GLN dello studio (mittente)",
      "Practice GLN (sender)"}},
    {"setting CertificateEan",
     {"GLN des Zertifikatsinhabers (leer: die der Praxis)",
      "GLN du titulaire du certificat (vide: celui du cabinet)",
      "GLN del titolare del certificato (vuoto: quello dello studio)",
      "GLN of the certificate holder (empty: the practice's)"}},
    {"setting PartnerAssignmentID",
     {"Partnerzuordnung für neue MediData-Adressen",
      "Attribution de partenaire des nouvelles adresses MediData",
      "Assegnazione partner dei nuovi indirizzi MediData", "Partner assignment of new MediData addresses"}},
    {"setting TestMode",
     {"Testbetrieb (Rechnungen gehen als Test)", "Mode test (les factures partent en test)",
      "Modalità test (le fatture partono come test)", "Test mode (invoices go out as tests)"}},
    {"setting EnablePrintCenter",
     {"PrintCenter nutzen (Kopie an Patienten)", "Utiliser PrintCenter (copie au patient)",
      "Usare PrintCenter (copia al paziente)", "Use PrintCenter (copy to the patient)"}},
    {"setting AutoEnablePrintCenter",
     {"Jede Rechnung auch über PrintCenter an Patienten", "Chaque facture aussi au patient par PrintCenter",
      "Ogni fattura anche al paziente tramite PrintCenter",
      "Every invoice also to the patient through PrintCenter"}},
    {"setting RetrMessages",
     {"Antworten und Meldungen abholen", "Recevoir réponses et notifications",
      "Ricevere risposte e notifiche", "Take in responses and notifications"}},
    {"setting JournalTaskPresetDBID",
     {"Aufgabenvorlage für Antworten (0: keine)", "Modèle de tâche pour les réponses (0: aucun)",
      "Modello di compito per le risposte (0: nessuno)", "Task preset for responses (0: none)"}},
    {"setting BillAnswereActionTypeDBID",
     {"Aktionsart für Antworten (0: keine)", "Type d'action pour les réponses (0: aucun)",
      "Tipo di azione per le risposte (0: nessuno)", "Action type for responses (0: none)"}},
    {"setting CertPassword",
     {"Passwort des Zertifikats", "Mot de passe du certificat", "Password del certificato",
      "Certificate password"}},
    {"setting CertRelease",
     {"Ausgabe des Zertifikats", "Version du certificat", "Versione del certificato", "Certificate release"}},
    {"group connection",
     {"Verbindung zur MediData-Box", "Connexion à la MediData Box", "Connessione alla MediData Box",
      "Connection to the MediData Box"}},
    {"group practice", {"Praxis", "Cabinet", "Studio", "Practice"}},
    {"group sending", {"Versand", "Envoi", "Invio", "Sending"}},
    {"group receiving", {"Empfang", "Réception", "Ricezione", "Receiving"}},
    {"group certificate", {"Zertifikat", "Certificat", "Certificato", "Certificate"}},
    {"mode explained",
     {"MediDataBox: das Modul spricht selbst mit der MediData-Box (alle 5 Minuten). MediPort: es steuert den "
      "installierten MediPort-Client (jede Stunde). Die Änderung gilt nach dem nächsten Start des Dienstes.",
      "MediDataBox: le module parle lui-même à la MediData Box (toutes les 5 minutes). MediPort: il pilote "
      "le "
      "client MediPort installé (toutes les heures). Le changement vaut après le prochain démarrage du "
      "service.",
      "MediDataBox: il modulo parla direttamente con la MediData Box (ogni 5 minuti). MediPort: comanda il "
      "client MediPort installato (ogni ora). La modifica vale dopo il prossimo avvio del servizio.",
      "MediDataBox: the module talks to the MediData Box itself (every 5 minutes). MediPort: it drives the "
      "installed MediPort client (every hour). The change takes effect when the service starts again."}},
    {"certificate file",
     {"Zertifikatsdatei (.pfx)", "Fichier de certificat (.pfx)", "File del certificato (.pfx)",
      "Certificate file (.pfx)"}},
    {"certificate password",
     {"Passwort des Zertifikats", "Mot de passe du certificat", "Password del certificato",
      "Certificate password"}},
    {"upload", {"Hochladen", "Téléverser", "Carica", "Upload"}},
    {"subject name", {"Inhaber", "Titulaire", "Titolare", "Subject"}},
    {"issuer", {"Aussteller", "Émetteur", "Emittente", "Issuer"}},
    {"expires", {"Gültig bis", "Valable jusqu'au", "Valido fino al", "Expires"}},
    {"no certificate",
     {"Kein Zertifikat gespeichert.", "Aucun certificat enregistré.", "Nessun certificato salvato.",
      "No certificate stored."}},
    {"test connection",
     {"Verbindung testen", "Tester la connexion", "Verifica connessione", "Test the connection"}},
    {"directory",
     {"Teilnehmerverzeichnis", "Répertoire des participants", "Elenco dei partecipanti",
      "Participant directory"}},
    {"refused", {"Abgelehnt", "Refusé", "Rifiutato", "Refused"}},
    {"forbidden",
     {"Die Anfrage wurde abgewiesen (Formular abgelaufen). Bitte laden Sie die Seite neu.",
      "La requête a été refusée (formulaire expiré). Veuillez recharger la page.",
      "La richiesta è stata rifiutata (modulo scaduto). Ricaricare la pagina.",
      "The request was refused (the form expired). Please reload the page."}},
    {"not found", {"Nicht gefunden.", "Introuvable.", "Non trovato.", "Not found."}},
    {"language", {"Sprache", "Langue", "Lingua", "Language"}},
};

const TLabelRow* FindLabel(std::string_view key) {
    const auto found = std::find_if(std::begin(Labels), std::end(Labels),
                                    [key](const TLabelRow& row) { return row.Key == key; });
    return found == std::end(Labels) ? nullptr : found;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// One entry of Accept-Language: its primary language and its weight (1 unless given).
struct TRange {
    std::string Primary;
    double Weight = 1.0;
};

TRange ParseRange(const std::string& entry) {
    TRange range;
    std::istringstream parts(entry);
    std::string part;
    std::getline(parts, part, ';');
    range.Primary = Lower(Trimmed(part).substr(0, Trimmed(part).find('-')));
    while (std::getline(parts, part, ';')) {
        part = Trimmed(part);
        if (part.rfind("q=", 0) == 0) {
            try {
                range.Weight = std::stod(part.substr(2));
            } catch (const std::exception&) {
                range.Weight = 0;
            }
        }
    }
    return range;
}

} // namespace

TLanguage LanguageOf(std::string_view acceptLanguage) {
    std::vector<TRange> ranges;
    std::istringstream entries{std::string(acceptLanguage)};
    for (std::string entry; std::getline(entries, entry, ',');) {
        ranges.push_back(ParseRange(entry));
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TRange& a, const TRange& b) { return a.Weight > b.Weight; });
    for (const TRange& range : ranges) {
        if (range.Weight <= 0) {
            continue;
        }
        if (range.Primary == "de") {
            return TLanguage::German;
        }
        if (range.Primary == "fr") {
            return TLanguage::French;
        }
        if (range.Primary == "it") {
            return TLanguage::Italian;
        }
        if (range.Primary == "en") {
            return TLanguage::English;
        }
    }
    return TLanguage::German;
}

std::optional<TLanguage> LanguageNamed(std::string_view tag) {
    if (tag == "de" || tag == "fr" || tag == "it" || tag == "en") {
        return LanguageOf(tag);
    }
    return std::nullopt;
}

const char* LanguageTag(TLanguage language) {
    constexpr const char* Tags[] = {"de-CH", "fr-CH", "it-CH", "en"};
    return Tags[static_cast<int>(language)];
}

std::string Label(TLanguage language, std::string_view key) {
    const TLabelRow* row = FindLabel(key);
    return std::string(row ? row->Texts[static_cast<int>(language)] : key);
}

std::string SwissDateTime(const std::string& iso8601) {
    static const std::regex Form(R"((\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}).*)?)");
    std::smatch parts;
    if (!std::regex_match(iso8601, parts, Form)) {
        return iso8601;
    }
    std::string text = parts[3].str() + '.' + parts[2].str() + '.' + parts[1].str();
    if (parts[4].matched) {
        text += ' ' + parts[4].str() + ':' + parts[5].str();
    }
    return text;
}

std::string SwissDateTime(host::TDateTime moment) {
    return SwissDateTime(host::FormatLocalDateTime(moment));
}

} // namespace hostapp
