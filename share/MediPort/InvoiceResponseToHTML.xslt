<?xml version="1.0" encoding="UTF-8"?>
<!--
  Renders an invoice response (generalInvoiceResponse 4.50 or 5.00) as one self-contained HTML page that answers,
  at a glance, what a practice wants to know: was the invoice accepted, how much is paid or due, which service
  lines did the insurer cut and why, and what must be corrected. Below that come the messages and errors with
  their values, the service lines, the balance, a reimbursement, whom to ask, the parties, the treatment and the
  attached documents.

  - Elements are matched by their local names, so that both versions and their different nesting (4.50: the
    decision under the body; 5.00: under tiers_garant, tiers_payant or tiers_soldant) come out the same way.
  - The labels follow the response's own language attribute (de, fr, it, and en); any other value gives German.
  - Amounts are written the Swiss way (1'234.50), dates as dd.mm.yyyy.
  - Everything taken from the document is written as text, never copied as markup, and the page shows no
    element or attribute name of the document: every code is put into words through the label table.
  - The page needs nothing from outside (inline style, no script, no images, fonts or links) and prints on A4.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"/>
  <xsl:strip-space elements="*"/>

  <xsl:decimal-format name="swiss" grouping-separator="'" decimal-separator="." minus-sign="-" NaN="" infinity=""/>
  <xsl:variable name="money-pattern">#'##0.00</xsl:variable>
  <xsl:variable name="quantity-pattern">#'##0.##</xsl:variable>

  <!-- ===================================================================================== the document -->

  <xsl:variable name="response" select="/*[local-name()='response']"/>
  <xsl:variable name="payload" select="$response/*[local-name()='payload']"/>
  <xsl:variable name="invoice" select="$payload/*[local-name()='invoice']"/>
  <xsl:variable name="body" select="$payload/*[local-name()='body']"/>
  <xsl:variable name="decision"
                select="($body/*[local-name()='accepted' or local-name()='rejected' or local-name()='pending']
                        | $body/*[local-name()='tiers_garant' or local-name()='tiers_payant' or local-name()='tiers_soldant']
                          /*[local-name()='accepted' or local-name()='rejected' or local-name()='pending'
                             or local-name()='notification'])[1]"/>
  <xsl:variable name="verdict" select="local-name($decision)"/>
  <xsl:variable name="tiers" select="$decision/parent::*[starts-with(local-name(), 'tiers_')]"/>
  <xsl:variable name="balance" select="$decision/*[local-name()='balance']"/>
  <xsl:variable name="reimbursement" select="$decision/*[local-name()='reimbursement']"/>
  <xsl:variable name="services" select="$decision/*[local-name()='services']/*"/>
  <xsl:variable name="changed-services"
                select="$services[number(@amount_original) != number(@amount_modified)
                                  or number(@quantity_original) != number(@quantity_modified)]"/>
  <xsl:variable name="errors" select="$decision/*[local-name()='error']"/>
  <xsl:variable name="messages" select="$decision/*[local-name()='message']"/>
  <!-- The amount of the balance that the practice reads first: in tiers payant what the insurer pays (less than
       the amount due where it cut service lines), otherwise the amount due. -->
  <xsl:variable name="first-amount">
    <xsl:choose>
      <xsl:when test="local-name($tiers) = 'tiers_payant' and $balance/@amount_paid">amount_paid</xsl:when>
      <xsl:otherwise>amount_due</xsl:otherwise>
    </xsl:choose>
  </xsl:variable>

  <!-- ====================================================================================== the language -->

  <xsl:variable name="language" select="translate(normalize-space($response/@language), 'DEFRITN', 'defritn')"/>
  <xsl:variable name="language-index">
    <xsl:choose>
      <xsl:when test="$language = 'fr'">2</xsl:when>
      <xsl:when test="$language = 'it'">3</xsl:when>
      <xsl:when test="$language = 'en'">4</xsl:when>
      <xsl:otherwise>1</xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <xsl:variable name="html-language" select="substring('defriten', 2 * $language-index - 1, 2)"/>

  <!-- One line per label: "#key = German | French | Italian | English"; no label holds "#" or "|". -->
  <xsl:variable name="label-table">
    #page-title = Rechnungsantwort | Réponse à la facture | Risposta alla fattura | Invoice response
    #title-for = Rechnungsantwort zu Rechnung | Réponse à la facture | Risposta alla fattura | Response to invoice
    #unknown-document = Unbekanntes Dokument | Document inconnu | Documento sconosciuto | Unknown document
    #not-a-response = Das Dokument ist keine Rechnungsantwort (Wurzelelement | Le document n'est pas une réponse à une facture (élément racine | Il documento non è una risposta a una fattura (elemento radice | The document is not an invoice response (root element
    #encrypted = Der Inhalt der Antwort ist verschlüsselt und kann hier nicht angezeigt werden. | Le contenu de la réponse est chiffré et ne peut pas être affiché ici. | Il contenuto della risposta è cifrato e non può essere visualizzato qui. | The content of the response is encrypted and cannot be shown here.
    #test-mode = Testmodus: keine echte Antwort | Mode test : pas une réponse réelle | Modalità di test: non è una risposta reale | Test mode: not a real response
    #accepted = Angenommen | Acceptée | Accettata | Accepted
    #rejected = Abgelehnt | Refusée | Respinta | Rejected
    #pending = Pendent | En suspens | In sospeso | Pending
    #notification = Mitteilung | Notification | Notifica | Notification
    #no-decision = Ohne Entscheid | Sans décision | Senza decisione | No decision
    #no-decision-text = Die Antwort enthält keinen Entscheid. | La réponse ne contient aucune décision. | La risposta non contiene alcuna decisione. | The response holds no decision.
    #next-rejected = Bitte die Fehler korrigieren und die Rechnung neu einreichen. | Veuillez corriger les erreurs et soumettre à nouveau la facture. | Correggere gli errori e inviare di nuovo la fattura. | Please correct the errors and submit the invoice again.
    #next-pending = Der Versicherer hat noch nicht entschieden. | L'assureur n'a pas encore décidé. | L'assicuratore non ha ancora deciso. | The insurer has not decided yet.
    #next-garant = Tiers garant: Der Patient bezahlt die Rechnung; der Versicherer teilt hier den Stand seiner Bearbeitung mit. | Tiers garant : le patient paie la facture ; l'assureur communique ici l'état de son traitement. | Terzo garante: il paziente paga la fattura; l'assicuratore comunica qui lo stato della sua elaborazione. | Third party guarantor: the patient pays the invoice; the insurer reports the state of its processing here.
    #no-payment = Keine Zahlung | Aucun paiement | Nessun pagamento | No payment
    #form = Abrechnungsart | Mode de facturation | Modalità di fatturazione | Billing form
    #form-garant = Tiers garant | Tiers garant | Terzo garante | Third party guarantor
    #form-payant = Tiers payant | Tiers payant | Terzo pagante | Third party payer
    #form-soldant = Tiers soldant | Tiers soldant | Tiers soldant | Tiers soldant
    #recipient = Empfänger der Mitteilung | Destinataire de la notification | Destinatario della notifica | Recipient of the notification
    #recipient-provider = Leistungserbringer | Fournisseur de prestations | Fornitore di prestazioni | Provider
    #recipient-debitor = Debitor | Débiteur | Debitore | Debtor
    #recipient-third_party = Dritte | Tiers | Terzi | Third party
    #modification = Änderung der Rechnung durch den Versicherer erlaubt | Modification de la facture par l'assureur permise | Modifica della fattura da parte dell'assicuratore consentita | Insurer may modify the invoice
    #yes = ja | oui | sì | yes
    #no = nein | non | no | no
    #state = Bearbeitungsstand | État du traitement | Stato dell'elaborazione | Processing state
    #state-unknown = unbekannt | inconnu | sconosciuto | unknown
    #state-ambiguous = unklar | ambigu | ambiguo | ambiguous
    #state-received = eingegangen | reçue | ricevuta | received
    #state-frozen = sistiert | suspendue | sospesa | frozen
    #state-processed = verarbeitet | traitée | elaborata | processed
    #state-granted = bewilligt | accordée | concessa | granted
    #state-canceled = storniert | annulée | annullata | canceled
    #state-claimed = eingefordert | réclamée | reclamata | claimed
    #state-reimbursed = vergütet | remboursée | rimborsata | reimbursed
    #explanation = Erklärung | Explication | Spiegazione | Explanation
    #errors = Fehler zum Korrigieren | Erreurs à corriger | Errori da correggere | Errors to correct
    #messages = Meldungen | Messages | Messaggi | Messages
    #code = Code | Code | Codice | Code
    #description = Beschreibung | Description | Descrizione | Description
    #record = Position | Position | Posizione | Line
    #error-value = Fehlerhafter Wert | Valeur erronée | Valore errato | Wrong value
    #valid-value = Gültiger Wert | Valeur valable | Valore valido | Valid value
    #services = Leistungen | Prestations | Prestazioni | Services
    #services-changed = Leistungen geändert | prestations modifiées | prestazioni modificate | services changed
    #of = von | sur | su | of
    #reduction = Kürzung der Leistungen | Réduction des prestations | Riduzione delle prestazioni | Reduction of the services
    #date = Datum | Date | Data | Date
    #tariff = Tarif | Tarif | Tariffa | Tariff
    #name = Bezeichnung | Désignation | Designazione | Description
    #quantity = Menge | Quantité | Quantità | Quantity
    #amount = Betrag | Montant | Importo | Amount
    #change = Änderung | Modification | Modifica | Change
    #line-reduced = gekürzt | réduite | ridotta | reduced
    #line-cut = gestrichen, nicht bezahlt | supprimée, non payée | stralciata, non pagata | cut, not paid
    #line-increased = erhöht | augmentée | aumentata | increased
    #line-quantity = Menge geändert | quantité modifiée | quantità modificata | quantity changed
    #line-unchanged = unverändert | inchangée | invariata | unchanged
    #session = Sitzung | Séance | Seduta | Session
    #vat-rate = MWST-Satz | Taux de TVA | Aliquota IVA | VAT rate
    #balance = Saldo | Solde | Saldo | Balance
    #balance-amount = Rechnungsbetrag | Montant de la facture | Importo della fattura | Invoice amount
    #balance-amount_reminder = Mahnbetrag | Montant du rappel | Importo del richiamo | Reminder amount
    #balance-amount_due = Fälliger Betrag | Montant dû | Importo dovuto | Amount due
    #balance-amount_delta = Differenz | Différence | Differenza | Difference
    #balance-amount_paid = Bezahlter Betrag | Montant payé | Importo pagato | Amount paid
    #balance-amount_unpaid = Offener Betrag | Montant impayé | Importo non pagato | Amount unpaid
    #insurer-pays = Der Versicherer zahlt | L'assureur paie | L'assicuratore paga | The insurer pays
    #paid-reduced-by = gekürzt um | réduit de | ridotto di | reduced by
    #paid-increased-by = erhöht um | augmenté de | aumentato di | increased by
    #vat = MWST | TVA | IVA | VAT
    #vat-number = MWST-Nr. | N° TVA | N. IVA | VAT number
    #payment-period = Zahlungsfrist | Délai de paiement | Termine di pagamento | Payment period
    #days = Tage | jours | giorni | days
    #months = Monate | mois | mesi | months
    #reimbursement = Rückerstattung | Remboursement | Rimborso | Reimbursement
    #payer = Zahlungspflichtig | Débiteur | Debitore | Payer
    #payee = Zugunsten von | En faveur de | A favore di | Payee
    #bank = Bank | Banque | Banca | Bank
    #slip = Zahlungsart | Mode de paiement | Modalità di pagamento | Payment slip
    #slip-esr9 = Einzahlungsschein mit Referenznummer (ESR) | Bulletin de versement avec numéro de référence (BVR) | Polizza di versamento con numero di riferimento (PVR) | Payment slip with reference number (ISR)
    #slip-esrRed = Roter Einzahlungsschein | Bulletin de versement rouge | Polizza di versamento rossa | Red payment slip
    #slip-esrQR = QR-Rechnung | QR-facture | QR-fattura | QR bill
    #slip-esrQRRed = QR-Rechnung ohne Referenz | QR-facture sans référence | QR-fattura senza riferimento | QR bill without reference
    #iban = IBAN | IBAN | IBAN | IBAN
    #reference = Referenznummer | Numéro de référence | Numero di riferimento | Reference number
    #participant = Teilnehmernummer | Numéro d'adhérent | Numero di aderente | Participant number
    #post-account = Postkonto | Compte postal | Conto postale | Postal account
    #payment-to = Zahlung auf | Paiement sur | Pagamento su | Payment to
    #payment-to-postal_account = Postkonto | compte postal | conto postale | postal account
    #payment-to-bank_account = Bankkonto | compte bancaire | conto bancario | bank account
    #payment-reason = Zahlungszweck | Motif du paiement | Motivo del pagamento | Payment reason
    #customer-note = Mitteilung an den Empfänger | Communication au destinataire | Comunicazione al destinatario | Note to the payee
    #alternative-scheme = Alternatives Verfahren | Procédure alternative | Procedura alternativa | Alternative scheme
    #contact = Rückfragen an | Questions à | Domande a | Questions to
    #contact-person = Ansprechperson | Interlocuteur | Persona di contatto | Contact person
    #phone = Telefon | Téléphone | Telefono | Phone
    #fax = Fax | Fax | Fax | Fax
    #email = E-Mail | E-mail | E-mail | E-mail
    #web = Web | Web | Web | Web
    #parties = Beteiligte | Parties | Parti | Parties
    #role = Rolle | Rôle | Ruolo | Role
    #address = Name und Adresse | Nom et adresse | Nome e indirizzo | Name and address
    #numbers = Nummern | Numéros | Numeri | Numbers
    #party-biller = Rechnungssteller | Auteur de la facture | Autore della fattura | Biller
    #party-debitor = Debitor | Débiteur | Debitore | Debtor
    #party-provider = Leistungserbringer | Fournisseur de prestations | Fornitore di prestazioni | Provider
    #party-insurance = Versicherer | Assureur | Assicuratore | Insurer
    #party-patient = Patient | Patient | Paziente | Patient
    #party-contact = Kontakt beim Versicherer | Contact chez l'assureur | Contatto presso l'assicuratore | Contact at the insurer
    #gln = GLN | GLN | GLN | GLN
    #gln-location = GLN des Standorts | GLN du site | GLN della sede | Location GLN
    #zsr = ZSR-Nr. | N° RCC | N. RCC | ZSR number
    #uid = UID | IDE | IDI | UID
    #ssn = AHV-Nr. | N° AVS | N. AVS | AHV number
    #birthdate = Geburtsdatum | Date de naissance | Data di nascita | Date of birth
    #gender = Geschlecht | Sexe | Sesso | Gender
    #sex = biologisch | biologique | biologico | biological sex
    #gender-male = männlich | masculin | maschile | male
    #gender-female = weiblich | féminin | femminile | female
    #gender-diverse = divers | divers | diverso | diverse
    #treatment = Behandlung | Traitement | Trattamento | Treatment
    #period = Zeitraum | Période | Periodo | Period
    #canton = Kanton | Canton | Cantone | Canton
    #treatment-kind = Art | Type | Tipo | Type
    #treatment-ambulatory = ambulant | ambulatoire | ambulatoriale | outpatient
    #treatment-stationary = stationär | hospitalier | stazionario | inpatient
    #reason = Grund | Motif | Motivo | Reason
    #reason-disease = Krankheit | Maladie | Malattia | Disease
    #reason-accident = Unfall | Accident | Infortunio | Accident
    #reason-maternity = Mutterschaft | Maternité | Maternità | Maternity
    #reason-prevention = Prävention | Prévention | Prevenzione | Prevention
    #reason-birthdefect = Geburtsgebrechen | Infirmité congénitale | Infermità congenita | Birth defect
    #reason-unknown = unbekannt | inconnu | sconosciuto | unknown
    #week13 = 13. Schwangerschaftswoche | 13e semaine de grossesse | 13a settimana di gravidanza | 13th week of pregnancy
    #end-of-birth = Entbindung | Accouchement | Parto | Delivery
    #apid = Behandlungs-ID (APID) | ID du traitement (APID) | ID del trattamento (APID) | Treatment ID (APID)
    #acid = Fall-ID (ACID) | ID du cas (ACID) | ID del caso (ACID) | Case ID (ACID)
    #invoice-number = Rechnungsnummer | N° de facture | N. fattura | Invoice number
    #invoice-date = Rechnungsdatum | Date de la facture | Data della fattura | Invoice date
    #response-date = Antwortdatum | Date de la réponse | Data della risposta | Response date
    #kind = Art | Type | Tipo | Kind
    #kind-invoice = Rechnung | Facture | Fattura | Invoice
    #kind-reminder = Mahnung | Rappel | Richiamo | Reminder
    #kind-copy = Kopie | Copie | Copia | Copy
    #kind-refund = Rückforderung | Remboursement | Rimborso | Refund
    #kind-storno = Storno | Annulation | Storno | Cancellation
    #reminder = Mahnung | Rappel | Richiamo | Reminder
    #reminder-level = Stufe | niveau | livello | level
    #credit = Gutschrift | Note de crédit | Nota di credito | Credit note
    #documents = Beilagen | Annexes | Allegati | Attachments
    #document-Report = Bericht | Rapport | Rapporto | Report
    #document-Image = Bild | Image | Immagine | Image
    #document-Unemployability = Arbeitsunfähigkeit | Incapacité de travail | Incapacità lavorativa | Incapacity for work
    #document-Questionnaire = Fragebogen | Questionnaire | Questionario | Questionnaire
    #document-Notification = Meldung | Notification | Notifica | Notification
    #document-Planning = Planung | Planification | Pianificazione | Planning
    #document-Prescription = Verordnung | Prescription | Prescrizione | Prescription
    #document-SalaryCession = Lohnzession | Cession de salaire | Cessione di salario | Salary assignment
    #document-UndefinedDoc = Dokument | Document | Documento | Document
    #documents-kept = Die Beilagen liegen der Antwort bei. | Les annexes sont jointes à la réponse. | Gli allegati sono acclusi alla risposta. | The attachments come with the response.
    #transmission = Übermittlung | Transmission | Trasmissione | Transmission
    #from = von | de | da | from
    #to = an | à | a | to
    #via = über | via | tramite | via
    #software = Erstellt mit | Créé avec | Creato con | Created with
    #version = Version | version | versione | version
  </xsl:variable>
  <xsl:variable name="labels" select="concat(normalize-space($label-table), ' #')"/>

  <!-- The label of `key` in the page's language, or in German where that language has none. -->
  <xsl:template name="label">
    <xsl:param name="key"/>
    <xsl:variable name="line" select="substring-before(substring-after($labels, concat('#', $key, ' = ')), ' #')"/>
    <xsl:variable name="translated">
      <xsl:call-template name="field">
        <xsl:with-param name="text" select="$line"/>
        <xsl:with-param name="index" select="number($language-index)"/>
      </xsl:call-template>
    </xsl:variable>
    <xsl:choose>
      <xsl:when test="normalize-space($translated)"><xsl:value-of select="normalize-space($translated)"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="normalize-space(substring-before(concat($line, '|'), '|'))"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="field">
    <xsl:param name="text"/>
    <xsl:param name="index"/>
    <xsl:choose>
      <xsl:when test="$index &lt;= 1"><xsl:value-of select="substring-before(concat($text, '|'), '|')"/></xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="field">
          <xsl:with-param name="text" select="substring-after($text, '|')"/>
          <xsl:with-param name="index" select="$index - 1"/>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- ======================================================================================= the page -->

  <xsl:template match="/">
    <html lang="{$html-language}">
      <head>
        <meta charset="UTF-8"/>
        <meta name="viewport" content="width=device-width, initial-scale=1"/>
        <title>
          <xsl:call-template name="label"><xsl:with-param name="key" select="'page-title'"/></xsl:call-template>
          <xsl:if test="$invoice/@request_id">
            <xsl:text> </xsl:text><xsl:value-of select="$invoice/@request_id"/>
          </xsl:if>
        </title>
        <style>
          @page { size: A4; margin: 14mm 12mm; }
          body { font-family: system-ui, "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 15px;
                 line-height: 1.4; color: #1d1d1f; background: #fff; margin: 0 auto; padding: 1.2em 1.5em;
                 max-width: 62em; overflow-wrap: anywhere; }
          h1 { font-size: 1.45em; margin: 0 0 0.2em 0; }
          h2 { font-size: 1.1em; margin: 1.4em 0 0.4em 0; padding-bottom: 0.15em; border-bottom: 1px solid #c8c8cc; }
          table { border-collapse: collapse; font-size: inherit; width: 100%; }
          th, td { text-align: left; padding: 0.25em 0.7em 0.25em 0; vertical-align: top; }
          thead th { border-bottom: 1px solid #c8c8cc; font-size: 0.9em; color: #555; }
          tbody tr + tr td, tbody tr + tr th { border-top: 1px solid #ececf0; }
          table.facts th { width: 13em; font-weight: normal; color: #555; }
          td.number, th.number { text-align: right; }
          <!-- A long unbroken word of the document (a reference, an error value, a hostile text) breaks anywhere
               (body), so that a table may shrink below it and no cell or block makes the page wider than the
               window or the A4 sheet. What the page writes itself keeps its words whole (labels, and dates and
               amounts marked whole), and the columns of codes and values keep a width in which an ordinary one
               stays on one line. -->
          th { overflow-wrap: normal; }
          .whole { white-space: nowrap; }
          td.tariff, td.value-wrong, td.value-valid { min-width: 8em; }
          .subtitle { color: #555; margin: 0 0 1em 0; }
          .verdict { border: 2px solid #888; border-left-width: 0.6em; border-radius: 6px; padding: 0.8em 1em;
                     margin: 0.8em 0 1em 0; }
          .verdict .word { font-size: 1.7em; font-weight: bold; margin: 0; }
          .verdict p { margin: 0.3em 0; }
          .verdict .headline { font-size: 1.35em; font-weight: bold; }
          .verdict .headline .beside { font-size: 0.8em; color: #b42318; }
          .accepted { border-color: #1a7f37; } .accepted .word { color: #1a7f37; }
          .rejected { border-color: #b42318; } .rejected .word { color: #b42318; }
          .pending { border-color: #b25e00; } .pending .word { color: #b25e00; }
          .notification { border-color: #1f5fa8; } .notification .word { color: #1f5fa8; }
          .none { border-color: #666; }
          .next { font-weight: bold; }
          .test-mode { background: #fff4ce; border: 1px dashed #b25e00; padding: 0.3em 0.6em; font-weight: bold; }
          .explanation { background: #f5f5f7; border-radius: 4px; padding: 0.5em 0.8em; white-space: pre-line; }
          td.code { width: 6em; }
          .errors td.code { font-weight: bold; color: #b42318; }
          table.parties tbody th { width: 12em; }
          .value-wrong { color: #b42318; font-weight: bold; }
          .value-valid { color: #1a7f37; font-weight: bold; }
          tr.changed td { background: #fff1e6; }
          tr.changed td.state { color: #b42318; font-weight: bold; }
          td.state { color: #555; overflow-wrap: normal; }
          td.state .remark { overflow-wrap: anywhere; color: #1d1d1f; font-weight: normal; }
          s.original { color: #777; }
          .arrow { color: #777; padding: 0 0.2em; }
          .amounts td { font-variant-numeric: tabular-nums; }
          .amounts tr.first td { font-weight: bold; }
          .muted { color: #666; font-size: 0.9em; }
          footer { margin-top: 2em; border-top: 1px solid #c8c8cc; padding-top: 0.4em; }
          @media print {
            body { font-size: 10pt; padding: 0; max-width: none; }
            * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
            .verdict, tr, .explanation { break-inside: avoid; }
            h2 { break-after: avoid; }
            thead { display: table-header-group; }
          }
        </style>
      </head>
      <body>
        <xsl:choose>
          <xsl:when test="$response">
            <xsl:call-template name="response"/>
          </xsl:when>
          <xsl:otherwise>
            <h1><xsl:call-template name="label"><xsl:with-param name="key" select="'unknown-document'"/></xsl:call-template></h1>
            <p>
              <xsl:call-template name="label"><xsl:with-param name="key" select="'not-a-response'"/></xsl:call-template>
              <xsl:text> </xsl:text><xsl:value-of select="local-name(/*)"/><xsl:text>).</xsl:text>
            </p>
          </xsl:otherwise>
        </xsl:choose>
      </body>
    </html>
  </xsl:template>

  <xsl:template name="response">
    <h1>
      <xsl:call-template name="label"><xsl:with-param name="key" select="'title-for'"/></xsl:call-template>
      <xsl:text> </xsl:text><xsl:value-of select="$invoice/@request_id"/>
    </h1>
    <p class="subtitle">
      <xsl:call-template name="party-name">
        <xsl:with-param name="party" select="$body/*[local-name()='insurance']"/>
        <xsl:with-param name="fallback" select="$body/*[local-name()='contact']"/>
      </xsl:call-template>
    </p>
    <xsl:if test="$response/@modus = 'test'">
      <p class="test-mode"><xsl:call-template name="label"><xsl:with-param name="key" select="'test-mode'"/></xsl:call-template></p>
    </xsl:if>
    <xsl:call-template name="verdict-panel"/>
    <xsl:call-template name="references"/>
    <xsl:choose>
      <xsl:when test="not($body) and $payload/*[local-name()='EncryptedData']">
        <p><xsl:call-template name="label"><xsl:with-param name="key" select="'encrypted'"/></xsl:call-template></p>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="notes"/>
        <xsl:call-template name="service-lines"/>
        <xsl:call-template name="balance"/>
        <xsl:call-template name="reimbursement"/>
        <xsl:call-template name="contact"/>
        <xsl:call-template name="parties"/>
        <xsl:call-template name="treatment"/>
        <xsl:call-template name="documents"/>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:call-template name="footer"/>
  </xsl:template>

  <!-- ================================================================ verdict: paid? how much? what next? -->

  <xsl:template name="verdict-panel">
    <xsl:variable name="class">
      <xsl:choose>
        <xsl:when test="$verdict = 'accepted'">accepted</xsl:when>
        <xsl:when test="$verdict = 'rejected'">rejected</xsl:when>
        <xsl:when test="$verdict = 'pending'">pending</xsl:when>
        <xsl:when test="$verdict = 'notification'">notification</xsl:when>
        <xsl:otherwise>none</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <section class="verdict {$class}">
      <p class="word">
        <xsl:call-template name="label">
          <xsl:with-param name="key">
            <xsl:choose>
              <xsl:when test="$class = 'none'">no-decision</xsl:when>
              <xsl:otherwise><xsl:value-of select="$class"/></xsl:otherwise>
            </xsl:choose>
          </xsl:with-param>
        </xsl:call-template>
      </p>
      <xsl:if test="$tiers">
        <p>
          <xsl:call-template name="label"><xsl:with-param name="key" select="'form'"/></xsl:call-template>
          <xsl:text>: </xsl:text>
          <xsl:call-template name="label">
            <xsl:with-param name="key" select="concat('form-', substring-after(local-name($tiers), 'tiers_'))"/>
          </xsl:call-template>
        </p>
      </xsl:if>
      <xsl:if test="$decision">
        <p>
          <xsl:call-template name="label"><xsl:with-param name="key" select="'state'"/></xsl:call-template>
          <xsl:text>: </xsl:text>
          <xsl:call-template name="state"><xsl:with-param name="code" select="$decision/@status_in"/></xsl:call-template>
          <span class="arrow"> → </span>
          <xsl:call-template name="state"><xsl:with-param name="code" select="$decision/@status_out"/></xsl:call-template>
        </p>
      </xsl:if>
      <xsl:call-template name="headline-amounts"/>
      <xsl:call-template name="next-step"/>
    </section>
    <xsl:if test="normalize-space($decision/*[local-name()='explanation'])">
      <h2><xsl:call-template name="label"><xsl:with-param name="key" select="'explanation'"/></xsl:call-template></h2>
      <p class="explanation"><xsl:value-of select="$decision/*[local-name()='explanation']"/></p>
    </xsl:if>
  </xsl:template>

  <xsl:template name="headline-amounts">
    <xsl:choose>
      <xsl:when test="$first-amount = 'amount_paid'">
        <xsl:call-template name="insurer-pays"/>
      </xsl:when>
      <xsl:when test="$balance">
        <p class="headline">
          <xsl:call-template name="label"><xsl:with-param name="key" select="'balance-amount_due'"/></xsl:call-template>
          <xsl:text>: </xsl:text>
          <xsl:call-template name="money-with-currency">
            <xsl:with-param name="value" select="$balance/@amount_due"/>
            <xsl:with-param name="currency" select="$balance/@currency"/>
          </xsl:call-template>
        </p>
        <xsl:call-template name="headline-amount"><xsl:with-param name="amount" select="$balance/@amount_paid"/></xsl:call-template>
        <xsl:call-template name="headline-amount"><xsl:with-param name="amount" select="$balance/@amount_unpaid"/></xsl:call-template>
        <xsl:call-template name="headline-amount">
          <xsl:with-param name="amount" select="$balance/@amount_delta[number(.) != 0]"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:when test="$reimbursement">
        <p class="headline">
          <xsl:call-template name="label"><xsl:with-param name="key" select="'reimbursement'"/></xsl:call-template>
          <xsl:text>: </xsl:text>
          <xsl:call-template name="money-with-currency">
            <xsl:with-param name="value" select="$reimbursement/*[local-name()='balance']/@amount_due"/>
            <xsl:with-param name="currency" select="$reimbursement/*[local-name()='balance']/@currency"/>
          </xsl:call-template>
        </p>
      </xsl:when>
      <xsl:when test="$verdict = 'rejected'">
        <p class="headline"><xsl:call-template name="label"><xsl:with-param name="key" select="'no-payment'"/></xsl:call-template></p>
      </xsl:when>
    </xsl:choose>
    <xsl:if test="$changed-services">
      <p>
        <xsl:value-of select="count($changed-services)"/>
        <xsl:text> </xsl:text>
        <xsl:call-template name="label"><xsl:with-param name="key" select="'of'"/></xsl:call-template>
        <xsl:text> </xsl:text>
        <xsl:value-of select="count($services)"/>
        <xsl:text> </xsl:text>
        <xsl:call-template name="label"><xsl:with-param name="key" select="'services-changed'"/></xsl:call-template>
        <xsl:variable name="cut" select="sum($services/@amount_original) - sum($services/@amount_modified)"/>
        <xsl:if test="$cut != 0">
          <xsl:text>; </xsl:text>
          <xsl:call-template name="label"><xsl:with-param name="key" select="'reduction'"/></xsl:call-template>
          <xsl:text>: </xsl:text>
          <xsl:call-template name="money-with-currency">
            <xsl:with-param name="value" select="$cut"/>
            <xsl:with-param name="currency" select="$balance/@currency"/>
          </xsl:call-template>
        </xsl:if>
      </p>
    </xsl:if>
  </xsl:template>

  <!-- The insurer's payment first, with how far it falls short of the amount due beside it. -->
  <xsl:template name="insurer-pays">
    <xsl:variable name="shortfall" select="$balance/@amount_due - $balance/@amount_paid"/>
    <p class="headline">
      <xsl:call-template name="label"><xsl:with-param name="key" select="'insurer-pays'"/></xsl:call-template>
      <xsl:text>: </xsl:text>
      <xsl:call-template name="money-with-currency">
        <xsl:with-param name="value" select="$balance/@amount_paid"/>
        <xsl:with-param name="currency" select="$balance/@currency"/>
      </xsl:call-template>
      <xsl:if test="round($shortfall * 100) != 0">
        <span class="beside">
          <xsl:text> (</xsl:text>
          <xsl:call-template name="label">
            <xsl:with-param name="key">
              <xsl:choose>
                <xsl:when test="$shortfall &gt; 0">paid-reduced-by</xsl:when>
                <xsl:otherwise>paid-increased-by</xsl:otherwise>
              </xsl:choose>
            </xsl:with-param>
          </xsl:call-template>
          <xsl:text> </xsl:text>
          <xsl:call-template name="money-with-currency">
            <xsl:with-param name="value" select="$shortfall * (1 - 2 * number($shortfall &lt; 0))"/>
            <xsl:with-param name="currency" select="$balance/@currency"/>
          </xsl:call-template>
          <xsl:text>)</xsl:text>
        </span>
      </xsl:if>
    </p>
    <xsl:call-template name="headline-amount"><xsl:with-param name="amount" select="$balance/@amount_due"/></xsl:call-template>
    <xsl:call-template name="headline-amount">
      <xsl:with-param name="amount" select="$balance/@amount_delta[number(.) != 0]"/>
    </xsl:call-template>
  </xsl:template>

  <xsl:template name="headline-amount">
    <xsl:param name="amount"/>
    <xsl:for-each select="$amount">
      <p>
        <xsl:call-template name="label"><xsl:with-param name="key" select="concat('balance-', local-name())"/></xsl:call-template>
        <xsl:text>: </xsl:text>
        <xsl:call-template name="money-with-currency">
          <xsl:with-param name="value" select="."/>
          <xsl:with-param name="currency" select="$balance/@currency"/>
        </xsl:call-template>
      </p>
    </xsl:for-each>
  </xsl:template>

  <xsl:template name="next-step">
    <xsl:variable name="key">
      <xsl:choose>
        <xsl:when test="$verdict = 'rejected'">next-rejected</xsl:when>
        <xsl:when test="$verdict = 'notification'">next-garant</xsl:when>
        <xsl:when test="$verdict = 'pending'">next-pending</xsl:when>
        <xsl:when test="not($decision) and $body">no-decision-text</xsl:when>
      </xsl:choose>
    </xsl:variable>
    <xsl:if test="string($key)">
      <p class="next"><xsl:call-template name="label"><xsl:with-param name="key" select="string($key)"/></xsl:call-template></p>
    </xsl:if>
    <xsl:if test="$tiers/@recipient">
      <p>
        <xsl:call-template name="label"><xsl:with-param name="key" select="'recipient'"/></xsl:call-template>
        <xsl:text>: </xsl:text>
        <xsl:call-template name="label"><xsl:with-param name="key" select="concat('recipient-', $tiers/@recipient)"/></xsl:call-template>
      </p>
    </xsl:if>
    <xsl:if test="$tiers/@allowModification">
      <p>
        <xsl:call-template name="label"><xsl:with-param name="key" select="'modification'"/></xsl:call-template>
        <xsl:text>: </xsl:text>
        <xsl:call-template name="yes-no"><xsl:with-param name="flag" select="$tiers/@allowModification"/></xsl:call-template>
      </p>
    </xsl:if>
  </xsl:template>

  <!-- ==================================================================== which invoice, which patient -->

  <xsl:template name="references">
    <table class="facts">
      <tbody>
        <tr>
          <th><xsl:call-template name="label"><xsl:with-param name="key" select="'invoice-number'"/></xsl:call-template></th>
          <td><xsl:value-of select="$invoice/@request_id"/></td>
        </tr>
        <xsl:if test="$invoice/@request_date">
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'invoice-date'"/></xsl:call-template></th>
            <td><xsl:call-template name="date"><xsl:with-param name="value" select="$invoice/@request_date"/></xsl:call-template></td>
          </tr>
        </xsl:if>
        <xsl:if test="string(number($payload/@response_timestamp)) != 'NaN'">
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'response-date'"/></xsl:call-template></th>
            <td><xsl:call-template name="swiss-date-of-timestamp"><xsl:with-param name="seconds" select="number($payload/@response_timestamp)"/></xsl:call-template></td>
          </tr>
        </xsl:if>
        <xsl:if test="$payload">
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'kind'"/></xsl:call-template></th>
            <td><xsl:call-template name="request-kind"/></td>
          </tr>
        </xsl:if>
        <xsl:for-each select="$payload/*[local-name()='reminder']">
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'reminder'"/></xsl:call-template></th>
            <td>
              <xsl:value-of select="@request_id"/><xsl:text>, </xsl:text>
              <xsl:call-template name="date"><xsl:with-param name="value" select="@request_date"/></xsl:call-template>
              <xsl:text>, </xsl:text>
              <xsl:call-template name="label"><xsl:with-param name="key" select="'reminder-level'"/></xsl:call-template>
              <xsl:text> </xsl:text>
              <xsl:value-of select="@reminder_level"/>
              <xsl:if test="not(@reminder_level)">1</xsl:if>
            </td>
          </tr>
        </xsl:for-each>
        <xsl:for-each select="$payload/*[local-name()='credit']">
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'credit'"/></xsl:call-template></th>
            <td>
              <xsl:value-of select="@request_id"/><xsl:text>, </xsl:text>
              <xsl:call-template name="date"><xsl:with-param name="value" select="@request_date"/></xsl:call-template>
            </td>
          </tr>
        </xsl:for-each>
        <xsl:for-each select="$body/*[local-name()='patient']">
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'party-patient'"/></xsl:call-template></th>
            <td>
              <xsl:call-template name="person-name"><xsl:with-param name="person" select="*[local-name()='person']"/></xsl:call-template>
              <xsl:if test="@birthdate">
                <xsl:text>, </xsl:text>
                <xsl:call-template name="date"><xsl:with-param name="value" select="@birthdate"/></xsl:call-template>
              </xsl:if>
            </td>
          </tr>
        </xsl:for-each>
      </tbody>
    </table>
  </xsl:template>

  <xsl:template name="request-kind">
    <xsl:call-template name="label">
      <xsl:with-param name="key">
        <xsl:choose>
          <xsl:when test="$payload/@type = 'reminder' or $payload/@request_type = 'reminder'">kind-reminder</xsl:when>
          <xsl:otherwise>kind-invoice</xsl:otherwise>
        </xsl:choose>
      </xsl:with-param>
    </xsl:call-template>
    <xsl:for-each select="$payload/@request_subtype[. != 'normal']
                          | $payload/@storno[. = 'true' or . = '1'] | $payload/@copy[. = 'true' or . = '1']">
      <xsl:text>, </xsl:text>
      <xsl:call-template name="label">
        <xsl:with-param name="key">
          <xsl:choose>
            <xsl:when test="local-name() = 'request_subtype'"><xsl:value-of select="concat('kind-', .)"/></xsl:when>
            <xsl:otherwise><xsl:value-of select="concat('kind-', local-name())"/></xsl:otherwise>
          </xsl:choose>
        </xsl:with-param>
      </xsl:call-template>
    </xsl:for-each>
  </xsl:template>

  <!-- ============================================================ what must I correct: errors, messages -->

  <xsl:template name="notes">
    <xsl:if test="$errors">
      <h2><xsl:call-template name="label"><xsl:with-param name="key" select="'errors'"/></xsl:call-template></h2>
      <table class="errors">
        <thead>
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'code'"/></xsl:call-template></th>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'description'"/></xsl:call-template></th>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'record'"/></xsl:call-template></th>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'error-value'"/></xsl:call-template></th>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'valid-value'"/></xsl:call-template></th>
          </tr>
        </thead>
        <tbody>
          <xsl:for-each select="$errors">
            <tr>
              <td class="code"><xsl:value-of select="@code"/></td>
              <td><xsl:value-of select="@text"/></td>
              <td><xsl:value-of select="@record_id"/></td>
              <td class="value-wrong"><xsl:value-of select="@error_value"/></td>
              <td class="value-valid"><xsl:value-of select="@valid_value"/></td>
            </tr>
          </xsl:for-each>
        </tbody>
      </table>
    </xsl:if>
    <xsl:if test="$messages">
      <h2><xsl:call-template name="label"><xsl:with-param name="key" select="'messages'"/></xsl:call-template></h2>
      <table>
        <thead>
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'code'"/></xsl:call-template></th>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'description'"/></xsl:call-template></th>
          </tr>
        </thead>
        <tbody>
          <xsl:for-each select="$messages">
            <tr>
              <td class="code"><xsl:value-of select="@code"/></td>
              <td><xsl:value-of select="@text"/></td>
            </tr>
          </xsl:for-each>
        </tbody>
      </table>
    </xsl:if>
  </xsl:template>

  <!-- ======================================================================= what the insurer changed -->

  <xsl:template name="service-lines">
    <xsl:if test="$services">
      <h2><xsl:call-template name="label"><xsl:with-param name="key" select="'services'"/></xsl:call-template></h2>
      <table class="services">
        <thead>
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'record'"/></xsl:call-template></th>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'date'"/></xsl:call-template></th>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'tariff'"/></xsl:call-template></th>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'name'"/></xsl:call-template></th>
            <th class="number"><xsl:call-template name="label"><xsl:with-param name="key" select="'quantity'"/></xsl:call-template></th>
            <th class="number"><xsl:call-template name="label"><xsl:with-param name="key" select="'amount'"/></xsl:call-template></th>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'change'"/></xsl:call-template></th>
          </tr>
        </thead>
        <tbody>
          <xsl:for-each select="$services">
            <xsl:call-template name="service-line"/>
          </xsl:for-each>
        </tbody>
      </table>
    </xsl:if>
  </xsl:template>

  <xsl:template name="service-line">
    <xsl:variable name="amount-changed" select="number(@amount_original) != number(@amount_modified)"/>
    <xsl:variable name="quantity-changed" select="number(@quantity_original) != number(@quantity_modified)"/>
    <tr>
      <xsl:if test="$amount-changed or $quantity-changed">
        <xsl:attribute name="class">changed</xsl:attribute>
      </xsl:if>
      <td><xsl:value-of select="@record_id"/></td>
      <td>
        <xsl:call-template name="date"><xsl:with-param name="value" select="@date_begin"/></xsl:call-template>
        <xsl:if test="@date_end and substring(@date_end, 1, 10) != substring(@date_begin, 1, 10)">
          <xsl:text> – </xsl:text>
          <xsl:call-template name="date"><xsl:with-param name="value" select="@date_end"/></xsl:call-template>
        </xsl:if>
      </td>
      <td class="tariff">
        <xsl:value-of select="@tariff_type"/><xsl:text> </xsl:text><xsl:value-of select="@code"/>
        <xsl:if test="@ref_code"><xsl:text> / </xsl:text><xsl:value-of select="@ref_code"/></xsl:if>
      </td>
      <td>
        <xsl:value-of select="@name"/>
        <xsl:if test="@session and @session != 1">
          <span class="muted">
            <xsl:text> (</xsl:text>
            <xsl:call-template name="label"><xsl:with-param name="key" select="'session'"/></xsl:call-template>
            <xsl:text> </xsl:text><xsl:value-of select="@session"/><xsl:text>)</xsl:text>
          </span>
        </xsl:if>
        <xsl:if test="number(@vat_rate) &gt; 0">
          <span class="muted">
            <xsl:text> (</xsl:text>
            <xsl:call-template name="label"><xsl:with-param name="key" select="'vat-rate'"/></xsl:call-template>
            <xsl:text> </xsl:text><xsl:value-of select="@vat_rate"/><xsl:text> %)</xsl:text>
          </span>
        </xsl:if>
      </td>
      <td class="number">
        <xsl:call-template name="original-and-modified">
          <xsl:with-param name="original" select="@quantity_original"/>
          <xsl:with-param name="modified" select="@quantity_modified"/>
          <xsl:with-param name="pattern" select="$quantity-pattern"/>
        </xsl:call-template>
      </td>
      <td class="number">
        <xsl:call-template name="original-and-modified">
          <xsl:with-param name="original" select="@amount_original"/>
          <xsl:with-param name="modified" select="@amount_modified"/>
          <xsl:with-param name="pattern" select="$money-pattern"/>
        </xsl:call-template>
      </td>
      <td class="state">
        <xsl:call-template name="label">
          <xsl:with-param name="key">
            <xsl:choose>
              <xsl:when test="number(@amount_modified) = 0 and number(@amount_original) != 0">line-cut</xsl:when>
              <xsl:when test="number(@amount_modified) &lt; number(@amount_original)">line-reduced</xsl:when>
              <xsl:when test="number(@amount_modified) &gt; number(@amount_original)">line-increased</xsl:when>
              <xsl:when test="$quantity-changed">line-quantity</xsl:when>
              <xsl:otherwise>line-unchanged</xsl:otherwise>
            </xsl:choose>
          </xsl:with-param>
        </xsl:call-template>
        <xsl:if test="@remark">
          <div class="remark"><xsl:value-of select="@remark"/></div>
        </xsl:if>
      </td>
    </tr>
  </xsl:template>

  <!-- "3 → 2" with the original struck out where the insurer changed it, otherwise the value alone; an ordinary
       pair (up to 1'234'567.89 → 1'234'567.89) stays on one line, a longer one may break. -->
  <xsl:template name="original-and-modified">
    <xsl:param name="original"/>
    <xsl:param name="modified"/>
    <xsl:param name="pattern"/>
    <xsl:variable name="changed" select="number($original) != number($modified)"/>
    <xsl:variable name="shown-original">
      <xsl:call-template name="number"><xsl:with-param name="value" select="$original"/><xsl:with-param name="pattern" select="$pattern"/></xsl:call-template>
    </xsl:variable>
    <xsl:variable name="shown-modified">
      <xsl:call-template name="number"><xsl:with-param name="value" select="$modified"/><xsl:with-param name="pattern" select="$pattern"/></xsl:call-template>
    </xsl:variable>
    <span>
      <xsl:if test="string-length($shown-modified) + number($changed) * string-length($shown-original) &lt;= 24">
        <xsl:attribute name="class">whole</xsl:attribute>
      </xsl:if>
      <xsl:if test="$changed">
        <s class="original"><xsl:value-of select="$shown-original"/></s>
        <span class="arrow"> → </span>
      </xsl:if>
      <xsl:value-of select="$shown-modified"/>
    </span>
  </xsl:template>

  <!-- ==================================================================================== the balance -->

  <xsl:template name="balance">
    <xsl:if test="$balance">
      <h2><xsl:call-template name="label"><xsl:with-param name="key" select="'balance'"/></xsl:call-template></h2>
      <table class="facts amounts">
        <tbody>
          <xsl:call-template name="balance-row"><xsl:with-param name="amount" select="$balance/@amount"/></xsl:call-template>
          <xsl:call-template name="balance-row"><xsl:with-param name="amount" select="$balance/@amount_reminder"/></xsl:call-template>
          <xsl:call-template name="balance-row"><xsl:with-param name="amount" select="$balance/@amount_delta"/></xsl:call-template>
          <xsl:call-template name="balance-row"><xsl:with-param name="amount" select="$balance/@amount_due"/></xsl:call-template>
          <xsl:call-template name="balance-row"><xsl:with-param name="amount" select="$balance/@amount_paid"/></xsl:call-template>
          <xsl:call-template name="balance-row"><xsl:with-param name="amount" select="$balance/@amount_unpaid"/></xsl:call-template>
        </tbody>
      </table>
    </xsl:if>
  </xsl:template>

  <xsl:template name="balance-row">
    <xsl:param name="amount"/>
    <xsl:for-each select="$amount">
      <tr>
        <xsl:if test="local-name() = $first-amount"><xsl:attribute name="class">first</xsl:attribute></xsl:if>
        <th><xsl:call-template name="label"><xsl:with-param name="key" select="concat('balance-', local-name())"/></xsl:call-template></th>
        <td>
          <xsl:call-template name="money-with-currency">
            <xsl:with-param name="value" select="."/>
            <xsl:with-param name="currency" select="$balance/@currency"/>
          </xsl:call-template>
        </td>
      </tr>
    </xsl:for-each>
  </xsl:template>

  <!-- ============================================================== reimbursement (4.50 and 5.00 forms) -->

  <xsl:template name="reimbursement">
    <xsl:for-each select="$reimbursement">
      <xsl:variable name="slip" select="*[local-name()='esr9' or local-name()='esrRed' or local-name()='esrQR' or local-name()='esrQRRed']"/>
      <xsl:variable name="money" select="*[local-name()='balance']"/>
      <h2><xsl:call-template name="label"><xsl:with-param name="key" select="'reimbursement'"/></xsl:call-template></h2>
      <table class="facts">
        <tbody>
          <xsl:if test="$money/@amount_due">
            <tr class="due">
              <th><xsl:call-template name="label"><xsl:with-param name="key" select="'balance-amount_due'"/></xsl:call-template></th>
              <td><strong>
                <xsl:call-template name="money-with-currency">
                  <xsl:with-param name="value" select="$money/@amount_due"/>
                  <xsl:with-param name="currency" select="$money/@currency"/>
                </xsl:call-template>
              </strong></td>
            </tr>
          </xsl:if>
          <xsl:for-each select="$money/@vat | @vat">
            <tr>
              <th><xsl:call-template name="label"><xsl:with-param name="key" select="'vat'"/></xsl:call-template></th>
              <td>
                <xsl:call-template name="money-with-currency">
                  <xsl:with-param name="value" select="."/>
                  <xsl:with-param name="currency" select="$money/@currency"/>
                </xsl:call-template>
              </td>
            </tr>
          </xsl:for-each>
          <xsl:call-template name="fact-row"><xsl:with-param name="key" select="'vat-number'"/><xsl:with-param name="value" select="$money/@vat_number | @vat_number"/></xsl:call-template>
          <xsl:for-each select="$money/@payment_period | $slip/@payment_period">
            <tr>
              <th><xsl:call-template name="label"><xsl:with-param name="key" select="'payment-period'"/></xsl:call-template></th>
              <td><xsl:call-template name="duration"><xsl:with-param name="value" select="."/></xsl:call-template></td>
            </tr>
          </xsl:for-each>
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'payer'"/></xsl:call-template></th>
            <td><xsl:call-template name="address-block"><xsl:with-param name="party" select="*[local-name()='debitor']"/></xsl:call-template></td>
          </tr>
          <xsl:for-each select="$slip">
            <tr>
              <th><xsl:call-template name="label"><xsl:with-param name="key" select="'slip'"/></xsl:call-template></th>
              <td><xsl:call-template name="label"><xsl:with-param name="key" select="concat('slip-', local-name())"/></xsl:call-template></td>
            </tr>
            <tr>
              <th><xsl:call-template name="label"><xsl:with-param name="key" select="'payee'"/></xsl:call-template></th>
              <td><xsl:call-template name="address-block"><xsl:with-param name="party" select="*[local-name()='creditor']"/></xsl:call-template></td>
            </tr>
            <xsl:if test="*[local-name()='bank']">
              <tr>
                <th><xsl:call-template name="label"><xsl:with-param name="key" select="'bank'"/></xsl:call-template></th>
                <td><xsl:call-template name="address-block"><xsl:with-param name="party" select="*[local-name()='bank']"/></xsl:call-template></td>
              </tr>
            </xsl:if>
            <xsl:if test="@payment_to">
              <tr>
                <th><xsl:call-template name="label"><xsl:with-param name="key" select="'payment-to'"/></xsl:call-template></th>
                <td><xsl:call-template name="label"><xsl:with-param name="key" select="concat('payment-to-', @payment_to)"/></xsl:call-template></td>
              </tr>
            </xsl:if>
            <xsl:call-template name="fact-row"><xsl:with-param name="key" select="'iban'"/><xsl:with-param name="value" select="@iban"/></xsl:call-template>
            <xsl:call-template name="fact-row"><xsl:with-param name="key" select="'post-account'"/><xsl:with-param name="value" select="@post_account"/></xsl:call-template>
            <xsl:call-template name="fact-row"><xsl:with-param name="key" select="'participant'"/><xsl:with-param name="value" select="@participant_number"/></xsl:call-template>
            <xsl:call-template name="fact-row"><xsl:with-param name="key" select="'reference'"/><xsl:with-param name="value" select="@reference_number"/></xsl:call-template>
            <xsl:for-each select="@payment_reason | *[local-name()='payment_reason']">
              <xsl:call-template name="fact-row"><xsl:with-param name="key" select="'payment-reason'"/><xsl:with-param name="value" select="."/></xsl:call-template>
            </xsl:for-each>
            <xsl:call-template name="fact-row"><xsl:with-param name="key" select="'customer-note'"/><xsl:with-param name="value" select="@customer_note"/></xsl:call-template>
            <xsl:for-each select="@alternative_scheme1 | @alternative_scheme2">
              <xsl:call-template name="fact-row"><xsl:with-param name="key" select="'alternative-scheme'"/><xsl:with-param name="value" select="."/></xsl:call-template>
            </xsl:for-each>
          </xsl:for-each>
        </tbody>
      </table>
    </xsl:for-each>
  </xsl:template>

  <!-- A row "label: value" where the value is there. -->
  <xsl:template name="fact-row">
    <xsl:param name="key"/>
    <xsl:param name="value"/>
    <xsl:if test="normalize-space($value)">
      <tr>
        <th><xsl:call-template name="label"><xsl:with-param name="key" select="$key"/></xsl:call-template></th>
        <td><xsl:value-of select="$value"/></td>
      </tr>
    </xsl:if>
  </xsl:template>

  <!-- ================================================================================ whom to ask -->

  <xsl:template name="contact">
    <xsl:for-each select="$body/*[local-name()='contact']">
      <h2><xsl:call-template name="label"><xsl:with-param name="key" select="'contact'"/></xsl:call-template></h2>
      <table class="facts">
        <tbody>
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'party-contact'"/></xsl:call-template></th>
            <td><xsl:call-template name="address-block"><xsl:with-param name="party" select="."/></xsl:call-template></td>
          </tr>
          <xsl:for-each select="*[local-name()='employee']">
            <tr>
              <th><xsl:call-template name="label"><xsl:with-param name="key" select="'contact-person'"/></xsl:call-template></th>
              <td>
                <xsl:call-template name="person-name"><xsl:with-param name="person" select="."/></xsl:call-template>
                <xsl:call-template name="reachability"><xsl:with-param name="party" select="."/></xsl:call-template>
              </td>
            </tr>
          </xsl:for-each>
        </tbody>
      </table>
    </xsl:for-each>
  </xsl:template>

  <!-- ================================================================================= the parties -->

  <xsl:template name="parties">
    <xsl:if test="$body">
      <h2><xsl:call-template name="label"><xsl:with-param name="key" select="'parties'"/></xsl:call-template></h2>
      <table class="parties">
        <thead>
          <tr>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'role'"/></xsl:call-template></th>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'address'"/></xsl:call-template></th>
            <th><xsl:call-template name="label"><xsl:with-param name="key" select="'numbers'"/></xsl:call-template></th>
          </tr>
        </thead>
        <tbody>
          <xsl:call-template name="party-row">
            <xsl:with-param name="key" select="'party-biller'"/>
            <xsl:with-param name="party" select="$body/*[local-name()='biller'] | $body/*[local-name()='billers']/*[local-name()='biller_gln']"/>
            <xsl:with-param name="zsr" select="$body/*[local-name()='billers']/*[local-name()='biller_zsr']"/>
          </xsl:call-template>
          <xsl:call-template name="party-row">
            <xsl:with-param name="key" select="'party-provider'"/>
            <xsl:with-param name="party" select="$body/*[local-name()='provider'] | $body/*[local-name()='providers']/*[local-name()='provider_gln']"/>
            <xsl:with-param name="zsr" select="$body/*[local-name()='providers']/*[local-name()='provider_zsr']"/>
          </xsl:call-template>
          <xsl:call-template name="party-row">
            <xsl:with-param name="key" select="'party-debitor'"/>
            <xsl:with-param name="party" select="$body/*[local-name()='debitor']"/>
          </xsl:call-template>
          <xsl:call-template name="party-row">
            <xsl:with-param name="key" select="'party-insurance'"/>
            <xsl:with-param name="party" select="$body/*[local-name()='insurance']"/>
          </xsl:call-template>
          <xsl:for-each select="$body/*[local-name()='patient']">
            <tr>
              <th><xsl:call-template name="label"><xsl:with-param name="key" select="'party-patient'"/></xsl:call-template></th>
              <td>
                <xsl:call-template name="address-block"><xsl:with-param name="party" select="."/></xsl:call-template>
              </td>
              <td>
                <xsl:if test="@birthdate">
                  <xsl:call-template name="label"><xsl:with-param name="key" select="'birthdate'"/></xsl:call-template>
                  <xsl:text> </xsl:text>
                  <xsl:call-template name="date"><xsl:with-param name="value" select="@birthdate"/></xsl:call-template>
                  <br/>
                </xsl:if>
                <xsl:if test="@gender">
                  <xsl:call-template name="label"><xsl:with-param name="key" select="'gender'"/></xsl:call-template>
                  <xsl:text> </xsl:text>
                  <xsl:call-template name="label"><xsl:with-param name="key" select="concat('gender-', @gender)"/></xsl:call-template>
                  <xsl:if test="@sex and @sex != @gender">
                    <xsl:text> (</xsl:text>
                    <xsl:call-template name="label"><xsl:with-param name="key" select="'sex'"/></xsl:call-template>
                    <xsl:text> </xsl:text>
                    <xsl:call-template name="label"><xsl:with-param name="key" select="concat('gender-', @sex)"/></xsl:call-template>
                    <xsl:text>)</xsl:text>
                  </xsl:if>
                  <br/>
                </xsl:if>
                <xsl:if test="@ssn">
                  <xsl:call-template name="label"><xsl:with-param name="key" select="'ssn'"/></xsl:call-template>
                  <xsl:text> </xsl:text>
                  <xsl:call-template name="ssn"><xsl:with-param name="value" select="@ssn"/></xsl:call-template>
                </xsl:if>
              </td>
            </tr>
          </xsl:for-each>
        </tbody>
      </table>
    </xsl:if>
  </xsl:template>

  <xsl:template name="party-row">
    <xsl:param name="key"/>
    <xsl:param name="party"/>
    <xsl:param name="zsr" select="/.."/>
    <xsl:if test="$party">
      <tr>
        <th><xsl:call-template name="label"><xsl:with-param name="key" select="$key"/></xsl:call-template></th>
        <td><xsl:call-template name="address-block"><xsl:with-param name="party" select="$party"/></xsl:call-template></td>
        <td>
          <xsl:call-template name="party-numbers"><xsl:with-param name="party" select="$party"/></xsl:call-template>
          <xsl:if test="$zsr/@zsr">
            <xsl:call-template name="label"><xsl:with-param name="key" select="'zsr'"/></xsl:call-template>
            <xsl:text> </xsl:text><xsl:value-of select="$zsr/@zsr"/><br/>
          </xsl:if>
        </td>
      </tr>
    </xsl:if>
  </xsl:template>

  <xsl:template name="party-numbers">
    <xsl:param name="party"/>
    <xsl:for-each select="$party/@gln | $party/@ean_party">
      <xsl:call-template name="label"><xsl:with-param name="key" select="'gln'"/></xsl:call-template>
      <xsl:text> </xsl:text><xsl:value-of select="."/><br/>
    </xsl:for-each>
    <xsl:if test="$party/@gln_location and $party/@gln_location != $party/@gln">
      <xsl:call-template name="label"><xsl:with-param name="key" select="'gln-location'"/></xsl:call-template>
      <xsl:text> </xsl:text><xsl:value-of select="$party/@gln_location"/><br/>
    </xsl:if>
    <xsl:if test="$party/@uid">
      <xsl:call-template name="label"><xsl:with-param name="key" select="'uid'"/></xsl:call-template>
      <xsl:text> </xsl:text><xsl:value-of select="$party/@uid"/><br/>
    </xsl:if>
  </xsl:template>

  <!-- Name, postal address, phone and e-mail of a party that has a company or a person (4.50 parties of the body
       carry only their GLN, which the numbers column shows). -->
  <xsl:template name="address-block">
    <xsl:param name="party"/>
    <xsl:for-each select="$party/*[local-name()='company' or local-name()='person']">
      <xsl:choose>
        <xsl:when test="local-name() = 'company'">
          <strong><xsl:value-of select="*[local-name()='companyname']"/></strong>
          <xsl:for-each select="*[local-name()='department']"><br/><xsl:value-of select="."/></xsl:for-each>
        </xsl:when>
        <xsl:otherwise>
          <strong><xsl:call-template name="person-name"><xsl:with-param name="person" select="."/></xsl:call-template></strong>
        </xsl:otherwise>
      </xsl:choose>
      <xsl:for-each select="*[local-name()='subaddressing']"><br/><xsl:value-of select="."/></xsl:for-each>
      <xsl:for-each select="*[local-name()='postal']">
        <xsl:for-each select="*[local-name()='pobox' or local-name()='street']"><br/><xsl:value-of select="."/></xsl:for-each>
        <br/>
        <xsl:for-each select="*[local-name()='zip']/@countrycode[. != 'CH'] | *[local-name()='country']/@country_code[. != 'CH']">
          <xsl:value-of select="."/><xsl:text>-</xsl:text>
        </xsl:for-each>
        <xsl:value-of select="*[local-name()='zip']"/><xsl:text> </xsl:text><xsl:value-of select="*[local-name()='city']"/>
        <xsl:for-each select="*[local-name()='country']"><br/><xsl:value-of select="."/></xsl:for-each>
      </xsl:for-each>
      <xsl:call-template name="reachability"><xsl:with-param name="party" select="."/></xsl:call-template>
    </xsl:for-each>
  </xsl:template>

  <xsl:template name="reachability">
    <xsl:param name="party"/>
    <xsl:for-each select="$party/*[local-name()='telecom']/*[local-name()='phone']">
      <br/><xsl:call-template name="label"><xsl:with-param name="key" select="'phone'"/></xsl:call-template>
      <xsl:text> </xsl:text><xsl:value-of select="."/>
    </xsl:for-each>
    <xsl:for-each select="$party/*[local-name()='telecom']/*[local-name()='fax']">
      <br/><xsl:call-template name="label"><xsl:with-param name="key" select="'fax'"/></xsl:call-template>
      <xsl:text> </xsl:text><xsl:value-of select="."/>
    </xsl:for-each>
    <xsl:for-each select="$party/*[local-name()='online']/*[local-name()='email']">
      <br/><xsl:call-template name="label"><xsl:with-param name="key" select="'email'"/></xsl:call-template>
      <xsl:text> </xsl:text><xsl:value-of select="."/>
    </xsl:for-each>
    <xsl:for-each select="$party/*[local-name()='online']/*[local-name()='url' or local-name()='uri']">
      <br/><xsl:call-template name="label"><xsl:with-param name="key" select="'web'"/></xsl:call-template>
      <xsl:text> </xsl:text><xsl:value-of select="."/>
    </xsl:for-each>
  </xsl:template>

  <xsl:template name="person-name">
    <xsl:param name="person"/>
    <xsl:for-each select="$person/@salutation | $person/@title | $person/*[local-name()='givenname']">
      <xsl:value-of select="."/><xsl:text> </xsl:text>
    </xsl:for-each>
    <xsl:value-of select="$person/*[local-name()='familyname']"/>
  </xsl:template>

  <!-- The name of the insurer for the line under the title. -->
  <xsl:template name="party-name">
    <xsl:param name="party"/>
    <xsl:param name="fallback"/>
    <xsl:variable name="named" select="($party[*] | $fallback[*])[1]"/>
    <xsl:call-template name="label"><xsl:with-param name="key" select="'party-insurance'"/></xsl:call-template>
    <xsl:text>: </xsl:text>
    <xsl:choose>
      <xsl:when test="$named/*[local-name()='company']"><xsl:value-of select="$named/*[local-name()='company']/*[local-name()='companyname']"/></xsl:when>
      <xsl:when test="$named/*[local-name()='person']">
        <xsl:call-template name="person-name"><xsl:with-param name="person" select="$named/*[local-name()='person']"/></xsl:call-template>
      </xsl:when>
    </xsl:choose>
    <xsl:for-each select="($party/@gln | $party/@ean_party)[1]">
      <xsl:text> (</xsl:text>
      <xsl:call-template name="label"><xsl:with-param name="key" select="'gln'"/></xsl:call-template>
      <xsl:text> </xsl:text><xsl:value-of select="."/><xsl:text>)</xsl:text>
    </xsl:for-each>
  </xsl:template>

  <!-- ================================================================================= the treatment -->

  <xsl:template name="treatment">
    <xsl:for-each select="$body/*[local-name()='treatment'][@*]">
      <h2><xsl:call-template name="label"><xsl:with-param name="key" select="'treatment'"/></xsl:call-template></h2>
      <table class="facts">
        <tbody>
          <xsl:if test="@date_begin">
            <tr>
              <th><xsl:call-template name="label"><xsl:with-param name="key" select="'period'"/></xsl:call-template></th>
              <td>
                <xsl:call-template name="date"><xsl:with-param name="value" select="@date_begin"/></xsl:call-template>
                <xsl:text> – </xsl:text>
                <xsl:call-template name="date"><xsl:with-param name="value" select="@date_end"/></xsl:call-template>
              </td>
            </tr>
          </xsl:if>
          <xsl:call-template name="fact-row"><xsl:with-param name="key" select="'canton'"/><xsl:with-param name="value" select="@canton"/></xsl:call-template>
          <xsl:for-each select="@treatment">
            <tr>
              <th><xsl:call-template name="label"><xsl:with-param name="key" select="'treatment-kind'"/></xsl:call-template></th>
              <td><xsl:call-template name="label"><xsl:with-param name="key" select="concat('treatment-', .)"/></xsl:call-template></td>
            </tr>
          </xsl:for-each>
          <xsl:for-each select="@reason">
            <tr>
              <th><xsl:call-template name="label"><xsl:with-param name="key" select="'reason'"/></xsl:call-template></th>
              <td><xsl:call-template name="label"><xsl:with-param name="key" select="concat('reason-', .)"/></xsl:call-template></td>
            </tr>
          </xsl:for-each>
          <xsl:for-each select="@gestation_week13 | @end_of_birth">
            <tr>
              <th>
                <xsl:call-template name="label">
                  <xsl:with-param name="key">
                    <xsl:choose>
                      <xsl:when test="local-name() = 'end_of_birth'">end-of-birth</xsl:when>
                      <xsl:otherwise>week13</xsl:otherwise>
                    </xsl:choose>
                  </xsl:with-param>
                </xsl:call-template>
              </th>
              <td><xsl:call-template name="date"><xsl:with-param name="value" select="."/></xsl:call-template></td>
            </tr>
          </xsl:for-each>
          <xsl:call-template name="fact-row"><xsl:with-param name="key" select="'apid'"/><xsl:with-param name="value" select="@apid"/></xsl:call-template>
          <xsl:call-template name="fact-row"><xsl:with-param name="key" select="'acid'"/><xsl:with-param name="value" select="@acid"/></xsl:call-template>
        </tbody>
      </table>
    </xsl:for-each>
  </xsl:template>

  <!-- ============================================================================= attached documents -->

  <xsl:template name="documents">
    <xsl:for-each select="$body/*[local-name()='documents'][*]">
      <h2><xsl:call-template name="label"><xsl:with-param name="key" select="'documents'"/></xsl:call-template></h2>
      <ul>
        <xsl:for-each select="*[local-name()='document']">
          <li>
            <xsl:value-of select="@title"/>
            <xsl:if test="@title"><xsl:text>: </xsl:text></xsl:if>
            <xsl:value-of select="@filename"/>
            <xsl:if test="@documentType">
              <xsl:text> (</xsl:text>
              <xsl:call-template name="label"><xsl:with-param name="key" select="concat('document-', @documentType)"/></xsl:call-template>
              <xsl:text>)</xsl:text>
            </xsl:if>
          </li>
        </xsl:for-each>
      </ul>
      <p class="muted"><xsl:call-template name="label"><xsl:with-param name="key" select="'documents-kept'"/></xsl:call-template></p>
    </xsl:for-each>
  </xsl:template>

  <!-- ============================================================== how the answer travelled, who made it -->

  <xsl:template name="footer">
    <footer class="muted">
      <xsl:for-each select="$response/*[local-name()='processing']/*[local-name()='transport']">
        <p>
          <xsl:call-template name="label"><xsl:with-param name="key" select="'transmission'"/></xsl:call-template>
          <xsl:text>: </xsl:text>
          <xsl:call-template name="label"><xsl:with-param name="key" select="'from'"/></xsl:call-template>
          <xsl:text> GLN </xsl:text><xsl:value-of select="@from"/><xsl:text> </xsl:text>
          <xsl:call-template name="label"><xsl:with-param name="key" select="'to'"/></xsl:call-template>
          <xsl:text> GLN </xsl:text><xsl:value-of select="@to"/>
          <xsl:for-each select="*[local-name()='via']">
            <xsl:sort select="@sequence_id" data-type="number"/>
            <xsl:text> </xsl:text>
            <xsl:call-template name="label"><xsl:with-param name="key" select="'via'"/></xsl:call-template>
            <xsl:text> GLN </xsl:text><xsl:value-of select="@via"/>
          </xsl:for-each>
        </p>
      </xsl:for-each>
      <xsl:for-each select="$body/*[local-name()='prolog']/*[local-name()='package' or local-name()='generator']">
        <p>
          <xsl:call-template name="label"><xsl:with-param name="key" select="'software'"/></xsl:call-template>
          <xsl:text> </xsl:text><xsl:value-of select="@name"/>
          <xsl:if test="@version">
            <xsl:text> </xsl:text>
            <xsl:call-template name="label"><xsl:with-param name="key" select="'version'"/></xsl:call-template>
            <xsl:text> </xsl:text><xsl:value-of select="@version"/>
          </xsl:if>
          <xsl:for-each select="@copyright | @description"><xsl:text>, </xsl:text><xsl:value-of select="."/></xsl:for-each>
        </p>
      </xsl:for-each>
    </footer>
  </xsl:template>

  <!-- ======================================================================== words, numbers and dates -->

  <xsl:template name="state">
    <xsl:param name="code"/>
    <xsl:call-template name="label"><xsl:with-param name="key" select="concat('state-', $code)"/></xsl:call-template>
  </xsl:template>

  <xsl:template name="yes-no">
    <xsl:param name="flag"/>
    <xsl:call-template name="label">
      <xsl:with-param name="key">
        <xsl:choose>
          <xsl:when test="$flag = 'true' or $flag = '1'">yes</xsl:when>
          <xsl:otherwise>no</xsl:otherwise>
        </xsl:choose>
      </xsl:with-param>
    </xsl:call-template>
  </xsl:template>

  <xsl:template name="money-with-currency">
    <xsl:param name="value"/>
    <xsl:param name="currency"/>
    <xsl:value-of select="$currency"/>
    <xsl:if test="not(normalize-space($currency))">CHF</xsl:if>
    <xsl:text> </xsl:text>
    <xsl:call-template name="number">
      <xsl:with-param name="value" select="$value"/>
      <xsl:with-param name="pattern" select="$money-pattern"/>
    </xsl:call-template>
  </xsl:template>

  <!-- Swiss form; a value that is not a number is shown as it stands. -->
  <xsl:template name="number">
    <xsl:param name="value"/>
    <xsl:param name="pattern"/>
    <xsl:choose>
      <xsl:when test="string(number($value)) = 'NaN'"><xsl:value-of select="$value"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="format-number(number($value), $pattern, 'swiss')"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- dd.mm.yyyy of an xs:date or xs:dateTime, on one line; any other value as it stands. -->
  <xsl:template name="date">
    <xsl:param name="value"/>
    <xsl:choose>
      <xsl:when test="string-length($value) &gt;= 10 and substring($value, 5, 1) = '-'">
        <span class="whole"><xsl:value-of select="concat(substring($value, 9, 2), '.', substring($value, 6, 2), '.', substring($value, 1, 4))"/></span>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The date in Switzerland (CET, CEST from the last Sunday of March to the last Sunday of October, 01:00 UTC)
       of seconds since 1970-01-01T00:00:00Z. -->
  <xsl:template name="swiss-date-of-timestamp">
    <xsl:param name="seconds"/>
    <xsl:variable name="utc-day" select="floor($seconds div 86400)"/>
    <xsl:variable name="utc-hour" select="floor(($seconds - $utc-day * 86400) div 3600)"/>
    <xsl:variable name="utc-date">
      <xsl:call-template name="civil-date"><xsl:with-param name="day" select="$utc-day"/></xsl:call-template>
    </xsl:variable>
    <xsl:variable name="month" select="number(substring($utc-date, 5, 2))"/>
    <xsl:variable name="day-of-month" select="number(substring($utc-date, 7, 2))"/>
    <!-- 0 is Sunday; 1970-01-01 was a Thursday. -->
    <xsl:variable name="last-sunday" select="31 - (($utc-day + 31 - $day-of-month + 4) mod 7)"/>
    <xsl:variable name="after-switch"
                  select="$day-of-month &gt; $last-sunday or ($day-of-month = $last-sunday and $utc-hour &gt;= 1)"/>
    <xsl:variable name="summer"
                  select="($month &gt; 3 and $month &lt; 10) or ($month = 3 and $after-switch)
                          or ($month = 10 and not($after-switch))"/>
    <xsl:variable name="local-day" select="floor(($seconds + 3600 + 3600 * number($summer)) div 86400)"/>
    <xsl:variable name="local-date">
      <xsl:call-template name="civil-date"><xsl:with-param name="day" select="$local-day"/></xsl:call-template>
    </xsl:variable>
    <xsl:value-of select="concat(substring($local-date, 7, 2), '.', substring($local-date, 5, 2), '.', substring($local-date, 1, 4))"/>
  </xsl:template>

  <!-- yyyymmdd of a day number since 1970-01-01 (the proleptic Gregorian calendar's civil-from-days). -->
  <xsl:template name="civil-date">
    <xsl:param name="day"/>
    <xsl:variable name="z" select="$day + 719468"/>
    <xsl:variable name="era" select="floor($z div 146097)"/>
    <xsl:variable name="doe" select="$z - $era * 146097"/>
    <xsl:variable name="yoe" select="floor(($doe - floor($doe div 1460) + floor($doe div 36524) - floor($doe div 146096)) div 365)"/>
    <xsl:variable name="doy" select="$doe - (365 * $yoe + floor($yoe div 4) - floor($yoe div 100))"/>
    <xsl:variable name="mp" select="floor((5 * $doy + 2) div 153)"/>
    <xsl:variable name="d" select="$doy - floor((153 * $mp + 2) div 5) + 1"/>
    <xsl:variable name="m" select="$mp + 3 - 12 * number($mp &gt;= 10)"/>
    <xsl:variable name="y" select="$yoe + $era * 400 + number($m &lt;= 2)"/>
    <xsl:value-of select="concat(format-number($y, '0000'), format-number($m, '00'), format-number($d, '00'))"/>
  </xsl:template>

  <!-- An xs:duration such as P30D or P1M in words; any other form as it stands. -->
  <xsl:template name="duration">
    <xsl:param name="value"/>
    <xsl:variable name="count" select="substring($value, 2, string-length($value) - 2)"/>
    <xsl:variable name="unit" select="substring($value, string-length($value))"/>
    <xsl:choose>
      <xsl:when test="starts-with($value, 'P') and string(number($count)) != 'NaN' and ($unit = 'D' or $unit = 'M')">
        <xsl:value-of select="$count"/><xsl:text> </xsl:text>
        <xsl:call-template name="label">
          <xsl:with-param name="key">
            <xsl:choose>
              <xsl:when test="$unit = 'M'">months</xsl:when>
              <xsl:otherwise>days</xsl:otherwise>
            </xsl:choose>
          </xsl:with-param>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A Swiss social security number as 756.1234.5678.97; other numbers as they stand. -->
  <xsl:template name="ssn">
    <xsl:param name="value"/>
    <xsl:choose>
      <xsl:when test="string-length($value) = 13 and starts-with($value, '756')">
        <xsl:value-of select="concat(substring($value, 1, 3), '.', substring($value, 4, 4), '.', substring($value, 8, 4), '.', substring($value, 12, 2))"/>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
