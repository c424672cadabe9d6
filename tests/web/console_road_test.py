"""A person's road through the web console in real headless Chromium: log in, find the response the insurer
rejected under "needs action", read it, mark it done, settle two items in doubt (one arrived, one not, which
the service then sends), upload the certificate and test the connection, switch the language. Each step is
asserted on what the browser shows and leaves a screenshot."""

import os
import sys
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, os.path.dirname(__file__))
from console_fixture import (ACCEPTING, PFX_PASSWORD, REJECTING, Practice, ProcessWatch,  # noqa: E402
                             ServerDatabase, browser_on_started_service)

BIN, FIXTURES, SCREENSHOTS = sys.argv[1:4]


class ConsoleRoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Uploads 2 and 3 get a server error after the Box took their bodies: both items are in doubt.
        # On the PostgreSQL cluster where there is one, through a location that holds a password.
        cls.practice = Practice(BIN, FIXTURES, SCREENSHOTS, ["--fail-upload", "2,3"], server_database=True)
        cls.driver = browser_on_started_service(cls.practice, cls.prepare, "de-CH")
        # What the console does it does in the service's own process: everything the service starts from now on
        # is watched.
        cls.watch = ProcessWatch(cls.practice.service.pid,
                                 ServerDatabase.PASSWORD if cls.practice.server else None)

    @classmethod
    def prepare(cls, practice):
        practice.import_certificate()
        practice.host("bills", "add", "--number", "4711")
        practice.host("send", practice.invoice(REJECTING, "4711"), "--bill", "4711")
        practice.host("send", practice.invoice(ACCEPTING, "4712"), check=False)
        practice.host("send", practice.invoice(ACCEPTING, "4713"), check=False)
        cls.in_doubt = [row[0] for row in practice.items("out") if row[2] == "in doubt"]
        # No invoice: the service refuses it, and a person acknowledges the refusal.
        with open(os.path.join(practice.outbox, "refused.xml"), "w") as refused:
            refused.write("<note>no invoice</note>")

    @classmethod
    def tearDownClass(cls):
        cls.watch.stop()
        cls.practice.close()

    def click(self, selector):
        self.practice.submit(selector)

    def test_1_login(self):
        self.practice.open("/outgoing")
        self.assertTrue(self.driver.current_url.endswith("/login"))
        self.practice.shot("01-login")
        self.practice.login()
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "Übersicht")

    def test_2_rejected_response_needs_action(self):
        self.assertEqual(len(self.in_doubt), 2, self.practice.host("items", "list"))
        self.practice.wait_for_text("Abgelehnt", path="/", timeout=60)
        self.assertIn("Abgelehnt: Rechnungsantwort R-Nr. 4711 von ", self.driver.find_element(By.ID, "needs-action").text)
        self.assertRegex(self.practice.text(), r"Teilnehmerverzeichnis \d+ Teilnehmer, geladen am \d\d\.\d\d\.\d{4} ")
        self.assertIn("Rechnungsantwort R-Nr. 4711", self.driver.find_element(By.ID, "last-operations").text)
        self.practice.shot("02-overview-needs-action")
        self.practice.open("/incoming")
        first = self.driver.find_element(By.CSS_SELECTOR, "#items tr.needs-action")
        self.assertIn("abgelehnt", first.text)
        self.driver.get(first.find_element(By.TAG_NAME, "a").get_attribute("href"))
        self.assertEqual(self.driver.find_element(By.ID, "decision").text, "abgelehnt")
        self.practice.shot("03-response")
        self.driver.switch_to.frame("response")
        try:
            self.assertIn("4711", self.driver.find_element(By.TAG_NAME, "body").text)
        finally:
            self.driver.switch_to.default_content()
        href = self.driver.find_element(By.CSS_SELECTOR, "a[href$='/xml']").get_attribute("href")
        # The XML is a link; the PDF a form with its token, since it sets the printer going.
        for download, (headers, body), content_type, start in [
                ("xml", self.practice.fetch_as_browser(href), "application/xml", b"<?xml"),
                ("pdf", self.practice.post_form_as_browser("form[action$='/pdf']"), "application/pdf", b"%PDF-")]:
            with self.subTest(download=download):
                self.assertEqual(headers["Content-Type"], content_type)
                self.assertTrue(body.startswith(start), body[:40])

    def test_3_mark_response_done(self):
        response_page = self.driver.current_url
        self.click("form[action$='/done'] button")
        self.assertIn("ist als erledigt vermerkt", self.driver.find_element(By.ID, "result").text)
        self.practice.open("/incoming")
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#items tr.needs-action"), [])
        self.practice.open("/")
        self.assertNotIn("Abgelehnt", self.driver.find_element(By.ID, "needs-action").text)
        self.practice.shot("04-after-done")
        self.assertTrue(response_page.split("/")[-1].isdigit())

    def test_4_settle_arrived(self):
        self.practice.open("/outgoing?filter=doubt")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#items tr")) - 1, 2)
        self.practice.open("/outgoing/%s" % self.in_doubt[0])
        self.assertEqual(self.driver.find_element(By.ID, "send-state").text, "ungewiss")
        self.click("form[action$='/settle'] input[value='arrived'] ~ button")
        self.assertIn("ist als angekommen vermerkt und gilt als versandt", self.driver.find_element(By.ID, "result").text)
        self.practice.shot("05-settled-arrived")
        self.practice.open("/outgoing/%s" % self.in_doubt[0])
        self.assertEqual(self.driver.find_element(By.ID, "send-state").text, "erledigt")

    def test_5_settle_not_arrived_then_the_service_sends_it(self):
        item = "/outgoing/%s" % self.in_doubt[1]
        self.practice.open(item + "/send-again")
        self.assertIn("doppelt", self.driver.find_element(By.ID, "risk").text)
        self.practice.shot("06-send-again-risk")
        self.practice.open(item)
        # "Did not arrive" asks first, as sending again does: the service sends the invoice again.
        self.click("a[href$='/not-arrived']")
        self.assertIn("doppelt", self.driver.find_element(By.ID, "risk").text)
        self.click("form[action$='/settle'] button")
        result = self.driver.find_element(By.ID, "result").text
        self.assertIn("ist als nicht angekommen vermerkt", result)
        self.assertIn("Der Dienst sendet Dokument", result)
        self.practice.open(item)
        # The service sends it on its own within its queue check.
        WebDriverWait(self.driver, 60, poll_frequency=0.5).until(
            lambda driver: driver.refresh() or driver.find_element(By.ID, "send-state").text == "erledigt")
        self.practice.shot("07-settled-not-arrived-sent")

    def test_6_upload_certificate_and_test_connection(self):
        self.practice.open("/configuration")
        self.driver.find_element(By.ID, "certificate").send_keys(self.practice.client_pfx)
        self.driver.find_element(By.ID, "certificate-password").send_keys(PFX_PASSWORD)
        self.click("form[action='/configuration/certificate'] button")
        result = self.driver.find_element(By.ID, "result").text
        self.assertIn("Zertifikat gespeichert", result)
        self.assertIn("Inhaber:", result)
        self.assertIn("Gültig bis:", result)
        self.practice.shot("08-certificate-uploaded")
        self.practice.open("/configuration")
        self.click("form[action='/configuration/check'] button")
        self.assertIn("Die MediData-Box antwortet.", self.driver.find_element(By.ID, "result").text)
        self.practice.shot("09-connection-tested")

    def test_7_settings_are_checked_as_the_command_checks_them_and_passwords_never_shown(self):
        self.practice.open("/configuration")
        self.assertEqual(self.driver.find_element(By.ID, "setting-MediDataPassword").get_attribute("value"), "")
        self.assertNotIn("geheim", self.driver.page_source)
        for value, shown in [("7601000000100", "the check digit of the GLN is wrong"),
                             ("7601000000118", "Gespeichert: GLN der Praxis (Absender) = 7601000000118")]:
            with self.subTest(value=value):
                self.practice.open("/configuration")
                field = self.driver.find_element(By.ID, "setting-SenderEan")
                field.clear()
                field.send_keys(value)
                self.click("form:has(#setting-SenderEan) button")
                self.assertIn(shown, self.driver.find_element(By.ID, "result").text)
        self.assertEqual(self.practice.host("settings", "get", "SenderEan").strip(), "7601000000118")
        self.practice.shot("10-setting-saved")

    def test_8_acknowledge_a_refused_outbox_file(self):
        self.practice.wait_for_text("refused.xml", path="/outbox", timeout=60)
        self.practice.shot("11-outbox-refusal")
        self.click("form[action='/outbox/acknowledge'] button")
        self.assertNotIn("refused.xml", self.practice.text())
        self.assertNotIn("refused outbox files", self.practice.host("status", check=False))

    def test_90_the_console_started_no_program_and_showed_no_process_the_location(self):
        """Through the configuration page, a saved setting, the certificate's upload, the connection test and a
        printed response, the service started no program of its own; the printer it did start (seen, so that
        the watch is known to work) got neither the location nor its password."""
        self.watch.stop()
        self.assertIn("chromium", " ".join(self.watch.seen.values()))
        self.assertEqual(self.watch.programs, [])
        self.assertEqual(self.watch.exposed, [])

    def test_9_switch_language(self):
        self.practice.open("/")
        Select(self.driver.find_element(By.ID, "language")).select_by_value("fr")
        self.click("form[action='/language'] button")
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "Aperçu")
        self.assertIn("Envois", self.driver.find_element(By.TAG_NAME, "nav").text)
        self.practice.open("/outgoing")
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "Envois")
        self.practice.shot("12-french")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
