<?xml version="1.0" encoding="UTF-8"?>
<!--
  Renders an invoice response (generalInvoiceResponse 4.50 or 5.00) as one readable HTML page for the practice:
  which bill it answers, who answered, the decision with its explanation, the insurer's error and message codes,
  the balance and the parties. Elements are matched by their local names, so both versions and their different
  nesting (4.50: accepted/rejected/pending under the body; 5.00: under tiers_garant, tiers_payant or
  tiers_soldant) come out the same way. Everything the page shows is taken as text; nothing is copied as markup.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>

  <xsl:variable name="payload" select="/*[local-name()='response']/*[local-name()='payload']"/>
  <xsl:variable name="invoice" select="$payload/*[local-name()='invoice']"/>
  <xsl:variable name="body" select="$payload/*[local-name()='body']"/>
  <xsl:variable name="decision"
                select="($body//*[local-name()='accepted' or local-name()='rejected' or local-name()='pending'])[1]"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta charset="UTF-8"/>
        <title>Rechnungsantwort <xsl:value-of select="$invoice/@request_id"/></title>
        <style>
          body { font-family: sans-serif; margin: 1.5em; color: #222; }
          h1 { font-size: 1.4em; }
          h2 { font-size: 1.1em; margin-top: 1.5em; border-bottom: 1px solid #ccc; }
          table { border-collapse: collapse; }
          th, td { text-align: left; padding: 0.2em 1em 0.2em 0; vertical-align: top; }
          .accepted { color: #1a6b1a; } .rejected { color: #a01010; } .pending { color: #8a6100; }
        </style>
      </head>
      <body>
        <xsl:choose>
          <xsl:when test="/*[local-name()='response']">
            <xsl:call-template name="response"/>
          </xsl:when>
          <xsl:otherwise>
            <h1>Unbekanntes Dokument</h1>
            <p>Das Dokument ist keine Rechnungsantwort (Wurzelelement
              <xsl:value-of select="local-name(/*)"/>).</p>
          </xsl:otherwise>
        </xsl:choose>
      </body>
    </html>
  </xsl:template>

  <xsl:template name="response">
    <h1>
      <xsl:text>Rechnungsantwort zu Rechnung </xsl:text>
      <xsl:value-of select="$invoice/@request_id"/>
      <xsl:text>: </xsl:text>
      <span class="{local-name($decision)}">
        <xsl:call-template name="decision-name"/>
      </span>
    </h1>
    <table>
      <tr><th>Rechnungsnummer</th><td><xsl:value-of select="$invoice/@request_id"/></td></tr>
      <tr><th>Rechnungsdatum</th><td><xsl:value-of select="substring($invoice/@request_date, 1, 10)"/></td></tr>
      <tr><th>Modus</th><td><xsl:value-of select="/*/@modus"/></td></tr>
      <tr><th>Sprache</th><td><xsl:value-of select="/*/@language"/></td></tr>
    </table>

    <h2>Entscheid</h2>
    <xsl:choose>
      <xsl:when test="$decision">
        <table>
          <tr><th>Status</th><td><xsl:call-template name="decision-name"/></td></tr>
          <xsl:if test="$decision/@status_in">
            <tr><th>Eingang</th><td><xsl:value-of select="$decision/@status_in"/></td></tr>
          </xsl:if>
          <xsl:if test="$decision/@status_out">
            <tr><th>Ergebnis</th><td><xsl:value-of select="$decision/@status_out"/></td></tr>
          </xsl:if>
          <xsl:if test="normalize-space($decision/*[local-name()='explanation'])">
            <tr><th>Erklärung</th><td><xsl:value-of select="$decision/*[local-name()='explanation']"/></td></tr>
          </xsl:if>
        </table>
      </xsl:when>
      <xsl:otherwise>
        <p>Die Antwort enthält keinen Entscheid.</p>
      </xsl:otherwise>
    </xsl:choose>

    <xsl:variable name="notes" select="$body//*[local-name()='error' or local-name()='message']"/>
    <xsl:if test="$notes">
      <h2>Meldungen</h2>
      <table>
        <tr><th>Art</th><th>Code</th><th>Text</th></tr>
        <xsl:for-each select="$notes">
          <tr>
            <td><xsl:choose>
              <xsl:when test="local-name()='error'">Fehler</xsl:when>
              <xsl:otherwise>Hinweis</xsl:otherwise>
            </xsl:choose></td>
            <td><xsl:value-of select="@code"/></td>
            <td><xsl:value-of select="@text"/><xsl:value-of select="normalize-space(.)"/></td>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:if>

    <xsl:variable name="balance" select="($body//*[local-name()='balance'])[1]"/>
    <xsl:if test="$balance">
      <h2>Saldo</h2>
      <table>
        <xsl:for-each select="$balance/@*">
          <tr><th><xsl:value-of select="local-name()"/></th><td><xsl:value-of select="."/></td></tr>
        </xsl:for-each>
      </table>
    </xsl:if>

    <h2>Beteiligte</h2>
    <table>
      <xsl:for-each select="$body/*[@ean_party or @gln] | $body/*[local-name()='billers']/*">
        <tr>
          <th><xsl:call-template name="party-name"/></th>
          <td><xsl:value-of select="@ean_party"/><xsl:value-of select="@gln"/></td>
          <td><xsl:value-of select=".//*[local-name()='companyname'][1]"/></td>
        </tr>
      </xsl:for-each>
      <xsl:for-each select="$body/*[local-name()='patient']">
        <tr>
          <th>Patient</th>
          <td><xsl:value-of select="substring(@birthdate, 1, 10)"/></td>
          <td><xsl:value-of select=".//*[local-name()='familyname'][1]"/><xsl:text> </xsl:text>
            <xsl:value-of select=".//*[local-name()='givenname'][1]"/></td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <xsl:template name="decision-name">
    <xsl:choose>
      <xsl:when test="local-name($decision)='accepted'">Angenommen</xsl:when>
      <xsl:when test="local-name($decision)='rejected'">Abgelehnt</xsl:when>
      <xsl:when test="local-name($decision)='pending'">Pendent</xsl:when>
      <xsl:otherwise>Ohne Entscheid</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="party-name">
    <xsl:choose>
      <xsl:when test="local-name()='biller' or local-name()='biller_gln'">Rechnungssteller</xsl:when>
      <xsl:when test="local-name()='debitor'">Debitor</xsl:when>
      <xsl:when test="local-name()='provider'">Leistungserbringer</xsl:when>
      <xsl:when test="local-name()='insurance'">Versicherer</xsl:when>
      <xsl:when test="local-name()='contact'">Kontakt</xsl:when>
      <xsl:otherwise><xsl:value-of select="local-name()"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
