/*
 * Supplies the console's words in four languages and picks the language a browser asks for. A
 * constant table maps each key to its German, French, Italian and English text. Label looks a key
 * up by exact match and falls back to the key itself. Worded does the same, then hands the text to
 * FillTemplate with the values numbered from "1". LanguageOf reads an Accept-Language header into
 * weighted entries, orders them by weight and returns the first of the four known languages,
 * German otherwise. LanguageNamed and LanguageTag convert between short tags and the language.
 */
#include "WebText.hpp"

#include "TextTemplate.hpp"
#include "TextTrim.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <vector>

namespace hostapp {

namespace {

// One row of the table: the key the code asks for and its text in each language. Label reads Texts
// at the integer value of TLanguage.
struct TLabelRow {
    // Compared byte for byte with the key asked for, so case and spaces count. "decision " with
    // its trailing space is a key of its own, apart from "decision".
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
    {"user", {"Benutzer", "Utilisateur", "Utente", "User"}},
    {"wrong password",
     {"Falscher Benutzername oder falsches Passwort.", "Nom d'utilisateur ou mot de passe erroné.",
      "Nome utente o password errati.", "Wrong user name or password."}},
    {"too many tries",
     {"Zu viele Versuche. Bitte warten Sie einige Sekunden.",
      "Trop d'essais. Veuillez patienter quelques "
      "secondes.",
      "Troppi tentativi. Attendere qualche secondo.", "Too many tries. Please wait a few seconds."}},
    {"no users",
     {"Kein Benutzer eingerichtet: medidata-host web-password",
      "Aucun utilisateur: medidata-host web-password", "Nessun utente: medidata-host web-password",
      "No user set up: medidata-host web-password"}},
    {"administrators only",
     {"Nur für Administratoren.", "Réservé aux administrateurs.", "Solo per amministratori.",
      "For administrators only."}},
    {"console failed",
     {"Die Konsole konnte die Anfrage nicht ausführen; der Grund steht im Journal des Dienstes.",
      "La console n'a pas pu exécuter la requête; le motif figure dans le journal du service.",
      "La console non ha potuto eseguire la richiesta; il motivo è nel giornale del servizio.",
      "The console could not carry out the request; the reason is in the service's journal."}},
    {"printer busy",
     {"Der Drucker druckt gerade eine andere Antwort. Bitte versuchen Sie es in einigen Sekunden wieder.",
      "L'imprimante imprime une autre réponse. Veuillez réessayer dans quelques secondes.",
      "La stampante sta stampando un'altra risposta. Riprovare tra qualche secondo.",
      "The printer is printing another response. Please try again in a few seconds."}},
    {"nothing to print",
     {"Dieses Dokument hat keine Seite zum Drucken.", "Ce document n'a pas de page à imprimer.",
      "Questo documento non ha una pagina da stampare.", "This item has no page to print."}},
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
    {"severity 0", {"In Ordnung", "En ordre", "In ordine", "OK"}},
    {"severity 1", {"Warnung", "Avertissement", "Avviso", "Warning"}},
    {"severity 2", {"Störung", "Panne", "Guasto", "Critical"}},
    {"severity 3", {"Unbekannt", "Inconnu", "Sconosciuto", "Unknown"}},
    {"decision accepted", {"angenommen", "accepté", "accettato", "accepted"}},
    {"decision rejected", {"abgelehnt", "refusé", "respinto", "rejected"}},
    {"decision pending", {"offen", "en suspens", "in sospeso", "pending"}},
    {"decision notification", {"Mitteilung", "notification", "notifica", "notification"}},
    {"decision ", {"–", "–", "–", "–"}},
    {"shown waiting",
     {"wartet auf den Versand", "en attente d'envoi", "in attesa d'invio", "waiting to be sent"}},
    {"shown sending", {"wird gesendet", "en cours d'envoi", "in invio", "being sent"}},
    {"shown in doubt",
     {"ungewiss: in der MediData-Box angekommen?", "incertain: arrivé dans la MediData Box?",
      "incerto: arrivato nella MediData Box?", "in doubt: did it reach the MediData Box?"}},
    {"shown send failed",
     {"nicht versandt (fehlgeschlagen)", "non envoyé (échec)", "non inviato (fallito)", "not sent (failed)"}},
    {"shown in box",
     {"in der MediData-Box, unterwegs zum Versicherer", "dans la MediData Box, en route vers l'assureur",
      "nella MediData Box, in viaggio verso l'assicuratore",
      "in the MediData Box, on its way to the insurer"}},
    {"shown delivered",
     {"dem Versicherer zugestellt", "distribué à l'assureur", "consegnato all'assicuratore",
      "delivered to the insurer"}},
    {"shown delivery failed",
     {"Zustellung fehlgeschlagen", "distribution échouée", "consegna fallita", "delivery failed"}},
    {"shown delivery unknown",
     {"in der MediData-Box, Zustellung unbekannt", "dans la MediData Box, distribution inconnue",
      "nella MediData Box, consegna sconosciuta", "in the MediData Box, delivery unknown"}},
    {"shown accepted",
     {"vom Versicherer angenommen", "accepté par l'assureur", "accettato dall'assicuratore",
      "accepted by the insurer"}},
    {"shown rejected",
     {"vom Versicherer abgelehnt", "refusé par l'assureur", "respinto dall'assicuratore",
      "rejected by the insurer"}},
    {"shown pending",
     {"beim Versicherer offen", "en suspens chez l'assureur", "in sospeso presso l'assicuratore",
      "pending at the insurer"}},
    {"patient", {"Patient", "Patient", "Paziente", "Patient"}},
    {"bill number", {"Rechnungsnummer", "N° de facture", "N. fattura", "Bill number"}},
    {"amount", {"Betrag (CHF)", "Montant (CHF)", "Importo (CHF)", "Amount (CHF)"}},
    {"state", {"Stand", "État", "Stato", "State"}},
    {"insurer", {"Versicherer", "Assureur", "Assicuratore", "Insurer"}},
    {"sent on", {"Versandt am", "Envoyé le", "Inviato il", "Sent on"}},
    {"received on", {"Erhalten am", "Reçu le", "Ricevuto il", "Received on"}},
    {"search", {"Suchen", "Rechercher", "Cerca", "Search"}},
    {"search hint",
     {"Rechnungsnummer, Patient oder Empfänger", "N° de facture, patient ou destinataire",
      "N. fattura, paziente o destinatario", "Bill number, patient or receiver"}},
    {"no items", {"Keine Dokumente.", "Aucun document.", "Nessun documento.", "No items."}},
    {"newest only",
     {"Gezeigt werden die neuesten {1}. Ältere finden Sie über die Suche.",
      "Seuls les {1} plus récents sont affichés. Utilisez la recherche pour les plus anciens.",
      "Sono mostrati i {1} più recenti. Usate la ricerca per quelli più vecchi.",
      "The newest {1} are shown. Search to find older ones."}},
    {"its response",
     {"Antwort des Versicherers", "Réponse de l'assureur", "Risposta dell'assicuratore",
      "The insurer's response"}},
    {"its invoice",
     {"Zugehörige Rechnung", "Facture correspondante", "Fattura corrispondente", "The invoice"}},
    {"operation send", {"Versand", "Envoi", "Invio", "Sending"}},
    {"operation retrieve", {"Abruf", "Réception", "Ricezione", "Retrieval"}},
    {"operation poll",
     {"Abfrage der Zustellung", "Suivi de la distribution", "Verifica della consegna", "Delivery check"}},
    {"outcome ok", {"erfolgreich", "sans erreur", "senza errori", "succeeded"}},
    {"outcome failed", {"fehlgeschlagen", "en échec", "con errore", "failed"}},
    {"log active",
     {"Dienst aktiv, Abruf alle {1} s, Ausgangsordner {2}",
      "Service actif, réception toutes les {1} s, dossier "
      "d'envoi {2}",
      "Servizio attivo, ricezione ogni {1} s, cartella d'invio {2}",
      "Service active, retrieving every {1} s, outbox {2}"}},
    {"log not sent",
     {"Dokument {1} wurde nicht versandt: {2}", "Document {1} non envoyé: {2}",
      "Documento {1} non inviato: {2}", "Item {1} was not sent: {2}"}},
    {"log tried again",
     {"Dokument {1} wird am {2} erneut versucht (Versuch {3} von {4})",
      "Document {1}: nouvel essai le {2} (essai {3} sur {4})",
      "Documento {1}: nuovo tentativo il {2} ({3} di {4})",
      "Item {1} is tried again on {2} (try {3} of {4})"}},
    {"log downloading notifications",
     {"{1} Meldungen werden heruntergeladen", "Téléchargement de {1} notifications",
      "Download di {1} notifiche", "Downloading {1} notifications"}},
    {"log downloading",
     {"{1} Dokumente werden heruntergeladen", "Téléchargement de {1} documents", "Download di {1} documenti",
      "Downloading {1} documents"}},
    {"directory loaded",
     {"{1} Teilnehmer, geladen am {2}", "{1} participants, chargé le {2}",
      "{1} partecipanti, caricato il {2}", "{1} participants, loaded on {2}"}},
    {"directory not loaded",
     {"noch nicht geladen", "pas encore chargé", "non ancora caricato", "not loaded yet"}},
    {"yes", {"ja", "oui", "sì", "yes"}},
    {"no", {"nein", "non", "no", "no"}},
    {"done asks",
     {"Dieses Dokument ist ungewiss: Niemand weiss, ob es in der MediData-Box angekommen ist. Als erledigt "
      "markiert, verschwindet es aus «Braucht Ihr Handeln». Markieren Sie es nur, wenn Sie es in der "
      "MediData-Box geklärt haben.",
      "Ce document est incertain: personne ne sait s'il est arrivé dans la MediData Box. Marqué comme "
      "traité, il disparaît de «Action requise». Ne le marquez que si vous l'avez vérifié dans la MediData "
      "Box.",
      "Questo documento è incerto: nessuno sa se è arrivato nella MediData Box. Segnato come evaso, "
      "scompare da «Richiede un intervento». Segnatelo solo se l'avete verificato nella MediData Box.",
      "This item is in doubt: nobody knows whether it reached the MediData Box. Marked done, it leaves "
      "\"Needs action\". Mark it only once you have checked it in the MediData Box."}},
    {"confirm done",
     {"Trotzdem als erledigt markieren", "Marquer quand même comme traité", "Segna comunque come evaso",
      "Mark done anyway"}},
    {"not arrived asks",
     {"Der Dienst sendet das Dokument dann erneut. Ist es doch in der MediData-Box, erhält der Versicherer "
      "die Rechnung doppelt. Prüfen Sie zuerst in der MediData-Box.",
      "Le service renvoie alors le document. S'il est pourtant dans la MediData Box, l'assureur reçoit la "
      "facture deux fois. Vérifiez d'abord dans la MediData Box.",
      "Il servizio invia allora di nuovo il documento. Se invece è nella MediData Box, l'assicuratore riceve "
      "la fattura due volte. Verificate prima nella MediData Box.",
      "The service then sends the item again. If it is in the MediData Box after all, the insurer gets the "
      "invoice twice. Check in the MediData Box first."}},
    {"confirm not arrived",
     {"Ist nicht angekommen: erneut senden", "N'est pas arrivé: renvoyer", "Non è arrivato: invia di nuovo",
      "Did not arrive: send again"}},
    {"box reference",
     {"Referenz aus der MediData-Box (wenn bekannt)", "Référence de la MediData Box (si connue)",
      "Riferimento della MediData Box (se noto)", "Reference from the MediData Box (if known)"}},
    {"how to look",
     {"So klären Sie es: Melden Sie sich im Portal der MediData-Box an und suchen Sie unter den gesendeten "
      "Dokumenten die Rechnung {1}. Steht sie dort, tragen Sie ihre Referenz ein und klicken «Ist in der "
      "MediData-Box angekommen»; steht sie nicht dort, klicken Sie «Ist nicht angekommen».",
      "Pour le vérifier: connectez-vous au portail de la MediData Box et cherchez la facture {1} parmi les "
      "documents envoyés. Si elle y figure, saisissez sa référence et cliquez «Est arrivé dans la MediData "
      "Box»; sinon, cliquez «N'est pas arrivé».",
      "Per verificarlo: accedete al portale della MediData Box e cercate la fattura {1} tra i documenti "
      "inviati. Se c'è, inserite il suo riferimento e cliccate «È arrivato nella MediData Box»; altrimenti "
      "cliccate «Non è arrivato».",
      "To find out: log in to the MediData Box's portal and look for invoice {1} among the documents sent. "
      "If it is there, enter its reference and click \"Arrived in the MediData Box\"; if not, click \"Did "
      "not arrive\"."}},
    {"result done",
     {"Dokument {1} ist als erledigt vermerkt.", "Document {1} marqué comme traité.",
      "Documento {1} segnato come evaso.", "Item {1} marked as dealt with."}},
    {"result arrived",
     {"Dokument {1} ist als angekommen vermerkt und gilt als versandt.",
      "Document {1} noté comme arrivé; il compte comme envoyé.",
      "Documento {1} segnato come arrivato; conta come inviato.",
      "Item {1} noted as arrived; it counts as sent."}},
    {"result reference",
     {"Mit der Referenz {1} verfolgt der Dienst die Zustellung.",
      "Avec la référence {1}, le service suit la distribution.",
      "Con il riferimento {1} il servizio segue la consegna.",
      "With the reference {1} the service follows the delivery."}},
    {"result not arrived",
     {"Dokument {1} ist als nicht angekommen vermerkt.", "Document {1} noté comme non arrivé.",
      "Documento {1} segnato come non arrivato.", "Item {1} noted as not arrived."}},
    {"result queued",
     {"Der Dienst sendet Dokument {1} in Kürze.", "Le service envoie le document {1} sous peu.",
      "Il servizio invia il documento {1} a breve.", "The service sends item {1} shortly."}},
    {"result failed", {"Nicht ausgeführt: {1}", "Non exécuté: {1}", "Non eseguito: {1}", "Not done: {1}"}},
    {"result setting",
     {"Gespeichert: {1} = {2}", "Enregistré: {1} = {2}", "Salvato: {1} = {2}", "Saved: {1} = {2}"}},
    {"result certificate",
     {"Zertifikat gespeichert ({1} Bytes).", "Certificat enregistré ({1} octets).",
      "Certificato salvato ({1} byte).", "Certificate stored ({1} bytes)."}},
    {"result connection ok",
     {"Die MediData-Box antwortet.", "La MediData Box répond.", "La MediData Box risponde.",
      "The MediData Box answers."}},
    {"result connection failed",
     {"Die MediData-Box ist nicht erreichbar:", "La MediData Box n'est pas joignable:",
      "La MediData Box non è raggiungibile:", "The MediData Box cannot be reached:"}},
    {"log sent",
     {"Dokument {1} versandt: {2}", "Document {1} envoyé: {2}", "Documento {1} inviato: {2}",
      "Item {1} sent: {2}"}},
    {"log delivery", {"Dokument {1}: {2}", "Document {1}: {2}", "Documento {1}: {2}", "Item {1}: {2}"}},
    {"log received",
     {"Dokument {1}: {2} von {3}", "Document {1}: {2} de {3}", "Documento {1}: {2} da {3}",
      "Item {1}: {2} from {3}"}},
    {"log no new documents",
     {"keine neuen Dokumente", "aucun nouveau document", "nessun nuovo documento", "no new documents"}},
    {"log outbox queued",
     {"{1} übernommen als Dokument {2} an {3}", "{1} repris comme document {2} pour {3}",
      "{1} preso come documento {2} per {3}", "{1} taken as item {2} to {3}"}},
    {"log console",
     {"Konsole, {1} ({2}): {3}", "Console, {1} ({2}): {3}", "Console, {1} ({2}): {3}",
      "Console, {1} ({2}): {3}"}},
    {"log logged in", {"angemeldet ({1})", "connecté ({1})", "connesso ({1})", "logged in ({1})"}},
    {"log login refused",
     {"Anmeldung abgewiesen: falscher Benutzername oder falsches Passwort",
      "connexion refusée: nom d'utilisateur ou mot de passe erroné",
      "accesso rifiutato: nome utente o password errati", "login refused: wrong user name or password"}},
    {"log logged out", {"abgemeldet", "déconnecté", "disconnesso", "logged out"}},
    {"log sent again",
     {"Dokument {1} wird erneut gesendet", "Document {1} renvoyé", "Documento {1} inviato di nuovo",
      "Item {1} sent again"}},
    {"nothing changed", {"Nichts geändert.", "Rien de modifié.", "Nulla è cambiato.", "Nothing changed."}},
    {"reason not xml",
     {"Keine Rechnungsdatei: Der Ausgangsordner übernimmt nur Dateien, deren Name auf .xml endet. Die Datei "
      "wurde "
      "weder gelesen noch versandt.",
      "Pas un fichier de facture: le dossier d'envoi ne prend que les fichiers dont le nom se termine par "
      ".xml. "
      "Le fichier n'a été ni lu ni envoyé.",
      "Non è un file di fattura: la cartella d'invio prende solo file il cui nome termina con .xml. Il file "
      "non "
      "è stato né letto né inviato.",
      "No invoice file: the outbox takes only files whose name ends in .xml. It was neither read nor sent."}},
    {"reason no receiver",
     {"Keine lesbare Rechnung (kein Empfänger angegeben); nichts wurde versandt.",
      "Pas une facture lisible (aucun destinataire indiqué); rien n'a été envoyé.",
      "Non è una fattura leggibile (nessun destinatario indicato); nulla è stato inviato.",
      "No invoice the host can read (it names no receiver); nothing was sent."}},
    {"reason not well-formed",
     {"Keine Rechnung: kein gültiges XML, auch Minuten nach der letzten Änderung (nur teilweise "
      "geschrieben?); "
      "nichts wurde versandt.",
      "Pas une facture: XML invalide, même des minutes après la dernière modification (écrit en partie "
      "seulement?); rien n'a été envoyé.",
      "Non è una fattura: XML non valido, anche minuti dopo l'ultima modifica (scritto solo in parte?); "
      "nulla è "
      "stato inviato.",
      "No invoice: not well-formed XML, also minutes after it was last changed (written only in part?); "
      "nothing "
      "was sent."}},
    {"reason not regular",
     {"Keine gewöhnliche Datei ({1}); nichts wurde gelesen oder versandt.",
      "Pas un fichier ordinaire ({1}); rien n'a été lu ni envoyé.",
      "Non è un file ordinario ({1}); nulla è stato letto né inviato.",
      "Not a regular file ({1}); nothing was read or sent."}},
    {"reason already sent",
     {"Dieselbe Rechnung wurde schon als Dokument {1} am {2} versandt; sie wird nicht zweimal versandt.",
      "La même facture a déjà été envoyée comme document {1} le {2}; elle n'est pas envoyée deux fois.",
      "La stessa fattura è già stata inviata come documento {1} il {2}; non viene inviata due volte.",
      "The same invoice was already sent as item {1} on {2}; it is not sent twice."}},
    {"reason already queued",
     {"Dieselbe Rechnung wartet schon als Dokument {1} auf den Versand.",
      "La même facture attend déjà l'envoi comme document {1}.",
      "La stessa fattura attende già l'invio come documento {1}.",
      "The same invoice already waits to be sent as item {1}."}},
    {"reason changed after sending",
     {"Geänderte Rechnung unter dem Namen einer schon versandten (Dokument {1}, {2}). Sie wurde nicht "
      "versandt, "
      "damit der Versicherer nicht doppelt belastet wird. Eine Korrektur, die er erhalten soll, sendet Ihre "
      "IT mit «medidata-host send --queue».",
      "Facture modifiée sous le nom d'une facture déjà envoyée (document {1}, {2}). Elle n'a pas été "
      "envoyée, "
      "pour que l'assureur ne soit pas facturé deux fois. Une correction qu'il doit recevoir est envoyée par "
      "votre informatique avec «medidata-host send --queue».",
      "Fattura modificata con il nome di una già inviata (documento {1}, {2}). Non è stata inviata, affinché "
      "l'assicuratore non sia fatturato due volte. Una correzione che deve ricevere la invia il vostro "
      "informatico con «medidata-host send --queue».",
      "A changed invoice under the name of one already sent (item {1}, {2}). It was not sent, so that the "
      "insurer is not billed twice. A correction the insurer is to have is sent with 'medidata-host send "
      "--queue'."}},
    {"box notifications",
     {"Meldungen der MediData-Box", "Notifications de la MediData Box", "Notifiche della MediData Box",
      "Notifications of the MediData Box"}},
    {"log notifications acknowledged",
     {"Meldungen der MediData-Box zur Kenntnis genommen", "Notifications de la MediData Box prises en compte",
      "Notifiche della MediData Box prese in carico", "Notifications of the MediData Box acknowledged"}},
    {"until", {"Bis", "Jusqu'au", "Al", "Until"}},
    {"alerts", {"E-Mail-Meldungen", "Alertes par e-mail", "Avvisi per e-mail", "E-mail alerts"}},
    {"alerts off",
     {"Keine E-Mail-Meldungen eingerichtet.", "Aucune alerte par e-mail configurée.",
      "Nessun avviso per e-mail configurato.", "No e-mail alerts set up."}},
    {"alerts to",
     {"Empfänger (mit Komma getrennt)", "Destinataires (séparés par des virgules)",
      "Destinatari (separati da virgole)", "Recipients (separated by commas)"}},
    {"alerts server",
     {"Mailserver (smtp://SERVER:587 oder smtps://SERVER:465)",
      "Serveur de messagerie (smtp://SERVEUR:587 ou "
      "smtps://SERVEUR:465)",
      "Server di posta (smtp://SERVER:587 o smtps://SERVER:465)",
      "Mail server (smtp://SERVER:587 or smtps://SERVER:465)"}},
    {"alerts from", {"Absender", "Expéditeur", "Mittente", "Sender"}},
    {"alerts language",
     {"Sprache der E-Mails", "Langue des e-mails", "Lingua delle e-mail", "Language of the e-mails"}},
    {"alerts user",
     {"Benutzer des Mailservers", "Utilisateur du serveur", "Utente del server", "Mail server user"}},
    {"alerts password",
     {"Passwort des Mailservers", "Mot de passe du serveur", "Password del server", "Mail server password"}},
    {"alerts test",
     {"Test-E-Mail senden", "Envoyer un e-mail de test", "Invia un'e-mail di prova", "Send a test e-mail"}},
    {"alerts saved",
     {"E-Mail-Meldungen gehen an {1}.", "Les alertes par e-mail vont à {1}.",
      "Gli avvisi per e-mail vanno a {1}.", "E-mail alerts go to {1}."}},
    {"alerts test sent",
     {"Test-E-Mail an {1} gesendet.", "E-mail de test envoyé à {1}.", "E-mail di prova inviata a {1}.",
      "Test e-mail sent to {1}."}},
    {"alerts test failed",
     {"Die Test-E-Mail konnte nicht gesendet werden:", "L'e-mail de test n'a pas pu être envoyé:",
      "Non è stato possibile inviare l'e-mail di prova:", "The test e-mail could not be sent:"}},
    {"alerts explained",
     {"Der Dienst schreibt eine E-Mail, wenn ein Versicherer eine Rechnung ablehnt oder etwas braucht, wenn "
      "ein Dokument ungewiss bleibt oder aufgegeben wird, wenn der Dienst nicht arbeiten kann und bevor das "
      "Zertifikat abläuft. Die E-Mails nennen nur Rechnungsnummer und Versicherer.",
      "Le service écrit un e-mail lorsqu'un assureur refuse une facture ou attend quelque chose, lorsqu'un "
      "document reste incertain ou est abandonné, lorsque le service ne peut pas travailler et avant "
      "l'expiration du certificat. Les e-mails ne nomment que le numéro de facture et l'assureur.",
      "Il servizio scrive un'e-mail quando un assicuratore respinge una fattura o attende qualcosa, quando "
      "un "
      "documento resta incerto o viene abbandonato, quando il servizio non può lavorare e prima che il "
      "certificato scada. Le e-mail indicano solo il numero di fattura e l'assicuratore.",
      "The service writes an e-mail when an insurer rejects an invoice or needs something, when an item "
      "stays "
      "in doubt or is given up, when the service cannot work and before the certificate runs out. The "
      "e-mails "
      "name only the bill number and the insurer."}},
};

// A linear search over the whole table on every call. If a key appeared twice, the earlier row
// would win. The pointer points into a static array, so it stays valid for the whole run; nullptr
// means no row has that key.
const TLabelRow* FindLabel(std::string_view key) {
    const auto found = std::find_if(std::begin(Labels), std::end(Labels),
                                    [key](const TLabelRow& row) { return row.Key == key; });
    return found == std::end(Labels) ? nullptr : found;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // Each char goes through unsigned char first, because std::tolower is undefined for a negative
    // value, which a byte above 127 becomes where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// One entry of Accept-Language: its primary language and its weight (1 unless given).
struct TRange {
    // The text before the first '-', lowercased: "fr-CH" gives "fr", "DE" gives "de", "en" stays
    // "en".
    std::string Primary;
    // Stays 1 when the entry has no q parameter. A weight of 0 or less means LanguageOf never
    // picks this entry.
    double Weight = 1.0;
};

// Reads one comma-separated entry such as "fr-CH;q=0.8". The text up to the first ';' names the
// language. What follows splits at each further ';', and only a parameter starting with "q="
// changes the weight; others are read and ignored.
TRange ParseRange(const std::string& entry) {
    TRange range;
    std::istringstream parts(entry);
    std::string part;
    // Takes the text up to the first ';', or the whole entry when it has none. For an empty entry
    // the stream fails at once and part is left empty, so Primary becomes "" and matches no
    // language.
    std::getline(parts, part, ';');
    // The text as Trimmed returns it, cut at the first '-' and lowercased. When there is no '-',
    // find gives npos and substr keeps the whole text.
    range.Primary = Lower(Trimmed(part).substr(0, Trimmed(part).find('-')));
    // Each further parameter, up to the next ';'. When q is given twice, each one overwrites the
    // weight, so the later one wins.
    while (std::getline(parts, part, ';')) {
        part = Trimmed(part);
        // rfind from position 0 only tests for a "q=" prefix. "Q=0.5" or "level=1" leave the
        // weight as it was.
        if (part.rfind("q=", 0) == 0) {
            try {
                // stod reads the longest number at the start of the text: "0.7" and "0.7abc" both
                // give 0.7, and leading whitespace is skipped.
                range.Weight = std::stod(part.substr(2));
            } catch (const std::exception&) {
                // A q with no number at its start, such as "q=x", throws invalid_argument. A value
                // beyond double's range throws out_of_range. Either way the weight becomes 0, so
                // LanguageOf skips the entry instead of the whole header failing.
                range.Weight = 0;
            }
        }
    }
    return range;
}

} // namespace

// For "fr-CH, de;q=0.9, en;q=0.8" the entries weigh 1, 0.9 and 0.8; fr comes first and French is
// returned. For "es, it;q=0.5", es is none of the four, so Italian is returned. An empty header,
// or one naming only other languages, gives German.
TLanguage LanguageOf(std::string_view acceptLanguage) {
    std::vector<TRange> ranges;
    // The header is copied into a stream so that getline can split it at the commas.
    std::istringstream entries{std::string(acceptLanguage)};
    // Each comma-separated piece becomes one range, empty pieces included: "de,,fr" gives three.
    // An empty header gives no piece at all and so falls through to German.
    for (std::string entry; std::getline(entries, entry, ',');) {
        ranges.push_back(ParseRange(entry));
    }
    // Highest weight first. stable_sort keeps the header's order among equal weights, so "it, fr"
    // gives Italian, since both weigh 1.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TRange& a, const TRange& b) { return a.Weight > b.Weight; });
    for (const TRange& range : ranges) {
        // A weight of 0 or less (q=0, an unreadable q, or a negative one) never chooses a
        // language, even a known one. "fr;q=0" alone gives German, through the default below.
        if (range.Weight <= 0) {
            continue;
        }
        // Compared with the lowercased primary part, so "DE-ch" counts as de. "de-AT" also counts,
        // since only the part before '-' is kept.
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
    // Returned when no entry with a positive weight names one of the four languages.
    return TLanguage::German;
}

// Accepts only the four exact lowercase two-letter tags. "DE", "de-CH" and an empty tag give
// nothing.
std::optional<TLanguage> LanguageNamed(std::string_view tag) {
    if (tag == "de" || tag == "fr" || tag == "it" || tag == "en") {
        // Reuses LanguageOf: the tag alone is one entry of weight 1 whose primary part is the tag
        // itself, so it maps to its own language.
        return LanguageOf(tag);
    }
    return std::nullopt;
}

// The tag sent for a language. German, French and Italian carry the CH region; English carries
// none.
const char* LanguageTag(TLanguage language) {
    constexpr const char* Tags[] = {"de-CH", "fr-CH", "it-CH", "en"};
    // Indexed by the enum's integer value, like the label columns. Tags therefore lists the
    // languages in the same order as Texts: German, French, Italian, English.
    return Tags[static_cast<int>(language)];
}

// Label(TLanguage::French, "save") gives "Enregistrer". A key missing from the table is returned
// unchanged, for example "no such key".
std::string Label(TLanguage language, std::string_view key) {
    const TLabelRow* row = FindLabel(key);
    // The table holds string_views into constant text; copying into std::string gives the caller
    // its own string.
    return std::string(row ? row->Texts[static_cast<int>(language)] : key);
}

// Worded(TLanguage::English, "log not sent", {"42", "timeout"}) takes "Item {1} was not sent: {2}"
// and passes FillTemplate the values "1" = "42" and "2" = "timeout". The table's placeholders
// count from 1, hence i + 1.
std::string Worded(TLanguage language, std::string_view key, const std::vector<std::string>& values) {
    TTemplateValues numbered;
    for (std::size_t i = 0; i < values.size(); ++i) {
        numbered[std::to_string(i + 1)] = values[i];
    }
    // Label runs first, so an unknown key is itself used as the template.
    return FillTemplate(Label(language, key), numbered);
}

} // namespace hostapp
