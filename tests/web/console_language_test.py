"""The console as a practice assistant who reads only German, then only French, uses it in real headless
Chromium: every page speaks the language (no English sentence, no ISO timestamp), the lists show what a person
works from and find a bill by its number and a patient by name, an invoice in doubt is neither hidden nor sent
again without a question, an invoice found in the Box is settled with the Box's reference and followed from
there, and on a 400-pixel screen no page is wider than the window."""

import os
import re
import sys
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, os.path.dirname(__file__))
from console_fixture import ACCEPTING, REJECTING, Practice, browser_on_started_service  # noqa: E402

BIN, FIXTURES, SCREENSHOTS = sys.argv[1:4]

# Words that a page in German or French would only show in an English sentence of its own. The practice's
# data (names, subjects, file names) is chosen so that none of them appears in it.
ENGLISH_WORDS = ["the", "and", "is", "are", "not", "item", "items", "need", "needs", "sent", "from", "received",
                 "running", "loaded", "queued", "failed", "unknown", "doubt", "none", "true", "false", "refused",
                 "arrived", "yes", "reference", "delivery", "pending", "rejected", "accepted"]
# Words English shares with French ("action", "service", "participants") are English only on a German page, and
# "was" only on a French one.
ENGLISH = {"de": re.compile(r"\b(%s)\b" % "|".join(ENGLISH_WORDS + ["action", "service", "participants"]), re.I),
           "fr": re.compile(r"\b(%s)\b" % "|".join(ENGLISH_WORDS + ["was"]), re.I)}
ISO_MOMENT = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d")

# The overflow of a page: its own width beyond the window's, and every element that sticks out of the window
# and does not sit in a box that scrolls on its own.
OVERFLOW = """
const width = window.innerWidth;
const inScrollBox = e => e.closest('.scroll') && e.closest('.scroll') !== e;
const wide = [...document.querySelectorAll('body *')]
    .filter(e => !inScrollBox(e) && e.getBoundingClientRect().right > width + 1)
    .map(e => e.tagName + (e.id ? '#' + e.id : '') + (e.className ? '.' + e.className : ''));
return {page: document.documentElement.scrollWidth - width, wide: wide};
"""


def patient_invoice(practice, receiver, number, family, given):
    path = practice.invoice(receiver, number)
    with open(path) as text:
        invoice = text.read().replace("<invoice:familyname>Meier</invoice:familyname>",
                                      "<invoice:familyname>%s</invoice:familyname>" % family)
        invoice = invoice.replace("<invoice:givenname>Anna</invoice:givenname>",
                                  "<invoice:givenname>%s</invoice:givenname>" % given)
    with open(path, "w") as out:
        out.write(invoice)
    return path


class ConsoleInTheirLanguage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The third upload gets a server error: the host cannot tell whether the Box took it, so it is in doubt.
        cls.practice = Practice(BIN, FIXTURES, SCREENSHOTS, ["--fail-upload", "3"])
        cls.driver = browser_on_started_service(cls.practice, cls.prepare, "de-CH")

    @classmethod
    def prepare(cls, practice):
        practice.import_certificate()
        practice.host("send", patient_invoice(practice, REJECTING, "R-4711", "Meier", "Anna"))
        practice.host("send", patient_invoice(practice, ACCEPTING, "R-4712", "Dupont", "Élise"))
        practice.host("send", patient_invoice(practice, ACCEPTING, "R-4713", "Keller", "Urs"), check=False)
        rows = sorted(practice.items("out"), key=lambda row: int(row[0]))
        cls.ids = dict(zip(["R-4711", "R-4712", "R-4713"], [row[0] for row in rows]))
        cls.in_doubt = [row[0] for row in rows if row[2] == "in doubt"]
        # The Box holds one invoice until the practice sends a prescription, and tells of another that it
        # passed on: only the first asks for something.
        practice.control("POST", "/notifications", {
            "severity": "WARNING", "documentReference": "R-4711",
            "subject": {"de": "Rechnung angehalten", "fr": "Facture suspendue"},
            "message": {"de": "Die Verordnung fehlt; bitte reichen Sie sie nach.",
                        "fr": "L'ordonnance manque; veuillez la transmettre."}})
        practice.control("POST", "/notifications", {
            "severity": "INFO", "documentReference": "R-4712",
            "subject": {"de": "Rechnung weitergeleitet"}, "message": {"de": "An den Versicherer."}})

    @classmethod
    def tearDownClass(cls):
        cls.practice.close()

    def open(self, path):
        self.practice.open(path)
        return self.practice.text()

    def pages(self):
        incoming = self.practice.items("in")
        return ["/", "/outgoing", "/outgoing/%s" % self.ids["R-4711"], "/outgoing/%s" % self.in_doubt[0],
                "/outgoing/%s/done" % self.in_doubt[0], "/incoming", "/incoming/%s" % incoming[0][0], "/outbox",
                "/log", "/configuration"]

    def assert_spoken_in_the_language(self, language):
        for path in self.pages():
            with self.subTest(language=language, path=path):
                text = self.open(path)
                self.assertEqual(self.driver.find_element(By.TAG_NAME, "html").get_attribute("lang")[:2], language)
                self.assertEqual(ENGLISH[language].findall(text), [], text)
                self.assertIsNone(ISO_MOMENT.search(self.driver.page_source))

    def test_1_every_page_speaks_german(self):
        self.assertEqual(len(self.in_doubt), 1, self.practice.host("items", "list"))
        self.practice.login()
        # Both answers are in before the pages are read: the rejection needs action.
        self.practice.wait_for_text("Abgelehnt", path="/", timeout=90)
        self.practice.wait_for_text("angenommen", path="/incoming", timeout=90)
        self.practice.wait_for_text("Rechnung angehalten", path="/", timeout=90)
        notifications = self.driver.find_element(By.ID, "notifications").text
        self.assertIn("R-4711", notifications)
        self.assertNotIn("weitergeleitet", notifications)
        self.assertIn("1 notifications of the MediData Box ask for something",
                      self.practice.host("status", check=False))
        self.assert_spoken_in_the_language("de")
        self.open("/")
        self.practice.shot("language-de-overview")

    def test_2_lists_show_what_a_person_works_from_and_find_it(self):
        self.open("/outgoing")
        rows = {row.find_element(By.CSS_SELECTOR, "td a").text: row.text
                for row in self.driver.find_elements(By.CSS_SELECTOR, "#items tr")[1:]}
        rejected = rows[self.ids["R-4711"]]
        for shown in ["Krankenkasse Helvetia", "Meier Anna", "R-4711", "245.60", "vom Versicherer abgelehnt"]:
            self.assertIn(shown, rejected)
        self.assertRegex(rejected, r"\d\d\.\d\d\.\d{4} \d\d:\d\d")
        self.assertIn("ungewiss", rows[self.in_doubt[0]])
        self.practice.shot("language-de-outgoing")
        for path, search, found in [("/outgoing", "R-4712", ["R-4712"]), ("/outgoing", "dupont", ["R-4712"]),
                                    ("/outgoing", "élise dupont", ["R-4712"]), ("/outgoing", "keller", ["R-4713"]),
                                    ("/incoming", "meier", ["R-4711"]), ("/incoming", "4712", ["R-4712"]),
                                    ("/outgoing", "Niemand", [])]:
            with self.subTest(path=path, search=search):
                self.open(path)
                field = self.driver.find_element(By.ID, "search")
                field.clear()
                field.send_keys(search)
                self.practice.submit("form.search button")
                shown = [row.text for row in self.driver.find_elements(By.CSS_SELECTOR, "#items tr")[1:]]
                self.assertEqual([number for number in ["R-4711", "R-4712", "R-4713"] if number in " ".join(shown)],
                                 found, shown)
        # The invoice and its response lead to each other.
        self.open("/outgoing/%s" % self.ids["R-4711"])
        self.driver.find_element(By.CSS_SELECTOR, "#response-link a").click()
        self.assertEqual(self.driver.find_element(By.ID, "decision").text, "abgelehnt")
        self.assertIn("Meier Anna", self.practice.text())
        self.driver.find_element(By.CSS_SELECTOR, "#invoice-link a").click()
        self.assertTrue(self.driver.current_url.endswith("/outgoing/%s" % self.ids["R-4711"]))
        self.open("/incoming")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#items .mark.red")), 1)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#items .mark.green")), 1)
        self.assertEqual(self.driver.find_element(By.ID, "needs-action-count").text, "3",
                         "the rejection, the invoice in doubt and the notification holding an invoice")

    def test_3_done_on_an_invoice_in_doubt_asks_first(self):
        item = "/outgoing/%s" % self.in_doubt[0]
        self.open(item)
        self.assertIn("R-4713", self.driver.find_element(By.ID, "how-to-look").text)
        self.practice.submit("a[href$='/done']")
        self.assertIn("«Braucht Ihr Handeln»", self.driver.find_element(By.ID, "risk").text)
        self.practice.shot("language-de-done-asks")
        # Going back instead keeps it where a person sees it.
        self.open("/")
        self.assertIn("Dokument %s" % self.in_doubt[0], self.driver.find_element(By.ID, "needs-action").text)

    def test_4_arrived_with_the_box_reference_is_followed_by_poll(self):
        """A Box that takes an invoice without telling its reference: the assistant finds the invoice in the Box,
        enters the reference it shows, and the service follows the delivery by it until the insurer answers."""
        other = Practice(BIN, FIXTURES, SCREENSHOTS, ["--empty-success-share", "1"])
        try:
            other.import_certificate()
            other.host("send", patient_invoice(other, ACCEPTING, "R-4720", "Huber", "Rita"))
            item = other.items("out")[0][0]
            other.start_service()
            other.driver = self.driver
            other.login()
            other.open("/outgoing/%s" % item)
            self.assertIn("Zustellung unbekannt", other.text())
            reference = other.control("GET", "/uploads/by-document")["R-4720"]["transmissionReferences"][0]
            self.driver.find_element(By.ID, "reference").send_keys(reference)
            other.submit("form[action$='/settle'] button")
            result = self.driver.find_element(By.ID, "result").text
            self.assertIn("ist als angekommen vermerkt", result)
            self.assertIn(reference, result)
            other.wait_for_text("vom Versicherer angenommen", path="/outgoing", timeout=90)
            other.open("/outgoing/%s" % item)
            self.assertEqual(self.driver.find_element(By.ID, "delivery-state").text, "erledigt")
            self.assertIn(reference, self.driver.find_element(By.ID, "attachments").text)
            other.shot("language-de-settled-with-reference")
        finally:
            other.driver = None
            other.close()

    def test_5_on_a_small_screen_nothing_is_wider_than_the_window(self):
        self.driver.set_window_size(400, 900)
        try:
            for path in self.pages():
                with self.subTest(path=path):
                    self.open(path)
                    overflow = self.driver.execute_script(OVERFLOW)
                    self.assertLessEqual(overflow["page"], 0, overflow)
                    self.assertEqual(overflow["wide"], [], path)
            self.open("/outgoing")
            self.practice.shot("language-de-400px-outgoing")
            self.open("/configuration")
            self.practice.shot("language-de-400px-configuration")
        finally:
            self.driver.set_window_size(1280, 1000)

    def test_6_every_page_speaks_french(self):
        self.open("/")
        Select(self.driver.find_element(By.ID, "language")).select_by_value("fr")
        self.practice.submit("form[action='/language'] button")
        self.assert_spoken_in_the_language("fr")
        self.open("/outgoing")
        self.assertIn("refusé par l'assureur", self.practice.text())
        self.open("/incoming/%s" % self.practice.items("in")[0][0])
        self.practice.shot("language-fr-response")

    def test_7_a_notification_dealt_with_is_acknowledged_and_the_next_stays(self):
        self.open("/")
        self.practice.submit("form[action='/notifications/acknowledge'] button")
        self.assertEqual(self.driver.find_elements(By.ID, "notifications"), [])
        self.assertNotIn("notifications of the MediData Box", self.practice.host("status", check=False))
        self.practice.control("POST", "/notifications", {
            "severity": "ERROR", "documentReference": "R-4712", "subject": {"de": "Rechnung abgewiesen"},
            "message": {"de": "Falsche Versichertennummer."}})
        self.practice.wait_for_text("Rechnung abgewiesen", path="/", timeout=90)
        self.assertNotIn("Rechnung angehalten", self.driver.find_element(By.ID, "notifications").text)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
