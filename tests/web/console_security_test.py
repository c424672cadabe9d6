"""The web console's defences, against a running service: no page without a login, no form without its
token, markup from a response, a file name and a notification shown as text and never run (checked in
headless Chromium's DOM and console), and password guessing slowed after five wrong tries."""

import http.cookiejar
import os
import re
import sys
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
from xml.sax.saxutils import escape as xml_escape

from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(__file__))
from console_fixture import ACCEPTING, WEB_PASSWORD, Practice, browser_on_started_service  # noqa: E402

BIN, FIXTURES, SCREENSHOTS = sys.argv[1:4]

# Markup that would run script or load an image if a page took it for markup; it sets the title, so that a
# run shows even where no alert is raised.
MARKUP = "<script>document.title='pwned'</script><img src=x onerror=\"document.title='pwned'\">"
FILE_NAME = "<img src=x onerror=alert(1)>.xml"
PAGES = ["/", "/outgoing", "/incoming", "/outbox", "/log", "/configuration", "/outgoing/1", "/incoming/2",
         "/incoming/2/response", "/incoming/2/xml", "/nowhere"]


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *arguments):
        return None


class Client:
    """curl-like: a real HTTP client with its own cookies that does not follow redirects."""

    def __init__(self, base):
        self.base = base.rstrip("/")
        self.cookies = http.cookiejar.CookieJar()
        self.opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(self.cookies), NoRedirect)

    def request(self, method, path, fields=None):
        data = None if fields is None else urllib.parse.urlencode(fields).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method)
        try:
            with self.opener.open(request, timeout=30) as answer:
                return answer.status, dict(answer.headers), answer.read().decode()
        except urllib.error.HTTPError as error:
            return error.code, dict(error.headers), error.read().decode()

    def token(self, path="/login"):
        status, _, body = self.request("GET", path)
        return re.search(r'name="csrf_token" value="([0-9a-f]+)"', body).group(1)

    def login(self, password):
        return self.request("POST", "/login", {"password": password, "csrf_token": self.token()})


class ConsoleSecurity(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.practice = Practice(BIN, FIXTURES, SCREENSHOTS)
        cls.driver = browser_on_started_service(cls.practice, cls.prepare, "en")

    @staticmethod
    def prepare(practice):
        practice.import_certificate()
        # The insurer's response repeats the patient's name, which here carries markup.
        invoice = practice.invoice(ACCEPTING, "4717")
        with open(invoice) as original:
            text = original.read().replace("Meier", xml_escape(MARKUP, {'"': "&quot;"}))
        with open(invoice, "w") as changed:
            changed.write(text)
        practice.host("send", invoice)
        practice.control("POST", "/notifications",
                         {"list": "ela", "subject": {"de": MARKUP}, "message": {"de": MARKUP},
                          "severity": "ERROR", "created": "2026-12-13T08:00:00Z"})
        with open(os.path.join(practice.outbox, FILE_NAME), "w") as refused:
            refused.write("<note>no invoice</note>")
        os.utime(os.path.join(practice.outbox, FILE_NAME), (time.time() - 60, time.time() - 60))

    @classmethod
    def tearDownClass(cls):
        cls.practice.close()

    def test_every_page_without_a_session_redirects_to_the_login(self):
        client = Client(self.practice.url)
        for path in PAGES:
            with self.subTest(path=path):
                status, headers, _ = client.request("GET", path)
                self.assertEqual(status, 303)
                self.assertEqual(headers["Location"], "/login")

    def test_answers_carry_the_security_headers_and_the_cookie_is_guarded(self):
        status, headers, _ = Client(self.practice.url).request("GET", "/login")
        self.assertEqual(status, 200)
        policy = headers["Content-Security-Policy"]
        self.assertIn("default-src 'none'", policy)
        self.assertIn("frame-ancestors 'none'", policy)
        self.assertNotIn("script-src", policy)
        self.assertNotIn("unsafe-inline", policy)
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
        self.assertEqual(headers["Referrer-Policy"], "no-referrer")
        cookie = headers["Set-Cookie"]
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)

    def test_a_form_without_its_token_is_refused(self):
        client = Client(self.practice.url)
        self.assertEqual(client.request("POST", "/login", {"password": WEB_PASSWORD})[0], 403)
        self.assertEqual(client.login(WEB_PASSWORD)[0], 303)
        token = client.token("/")
        for path, fields in [("/configuration/setting", {"key": "ClientID", "value": "planted"}),
                             ("/outgoing/1/done", {}), ("/configuration/check", {}), ("/logout", {})]:
            for token_field in [{}, {"csrf_token": "0" * 64}]:
                with self.subTest(path=path, token=token_field):
                    self.assertEqual(client.request("POST", path, {**fields, **token_field})[0], 403)
        self.assertEqual(self.practice.host("settings", "get", "ClientID").strip(), "web-client")
        status, _, _ = client.request("GET", "/")
        self.assertEqual(status, 200, "the refused logout must not have ended the session")
        self.assertEqual(client.request("POST", "/logout", {"csrf_token": token})[0], 303)
        self.assertEqual(client.request("GET", "/")[0], 303)

    def assert_nothing_ran(self):
        driver = self.driver
        self.assertNotEqual(driver.title, "pwned")
        with self.assertRaises(NoAlertPresentException):
            driver.switch_to.alert.text
        self.assertEqual(driver.execute_script(
            "return document.querySelectorAll('script, img, [onerror], [onload]').length"), 0)

    def assert_console_clean(self):
        entries = [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(entries, [])

    def test_markup_from_the_box_and_the_outbox_shows_as_text_and_runs_nothing(self):
        practice = self.practice
        practice.login()
        practice.wait_for_text(FILE_NAME, path="/outbox", timeout=60)
        self.assertIn(FILE_NAME, self.driver.find_element(By.ID, "refusals").text)
        self.assert_nothing_ran()
        practice.shot("security-outbox")

        practice.wait_for_text(MARKUP, path="/log", timeout=60)
        self.assert_nothing_ran()
        practice.shot("security-log")

        practice.wait_for_text("accepted", path="/incoming", timeout=60)
        self.driver.get(self.driver.find_element(By.CSS_SELECTOR, "#items a[href^='/incoming/']").get_attribute("href"))
        self.assert_nothing_ran()
        frame = self.driver.find_element(By.ID, "response")
        self.assertIsNotNone(frame.get_attribute("sandbox"))
        self.driver.switch_to.frame(frame)
        try:
            self.assertIn(MARKUP, self.driver.find_element(By.TAG_NAME, "body").text)
            self.assert_nothing_ran()
        finally:
            self.driver.switch_to.default_content()
        practice.shot("security-response")
        self.assert_console_clean()

    def test_wrong_passwords_slow_the_next_tries(self):
        client = Client(self.practice.url)
        for attempt in range(5):
            with self.subTest(attempt=attempt):
                self.assertEqual(client.login("wrong-password-%d" % attempt)[0], 401)
        started = time.monotonic()
        status, _, body = client.login(WEB_PASSWORD)
        self.assertEqual(status, 429, "the right password too must wait after five wrong ones")
        self.assertIn("Zu viele Versuche", body)
        # The pause after the fifth wrong password is two seconds: a try after it goes through.
        time.sleep(max(0.0, 2.2 - (time.monotonic() - started)))
        self.assertEqual(client.login(WEB_PASSWORD)[0], 303)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
