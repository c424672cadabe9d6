/*
 * Builds the subject and body of every alert e-mail from fixed templates written in four
 * languages. A language code picks a column (TTongue), and the event's kind picks a row of the
 * catalogue. The event's named values are first put into the reader's date form by ShownValues,
 * then filled into the row's subject and body by FillTemplate. The footer of the language is
 * appended to every body. DigestText reuses AlertText for each event, keeps only the filled
 * subjects, and puts them under an intro that shares the digest subject's {count} and {day}
 * values.
 */
#include "AlertTexts.hpp"

#include "SwissTime.hpp"

#include <array>

namespace hostapp {

namespace {

// The languages of the catalogue, in the order of every row's texts.
enum TTongue { German, French, Italian, English };

// One catalogue row. Subject and Body are indexed by TTongue, so every array's four texts must
// stay in German, French, Italian, English order.
struct TTemplate {
    TAlertKind Kind;
    std::array<const char*, 4> Subject;
    std::array<const char*, 4> Body;
};

// Every e-mail ends so: where the rest is, and that no patient is named here.
constexpr std::array<const char*, 4> Footer{
    "\n\nDie Web-Konsole (und 'medidata-host status') zeigt alles, was Ihr Handeln braucht.\n"
    "Diese Nachricht nennt keine Patienten; sie kommt von medidata-host, der MediData-Anbindung der "
    "Praxis.\n",
    "\n\nLa console web (et 'medidata-host status') montre tout ce qui demande une action.\n"
    "Ce message ne nomme aucun patient; il vient de medidata-host, la liaison MediData du cabinet.\n",
    "\n\nLa console web (e 'medidata-host status') mostra tutto ciò che richiede un intervento.\n"
    "Questo messaggio non nomina pazienti; proviene da medidata-host, il collegamento MediData dello "
    "studio.\n",
    "\n\n'medidata-host status' and the web console show everything that needs a person.\n"
    "This message names no patient; it was sent by medidata-host, the practice's MediData communication.\n"};

// Six rows, one for each kind the texts cover. The order of the rows does not matter, since
// TemplateOf searches by Kind. The placeholders differ per row: {bill}, {insurer} and {item} for
// responses; {bill}, {receiver} and {item} for sending; {since} and {problem} for service trouble;
// {expires} and {days} for the certificate. The caller's parameters must carry the names that a
// row uses.
constexpr std::array<TTemplate, 6> Catalogue{{
    {TAlertKind::ResponseRejected,
     {"MediData: Rechnung {bill} von {insurer} abgelehnt", "MediData: facture {bill} refusée par {insurer}",
      "MediData: fattura {bill} respinta da {insurer}", "MediData: bill {bill} rejected by {insurer}"},
     {"Der Versicherer {insurer} hat die Rechnung {bill} abgelehnt.\n\n"
      "Die Gründe stehen in der Antwort (Dokument {item} in der Web-Konsole unter «Eingang»). Korrigieren "
      "Sie "
      "die Rechnung und senden Sie sie neu; «Erledigt» beendet den Hinweis.",
      "L'assureur {insurer} a refusé la facture {bill}.\n\n"
      "Les motifs figurent dans la réponse (document {item} dans la console web, sous «Réceptions»). "
      "Corrigez la facture et envoyez-la à nouveau; «Traité» met fin à l'avis.",
      "L'assicuratore {insurer} ha respinto la fattura {bill}.\n\n"
      "I motivi sono nella risposta (documento {item} nella console web, sotto «Ricezioni»). Correggete la "
      "fattura e inviatela di nuovo; «Evaso» chiude l'avviso.",
      "The insurer {insurer} rejected bill {bill}.\n\n"
      "Read its reasons in the response (item {item}: 'medidata-host items show {item}' or the web console), "
      "correct the invoice and send it anew. 'medidata-host items done {item}' ends the notice."}},
    {TAlertKind::ResponsePending,
     {"MediData: Rechnung {bill} bei {insurer} offen", "MediData: facture {bill} en suspens chez {insurer}",
      "MediData: fattura {bill} in sospeso presso {insurer}", "MediData: bill {bill} held by {insurer}"},
     {"Der Versicherer {insurer} hält die Rechnung {bill} zurück und wartet auf etwas von der Praxis.\n\n"
      "Was er braucht, steht in der Antwort (Dokument {item} in der Web-Konsole unter «Eingang»); «Erledigt» "
      "beendet den Hinweis.",
      "L'assureur {insurer} retient la facture {bill} et attend quelque chose du cabinet.\n\n"
      "Ce qu'il demande figure dans la réponse (document {item} dans la console web, sous «Réceptions»); "
      "«Traité» met fin à l'avis.",
      "L'assicuratore {insurer} trattiene la fattura {bill} e attende qualcosa dallo studio.\n\n"
      "Cosa chiede è nella risposta (documento {item} nella console web, sotto «Ricezioni»); «Evaso» chiude "
      "l'avviso.",
      "The insurer {insurer} holds bill {bill} and waits for something from the practice.\n\n"
      "Read what it asks for in the response (item {item}: 'medidata-host items show {item}' or the web "
      "console). 'medidata-host items done {item}' ends the notice."}},
    {TAlertKind::SendInDoubt,
     {"MediData: Rechnung {bill} ungewiss", "MediData: facture {bill} incertaine",
      "MediData: fattura {bill} incerta", "MediData: bill {bill} in doubt"},
     {"Die Rechnung {bill} an {receiver} ging hinaus, aber keine Antwort sagte, ob die MediData-Box sie "
      "angenommen hat (Dokument {item}). Sie wird nicht von selbst erneut gesendet: doppelt gesendet, könnte "
      "sie dem Versicherer doppelt verrechnet werden.\n\n"
      "Schauen Sie in der MediData-Box nach, ob sie angekommen ist, und sagen Sie es in der Web-Konsole beim "
      "Dokument {item} («Ist in der MediData-Box angekommen» oder «Ist nicht angekommen»).",
      "La facture {bill} à {receiver} est partie, mais aucune réponse n'a dit si la MediData Box l'a "
      "acceptée (document {item}). Elle n'est pas renvoyée d'elle-même: envoyée deux fois, elle pourrait "
      "être "
      "facturée deux fois à l'assureur.\n\n"
      "Regardez dans la MediData Box si elle est arrivée et indiquez-le dans la console web au document "
      "{item} "
      "(«Est arrivé dans la MediData Box» ou «N'est pas arrivé»).",
      "La fattura {bill} a {receiver} è partita, ma nessuna risposta ha detto se la MediData Box l'ha "
      "accettata (documento {item}). Non viene inviata di nuovo da sola: inviata due volte, potrebbe essere "
      "fatturata due volte all'assicuratore.\n\n"
      "Guardate nella MediData Box se è arrivata e indicatelo nella console web al documento {item} («È "
      "arrivato nella MediData Box» o «Non è arrivato»).",
      "Bill {bill} to {receiver} went out, but no answer said whether the MediData Box took it (item "
      "{item}). "
      "It is not sent again on its own: sending it twice may bill the insurer twice.\n\n"
      "Look in the MediData Box whether it arrived, then say so with 'medidata-host items settle {item} "
      "--arrived' or '--not-arrived' (it is then sent again)."}},
    {TAlertKind::SendFailed,
     {"MediData: Rechnung {bill} nicht versandt", "MediData: facture {bill} non envoyée",
      "MediData: fattura {bill} non inviata", "MediData: bill {bill} not sent"},
     {"Die Rechnung {bill} an {receiver} wurde nicht versandt und wird nicht mehr versucht (Dokument "
      "{item}).\n\n"
      "Der Grund steht in der Web-Konsole beim Dokument {item}; korrigieren Sie die Rechnung und klicken Sie "
      "«Erneut versuchen».",
      "La facture {bill} à {receiver} n'a pas été envoyée et n'est plus essayée (document {item}).\n\n"
      "Le motif figure dans la console web au document {item}; corrigez la facture et cliquez «Réessayer».",
      "La fattura {bill} a {receiver} non è stata inviata e non viene più tentata (documento {item}).\n\n"
      "Il motivo è nella console web al documento {item}; correggete la fattura e cliccate «Riprova».",
      "Bill {bill} to {receiver} was not sent and is not tried again (item {item}).\n\n"
      "'medidata-host status' says why; correct it, then 'medidata-host send --item {item}'."}},
    {TAlertKind::ServiceTrouble,
     {"MediData: Der Dienst kann seit {since} nicht arbeiten",
      "MediData: le service ne peut pas travailler depuis "
      "le {since}",
      "MediData: il servizio non può lavorare dal {since}",
      "MediData: the communication service cannot work since {since}"},
     {"Seit {since} kann der MediData-Dienst nicht arbeiten: {problem}.\n\n"
      "Bis er wieder kann, wird keine Rechnung versandt und keine Antwort abgeholt. Nichts geht verloren: Er "
      "macht von selbst weiter, sobald die Ursache behoben ist.",
      "Depuis le {since}, le service MediData ne peut pas travailler: {problem}.\n\n"
      "Tant qu'il ne le peut pas, aucune facture n'est envoyée et aucune réponse reçue. Rien n'est perdu: il "
      "reprend de lui-même dès que la cause a disparu.",
      "Dal {since} il servizio MediData non può lavorare: {problem}.\n\n"
      "Finché non può, nessuna fattura viene inviata e nessuna risposta ricevuta. Nulla va perso: riprende "
      "da "
      "solo appena la causa è eliminata.",
      "Since {since} the MediData communication service cannot work: {problem}.\n\n"
      "Until it can, no invoice is sent and no response is taken in. Nothing is lost: it goes on by itself "
      "once the cause is gone."}},
    {TAlertKind::CertificateExpiring,
     {"MediData: Das Zertifikat läuft in {days} Tagen ab", "MediData: le certificat expire dans {days} jours",
      "MediData: il certificato scade tra {days} giorni",
      "MediData: the client certificate expires in {days} days"},
     {"Das Zertifikat der Praxis für die MediData-Box läuft am {expires} ab, in {days} Tagen. Danach kann "
      "nichts mehr versandt oder abgeholt werden.\n\n"
      "Bestellen Sie bei MediData ein neues Zertifikat und laden Sie es in der Web-Konsole unter "
      "«Konfiguration» hoch.",
      "Le certificat du cabinet pour la MediData Box expire le {expires}, dans {days} jours. Ensuite plus "
      "rien "
      "ne peut être envoyé ni reçu.\n\n"
      "Commandez un nouveau certificat chez MediData et téléversez-le dans la console web sous "
      "«Configuration».",
      "Il certificato dello studio per la MediData Box scade il {expires}, tra {days} giorni. Dopo non si "
      "può "
      "più inviare né ricevere nulla.\n\n"
      "Ordinate un nuovo certificato a MediData e caricatelo nella console web sotto «Configurazione».",
      "The practice's client certificate for the MediData Box expires on {expires}, in {days} days. After "
      "that nothing can be sent or retrieved.\n\n"
      "Order a new certificate from MediData and import it with 'medidata-host cert import FILE "
      "--password-stdin'."}},
}};

// Filled with the same values as DigestIntro: {count} is the number of events listed, {day} the
// day as ShownValues writes it.
constexpr std::array<const char*, 4> DigestSubject{
    "MediData: {count} weitere Ereignisse am {day}", "MediData: {count} autres événements le {day}",
    "MediData: {count} altri eventi il {day}", "MediData: {count} further events on {day}"};
constexpr std::array<const char*, 4> DigestIntro{
    "Am {day} geschah mehr, als einzelne E-Mails melden sollten; diese {count} Ereignisse wurden für diese "
    "Zusammenfassung aufbewahrt:\n\n",
    "Le {day}, il s'est passé plus que quelques e-mails ne devraient annoncer un à un; ces {count} "
    "événements "
    "ont été gardés pour ce résumé:\n\n",
    "Il {day} è successo più di quanto poche e-mail dovrebbero annunciare una per una; questi {count} eventi "
    "sono stati tenuti per questo riassunto:\n\n",
    "On {day} more happened than a few e-mails should tell one by one; these {count} events were kept for "
    "this summary:\n\n"};
// Holds no placeholder and is sent as it stands; TestText does not fill it.
constexpr std::array<const char*, 4> TestSubject{
    "MediData: Testnachricht von medidata-host", "MediData: message de test de medidata-host",
    "MediData: messaggio di prova da medidata-host", "MediData: test message from medidata-host"};
// {server} is the only value, filled by TestText with the text it is given.
constexpr std::array<const char*, 4> TestBody{
    "Diese Testnachricht zeigt, dass medidata-host diese Adresse über den Mailserver {server} erreicht.",
    "Ce message de test montre que medidata-host atteint cette adresse par le serveur de messagerie "
    "{server}.",
    "Questo messaggio di prova mostra che medidata-host raggiunge questo indirizzo tramite il server di "
    "posta "
    "{server}.",
    "This test message shows that medidata-host reaches this address through the mail server {server}."};

// An exact match on the lowercase code: "DE", "de-CH" or "" all give English.
TTongue TongueOf(const std::string& language) {
    return language == "de" ? German : language == "fr" ? French : language == "it" ? Italian : English;
}

// A linear search over six rows; the first row of the matching kind wins.
const TTemplate& TemplateOf(TAlertKind kind) {
    for (const TTemplate& entry : Catalogue) {
        if (entry.Kind == kind) {
            return entry;
        }
    }
    // A kind without a row gets the first row's texts, those of a rejected bill, rather than an
    // error.
    return Catalogue.front();
}

// The event's values as the e-mail's reader writes them: moments and days in Swiss form, except in English,
// whose e-mails keep the host's ISO 8601 as before.
TAlertParameters ShownValues(const TAlertParameters& values, TTongue tongue) {
    // Works on a copy, so the event's own parameters keep the host's form for any later use.
    TAlertParameters shown = values;
    if (tongue != English) {
        // Only these three keys hold moments or days; "days" in the certificate texts is a count
        // and is left as it is. Keys that an event lacks are skipped, not added.
        for (const char* moment : {"since", "expires", "day"}) {
            if (const auto found = shown.find(moment); found != shown.end()) {
                found->second = SwissDateTime(found->second);
            }
        }
    }
    return shown;
}

} // namespace

TAlertText AlertText(const TAlertEvent& event, const std::string& language) {
    const TTongue tongue = TongueOf(language);
    const TTemplate& entry = TemplateOf(event.Kind);
    // Values are converted before filling, so every placeholder of one e-mail uses the same form
    // of date.
    const TAlertParameters values = ShownValues(event.Parameters, tongue);
    // The footer is appended after filling and is never passed through FillTemplate.
    return {FillTemplate(entry.Subject[tongue], values),
            FillTemplate(entry.Body[tongue], values) + Footer[tongue]};
}

TAlertText DigestText(const std::vector<TAlertEvent>& events, const std::string& day,
                      const std::string& language) {
    const TTongue tongue = TongueOf(language);
    // "count" is the number of events given: three events give "3". The day goes through
    // ShownValues like an event's moments, so it is converted in German, French and Italian and
    // stays as given in English.
    const TAlertParameters values =
        ShownValues({{"count", std::to_string(events.size())}, {"day", day}}, tongue);
    std::string body = FillTemplate(DigestIntro[tongue], values);
    for (const TAlertEvent& event : events) {
        // Each event is worded in the digest's language. Only its subject line is kept, after "- "
        // and before a newline, in the order the vector holds; the events' bodies are left out.
        body += "- " + AlertText(event, language).Subject + "\n";
    }
    // The subject and the intro share the one `values` map, so their count and day cannot
    // disagree.
    return {FillTemplate(DigestSubject[tongue], values), body + Footer[tongue]};
}

TAlertText TestText(const std::string& server, const std::string& language) {
    const TTongue tongue = TongueOf(language);
    // The footer is added here too, so the test message ends like every alert.
    return {TestSubject[tongue], FillTemplate(TestBody[tongue], {{"server", server}}) + Footer[tongue]};
}

} // namespace hostapp
