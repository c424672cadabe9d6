"""The web console's defences, against a running service, each found weakness a row set up for real: an attacker
on 127.0.0.2 (another account of the same machine), staff on 127.0.0.1. No page without a login, no form
without its token, markup from a response, a file name and a notification shown as text and never run
(checked in headless Chromium's DOM and console), a hostile Box document shown and printed as text by a printer
that fetches nothing, wrong passwords, slow heads, floods and hostile bodies that never hold up the staff,
cookies that belong to their console, staff kept out of the configuration, every change in the audit trail,
TLS as a careful server offers it, and every answer correct."""

import functools
import http.client
import http.cookiejar
import http.server
import json
import os
import re
import socket
import sqlite3
import ssl
import subprocess
import sys
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import uuid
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
INVOICE_NAME = "<b onmouseover=alert(2)>4718.xml"
PAGES = ["/", "/outgoing", "/incoming", "/outbox", "/log", "/configuration", "/outgoing/1", "/incoming/2",
         "/incoming/2/response", "/incoming/2/xml", "/nowhere"]
STAFF, STAFF_PASSWORD = "anna", "anna-arbeitet-hier"
ATTACKER, STAFF_ADDRESS = "127.0.0.2", "127.0.0.1"
# A file any user of the machine may read: a printer that loaded files would put its content into the PDF.
FILE_SECRET = "file-secret-" + uuid.uuid4().hex[:8]


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *arguments):
        return None


class FromAddress(urllib.request.HTTPHandler, urllib.request.HTTPSHandler):
    """Connections from a chosen loopback address, as another account of the machine would open them."""

    def __init__(self, address, context=None):
        urllib.request.HTTPHandler.__init__(self)
        urllib.request.HTTPSHandler.__init__(self, context=context)
        self.address = address
        self.context = context

    def http_open(self, request):
        return self.do_open(functools.partial(http.client.HTTPConnection, source_address=(self.address, 0)),
                            request)

    def https_open(self, request):
        return self.do_open(functools.partial(http.client.HTTPSConnection, source_address=(self.address, 0),
                                              context=self.context), request)


class Client:
    """curl-like: a real HTTP client from one address with its own cookies that does not follow redirects."""

    def __init__(self, base, address=STAFF_ADDRESS, context=None):
        self.base = base.rstrip("/")
        self.cookies = http.cookiejar.CookieJar()
        self.opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(self.cookies), NoRedirect,
                                                  FromAddress(address, context))

    def request(self, method, path, fields=None, body=None, headers=None):
        data = body if body is not None else None if fields is None else urllib.parse.urlencode(fields).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method, headers=headers or {})
        try:
            with self.opener.open(request, timeout=60) as answer:
                return answer.status, dict(answer.headers), answer.read().decode(errors="replace")
        except urllib.error.HTTPError as error:
            return error.code, dict(error.headers), error.read().decode(errors="replace")

    def token(self, path="/login"):
        status, _, body = self.request("GET", path)
        return re.search(r'name="csrf_token" value="([0-9a-f]+)"', body).group(1)

    def login(self, password, user=None):
        fields = {"password": password, "csrf_token": self.token()}
        if user:
            fields["user"] = user
        return self.request("POST", "/login", fields)

    def session_cookie(self):
        return {cookie.name: cookie.value for cookie in self.cookies if "medidata_session" in cookie.name}


def timed(call):
    started = time.monotonic()
    result = call()
    return result, time.monotonic() - started


def cpu_seconds(pid):
    """The CPU a process has used, user and system, from /proc."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Listener:
    """An HTTP server on this machine that a printer reaching the network would ask: it records every request."""

    def __init__(self):
        self.requests = []
        listener = self

        class Record(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                listener.requests.append(self.path)
                self.send_response(200)
                self.end_headers()
                self.wfile.write(b"document.write('FETCHED')")

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Record)
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


class ConsoleSecurity(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.listener = Listener()
        cls.practice = Practice(BIN, FIXTURES, SCREENSHOTS)
        # The TLS console of the second practice is reached with its own self-signed certificate.
        cls.driver = browser_on_started_service(cls.practice, cls.prepare, "en")
        cls.service = cls.practice.service

    @classmethod
    def prepare(cls, practice):
        practice.import_certificate()
        practice.host("web-user", "add", STAFF, "--role", "staff", input=STAFF_PASSWORD + "\n")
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
        # A document the style sheet cannot render: the module keeps the parser's words, which quote it.
        secret = os.path.join("/tmp", "medidata-web-secret-" + uuid.uuid4().hex[:8])
        with open(secret, "w") as readable:
            readable.write(FILE_SECRET)
        os.chmod(secret, 0o644)
        cls.secret_file = secret
        listen = cls.listener.url
        cls.hostile = ("<response><script src=\"%s/script.js\"></script><img src=\"%s/img\">"
                       "<iframe src=\"file://%s\"></iframe><meta http-equiv=\"refresh\" content=\"0;url=%s/refresh\">"
                       "<script>document.write('SCRIPT'+'-RAN');fetch('%s/fetch')</script><broken"
                       % (listen, listen, secret, listen, listen))
        practice.control("POST", "/downloads", {"senderGln": ACCEPTING, "documentReference": "HOSTILE-1",
                                                 "document": cls.hostile})
        with open(os.path.join(practice.outbox, FILE_NAME), "w") as refused:
            refused.write("<note>no invoice</note>")
        os.utime(os.path.join(practice.outbox, FILE_NAME), (time.time() - 60, time.time() - 60))
        with open(practice.invoice(ACCEPTING, "4718")) as named:
            body = named.read()
        with open(os.path.join(practice.outbox, INVOICE_NAME), "w") as named:
            named.write(body)

    @classmethod
    def tearDownClass(cls):
        cls.practice.close()
        cls.listener.close()
        os.unlink(cls.secret_file)

    # -- helpers ---------------------------------------------------------------------------------------------

    def logged_in(self, user=None, password=WEB_PASSWORD):
        client = Client(self.practice.url)
        self.assertEqual(client.login(password, user)[0], 303)
        return client

    def wait_for_items(self, predicate, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = [row for row in self.practice.items("in") + self.practice.items("out") if predicate(row)]
            if found:
                return found
            time.sleep(0.5)
        self.fail("no item as expected in %s" % self.practice.host("items", "list"))

    def unrendered_item(self):
        def unrendered(row):
            return row[1] == "in" and "Grund:" in self.practice.host("items", "show", row[0], "--body")
        return self.wait_for_items(unrendered)[0][0]

    def response_with_markup(self):
        def with_markup(row):
            body = self.practice.host("items", "show", row[0], "--body") if row[1] == "in" else ""
            return "pwned" in body and "4717" in body
        return self.wait_for_items(with_markup)[0][0]

    def assert_nothing_ran(self):
        driver = self.driver
        self.assertNotEqual(driver.title, "pwned")
        with self.assertRaises(NoAlertPresentException):
            driver.switch_to.alert.text
        self.assertEqual(driver.execute_script(
            "return document.querySelectorAll('script, img, [onerror], [onload], [onmouseover]').length"), 0)

    def assert_console_clean(self):
        entries = [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(entries, [])

    # -- what held before, and still does ----------------------------------------------------------------------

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
        for path, fields in [("/configuration/settings", {"group": "0", "ClientID": "planted"}),
                             ("/outgoing/1/done", {}), ("/configuration/check", {}), ("/logout", {})]:
            for token_field in [{}, {"csrf_token": "0" * 64}]:
                with self.subTest(path=path, token=token_field):
                    self.assertEqual(client.request("POST", path, {**fields, **token_field})[0], 403)
        self.assertEqual(self.practice.host("settings", "get", "ClientID").strip(), "web-client")
        status, _, _ = client.request("GET", "/")
        self.assertEqual(status, 200, "the refused logout must not have ended the session")
        self.assertEqual(client.request("POST", "/logout", {"csrf_token": token})[0], 303)
        self.assertEqual(client.request("GET", "/")[0], 303)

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

        # The response to invoice 4717, whose patient's name carries the markup.
        practice.open("/incoming/%s" % self.response_with_markup())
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

    # -- the defences, one row each -----------------------------------------------------------------------------

    def test_a_hostile_box_document_is_shown_and_printed_as_text_and_the_printer_fetches_nothing(self):
        practice = self.practice
        item = self.unrendered_item()
        practice.login()
        practice.open("/incoming/%s" % item)
        self.assert_nothing_ran()
        headers, body = practice.fetch_as_browser(practice.url.rstrip("/") + "/incoming/%s/response" % item)
        self.assertEqual(headers["Content-Type"], "text/plain; charset=utf-8")
        self.assertIn(b"Grund:", body)
        self.driver.switch_to.frame(self.driver.find_element(By.ID, "response"))
        try:
            # Chromium shows plain text in a page of its own, whose one meta (color-scheme) is the viewer's.
            self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "script, img, iframe, meta[http-equiv]"), [])
            self.assertIn("</script>", self.driver.find_element(By.TAG_NAME, "body").text)
        finally:
            self.driver.switch_to.default_content()
        practice.shot("security-hostile-document")

        headers, pdf = practice.post_form_as_browser("form[action$='/pdf']")
        self.assertEqual(headers["Content-Type"], "application/pdf")
        printed = subprocess.run(["pdftotext", "-", "-"], input=pdf, capture_output=True, check=True).stdout.decode()
        self.assertIn("Grund:", printed)
        self.assertNotIn("SCRIPT-RAN", printed)
        self.assertNotIn("FETCHED", printed)
        self.assertNotIn(FILE_SECRET, printed)
        time.sleep(1)
        self.assertEqual(self.listener.requests, [], "the printer fetched from this machine's network")
        # The print is no longer a link that a page of another port could load with the person's cookie.
        cookies = "; ".join("%s=%s" % (c["name"], c["value"]) for c in self.driver.get_cookies())
        status = Client(practice.url).request("GET", "/incoming/%s/pdf" % item, headers={"Cookie": cookies})[0]
        self.assertEqual(status, 405)

    def test_an_attacker_guessing_passwords_never_holds_up_the_staff(self):
        url = self.practice.url
        stop = threading.Event()
        answers = []

        def guess():
            attacker = Client(url, ATTACKER)
            attempt = 0
            while not stop.is_set():
                answers.append(attacker.login("wrong-password-%d" % attempt, "admin")[0])
                attempt += 1
                time.sleep(0.1)

        guesser = threading.Thread(target=guess)
        guesser.start()
        took = []
        try:
            time.sleep(1.5)
            for _ in range(6):
                staff = Client(url, STAFF_ADDRESS)
                token = staff.token()
                (status, _, _), seconds = timed(
                    lambda: staff.request("POST", "/login", {"user": "admin", "password": WEB_PASSWORD,
                                                             "csrf_token": token}))
                self.assertEqual(status, 303, "the right password from another address")
                took.append(seconds)
                time.sleep(0.5)
        finally:
            stop.set()
            guesser.join()
        print("\n  staff logins while 127.0.0.2 guessed: %s s; the guesser's answers: %d x 401, %d x 429"
              % (", ".join("%.2f" % t for t in took), answers.count(401), answers.count(429)))
        # Five wrong passwords, then the guesser waits 2 s, 4 s, ... before each further one is even checked: its
        # sixth try, a fraction of a second after the fifth, is refused unchecked.
        self.assertEqual(answers[:6], [401] * 5 + [429])
        self.assertLessEqual(answers.count(401), 8)
        # Each login waits at most for one password check of the guesser's before its own (about half a second
        # each in the sanitizer build on a busy machine): a bound that cannot flake, far from a locked-out staff.
        self.assertLess(max(took), 3.0)

    def test_slow_heads_of_one_client_leave_the_staffs_pages_answering(self):
        url = self.practice.url
        host, port = "127.0.0.1", int(url.rstrip("/").rsplit(":", 1)[1])
        staff = self.logged_in()
        stop = threading.Event()
        opened = []

        def hold():
            held = []
            while not stop.is_set():
                while len(held) < 64:
                    connection = socket.socket()
                    connection.bind((ATTACKER, 0))
                    try:
                        connection.connect((host, port))
                        connection.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
                    except OSError:
                        connection.close()
                        break
                    held.append(connection)
                    opened.append(1)
                for connection in list(held):
                    try:
                        connection.sendall(b"X")
                    except OSError:
                        connection.close()
                        held.remove(connection)
                time.sleep(0.5)
            for connection in held:
                connection.close()

        holder = threading.Thread(target=hold)
        holder.start()
        took = []
        try:
            time.sleep(1)
            for _ in range(12):
                (status, _, body), seconds = timed(lambda: staff.request("GET", "/outgoing"))
                self.assertEqual(status, 200)
                took.append(seconds)
                time.sleep(0.5)
        finally:
            stop.set()
            holder.join()
        print("\n  staff pages while 127.0.0.2 held slow heads (%d connections opened): %s s"
              % (len(opened), ", ".join("%.2f" % t for t in took)))
        self.assertLess(max(took), 2.0)

    def test_a_hostile_multipart_body_costs_little_cpu_and_holds_no_thread(self):
        url = self.practice.url
        pid = self.service.pid
        body = b"--a"
        while len(body) < 2 * 1024 * 1024 - 16:
            body += b"\r\n\r\n--a"
        headers = {"Content-Type": "multipart/form-data; boundary=a"}
        admin = self.logged_in()
        for who, client in [("anonymous", Client(url, ATTACKER)), ("logged in", admin)]:
            before = cpu_seconds(pid)
            status, _, _ = client.request("POST", "/configuration/certificate", body=body, headers=headers)
            spent = cpu_seconds(pid) - before
            print("\n  2 MB hostile multipart body, %s: %d after %.3f s of the service's CPU" % (who, status, spent))
            self.assertEqual(status, 403)
            self.assertLess(spent, 1.0)
        # Four at once, as the attacker sent them: the staff's page is answered meanwhile.
        staff = self.logged_in()
        senders = [threading.Thread(target=lambda: admin.request("POST", "/configuration/certificate", body=body,
                                                                 headers=headers)) for _ in range(4)]
        for sender in senders:
            sender.start()
        (status, _, _), seconds = timed(lambda: staff.request("GET", "/"))
        for sender in senders:
            sender.join()
        print("  staff's overview during four such bodies: %.2f s" % seconds)
        self.assertEqual(status, 200)
        self.assertLess(seconds, 3.0)

    def test_anonymous_floods_log_nobody_out_and_leave_nothing_behind(self):
        url = self.practice.url
        staff = self.logged_in(STAFF, STAFF_PASSWORD)
        sessions = self.session_rows()

        def flood():
            attacker = Client(url, ATTACKER)
            for _ in range(125):
                attacker.request("GET", "/login")

        flooders = [threading.Thread(target=flood) for _ in range(8)]
        (_, seconds) = timed(lambda: [f.start() for f in flooders] and [f.join() for f in flooders])
        print("\n  1000 cookie-less GET /login from 127.0.0.2 in %.2f s" % seconds)
        self.assertEqual(staff.request("GET", "/outgoing")[0], 200, "the staff's session outlived the flood")
        self.assertEqual(self.session_rows(), sessions, "no visitor without a login left a session")

    def session_rows(self):
        with sqlite3.connect("file:%s?mode=ro" % self.practice.db, uri=True) as database:
            return database.execute("SELECT COUNT(*) FROM host_web_sessions").fetchone()[0]

    def test_logging_out_ends_the_session_for_every_copy_of_its_cookie(self):
        staff = self.logged_in(STAFF, STAFF_PASSWORD)
        cookie = "; ".join("%s=%s" % item for item in staff.session_cookie().items())
        self.assertEqual(staff.request("POST", "/logout", {"csrf_token": staff.token("/")})[0], 303)
        status, headers, _ = Client(self.practice.url, ATTACKER).request("GET", "/outgoing",
                                                                          headers={"Cookie": cookie})
        self.assertEqual((status, headers.get("Location")), (303, "/login"))

    def test_staff_are_refused_the_configuration(self):
        practice = self.practice
        practice.login(STAFF_PASSWORD, STAFF)
        self.assertNotIn("/configuration", [a.get_attribute("pathname")
                                            for a in self.driver.find_elements(By.CSS_SELECTOR, "nav a")])
        practice.open("/configuration")
        self.assertIn("administrators only", practice.text())
        practice.shot("security-staff-refused")
        staff = self.logged_in(STAFF, STAFF_PASSWORD)
        status = staff.request("POST", "/configuration/settings",
                               {"group": "0", "ClientID": "planted", "csrf_token": staff.token("/")})[0]
        self.assertEqual(status, 403)
        self.assertEqual(practice.host("settings", "get", "ClientID").strip(), "web-client")
        practice.logout()

    def test_every_change_is_in_the_audit_trail_with_its_user(self):
        practice = self.practice
        self.assertEqual(Client(practice.url, ATTACKER).login("guessed-1", STAFF)[0], 401)
        practice.login(STAFF_PASSWORD, STAFF)
        item = self.unrendered_item()
        practice.open("/incoming/%s" % item)
        practice.submit("form[action$='/done'] button")
        practice.logout()
        practice.login()
        # A change and its undoing: a Save that changes nothing writes nothing.
        for value in ["web-client-changed", "web-client"]:
            practice.open("/configuration")
            field = self.driver.find_element(By.ID, "setting-ClientID")
            field.clear()
            field.send_keys(value)
            practice.submit("form:has(#setting-ClientID) button")
        practice.open("/configuration")
        self.driver.find_element(By.ID, "certificate").send_keys(practice.client_pfx)
        self.driver.find_element(By.ID, "certificate-password").send_keys("pfx-secret")
        practice.submit("form[action='/configuration/certificate'] button")
        practice.open("/incoming/%s" % item)
        self.assertIn("anna (127.0.0.1): Item %s marked as dealt with." % item,
                      self.driver.find_element(By.ID, "history").text)
        practice.shot("security-audit-history")
        practice.logout()
        log = practice.host("log")
        for line in ["web console: anna from 127.0.0.2: login refused: wrong user name or password",
                     "web console: anna from 127.0.0.1: logged in as staff",
                     "web console: anna from 127.0.0.1: item %s marked as dealt with" % item,
                     "web console: anna from 127.0.0.1: logged out",
                     "web console: admin from 127.0.0.1: setting ClientID=web-client-changed",
                     "web console: admin from 127.0.0.1: setting ClientID=web-client\n",
                     "web console: admin from 127.0.0.1: client certificate stored",
                     "web console: admin from 127.0.0.1: logged out"]:
            with self.subTest(line=line):
                self.assertIn(line, log)

    def test_an_invoice_named_with_markup_shows_its_name_as_text(self):
        practice = self.practice
        practice.login()
        row = self.wait_for_items(lambda row: row[1] == "out" and "4718" in " ".join(row))[0]
        practice.open("/outgoing/%s" % row[0])
        self.assertIn(INVOICE_NAME, self.driver.find_element(By.ID, "attachments").text)
        self.assert_nothing_ran()
        practice.shot("security-invoice-name")
        practice.logout()

    def test_every_answer_is_correct_and_tells_no_more_than_it_should(self):
        url = self.practice.url
        admin = self.logged_in()
        token = admin.token("/")
        outgoing = self.practice.items("out")[0][0]
        self.assertEqual(admin.request("POST", "/outbox/acknowledge", {"last": "stoll", "csrf_token": token})[0], 400)
        self.assertEqual(admin.request("POST", "/incoming/%s/done" % outgoing, {"csrf_token": token})[0], 404)
        self.assertEqual(admin.request("GET", "/log?page=x")[0], 400)
        status, _, page = admin.request(
            "POST", "/configuration/certificate",
            body=b"--b\r\nContent-Disposition: form-data; name=\"csrf_token\"\r\n\r\n" + token.encode() +
                 b"\r\n--b\r\nContent-Disposition: form-data; name=\"certificate\"; filename=\"x.pfx\"\r\n\r\n"
                 b"no certificate\r\n--b--\r\n",
            headers={"Content-Type": "multipart/form-data; boundary=b"})
        self.assertEqual(status, 422)
        self.assertNotIn("/tmp", page)
        self.assertNotIn("-%d-" % self.service.pid, page, "a temporary folder of the service")
        host, port = "127.0.0.1", int(url.rstrip("/").rsplit(":", 1)[1])
        for name, request, expected in [
                ("too large", b"POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 3000000\r\n\r\n" + b"x" * 65536,
                 b"HTTP/1.1 413"),
                ("malformed", b"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: nine\r\n\r\n", b"HTTP/1.1 400")]:
            with self.subTest(refusal=name):
                with socket.create_connection((host, port), timeout=10) as connection:
                    connection.sendall(request)
                    answer = b""
                    while b"\r\n\r\n" not in answer:
                        answer += connection.recv(4096)
                self.assertTrue(answer.startswith(expected), answer[:200])
                self.assertIn(b"Content-Security-Policy: default-src 'none'", answer)
                self.assertIn(b"Connection: close", answer)


class SecondPractice:
    """Another practice's service on the same machine: its own database and its console over TLS, with a
    self-signed certificate for 127.0.0.1."""

    def __init__(self, practice):
        self.practice = practice
        self.db = os.path.join(practice.work, "second.db")
        self.certificate = os.path.join(practice.work, "second.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                        "-nodes", "-days", "30", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", self.certificate, "-out", self.certificate + ".crt"],
                       check=True, capture_output=True)
        with open(self.certificate) as key, open(self.certificate + ".crt") as certificate:
            pem = certificate.read() + key.read()
        with open(self.certificate, "w") as both:
            both.write(pem)
        self.host("init")
        self.host("web-password", input=WEB_PASSWORD + "\n")
        self.process, self.url = practice.start_console(
            "second", ["--interval-ms", "86400000", "--web", "127.0.0.1:0", "--web-cert", self.certificate],
            database=self.db)
        self.context = ssl.create_default_context(cafile=self.certificate + ".crt")

    def host(self, *arguments, input=None):
        return subprocess.run([os.path.join(self.practice.bin, "medidata-host"), *arguments], input=input, text=True,
                              env=dict(os.environ, MEDIDATA_HOST_DB=self.db), capture_output=True, check=True).stdout


class ConsolesOfOneServer(unittest.TestCase):
    """Two practices on one server, and a second service of the first practice (a standby) with its own
    console: each console's cookie is its own, and TLS is offered as a careful server offers it."""

    @classmethod
    def setUpClass(cls):
        cls.practice = Practice(BIN, FIXTURES, SCREENSHOTS)
        try:
            cls.practice.start_service()
            cls.second = SecondPractice(cls.practice)
            cls.standby, cls.standby_url = cls.practice.start_console(
                "standby", ["--interval-ms", "86400000", "--web", "127.0.0.1:0"])
            cls.driver = cls.practice.browser("en", ["--ignore-certificate-errors"])
        except Exception:
            cls.practice.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.practice.close()

    def test_each_console_keeps_its_own_cookie_and_logs_nobody_else_out(self):
        practice, driver = self.practice, self.driver
        practice.login()
        driver.get(self.second.url + "login")
        driver.find_element(By.ID, "password").send_keys(WEB_PASSWORD)
        practice.submit("form[action='/login'] button")
        self.assertEqual(driver.find_element(By.TAG_NAME, "h1").text, "Overview")
        practice.open("/")
        self.assertEqual(driver.find_element(By.TAG_NAME, "h1").text, "Overview",
                         "logging in to the other practice's console logged nobody out here")
        names = sorted(cookie["name"] for cookie in driver.get_cookies() if "session" in cookie["name"])
        port = practice.url.rstrip("/").rsplit(":", 1)[1]
        self.assertEqual(names, ["__Host-medidata_session", "medidata_session_" + port])
        secure = [cookie for cookie in driver.get_cookies() if cookie["name"] == "__Host-medidata_session"][0]
        self.assertTrue(secure["secure"])
        # The standby's console shares the database, so the session is good there too; the browser sends it
        # the first console's cookie all the same, and it is not taken.
        driver.get(self.standby_url)
        self.assertTrue(driver.current_url.endswith("/login"), driver.current_url)
        practice.shot("security-two-consoles")

    def test_tls_is_offered_as_a_careful_server_offers_it(self):
        address = self.second.url[len("https://"):].rstrip("/")
        for options, accepted in [(["-tls1_3"], True), (["-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"], True),
                                  (["-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA"], False),
                                  (["-tls1_2", "-cipher", "AES128-GCM-SHA256"], False),
                                  (["-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"], False)]:
            with self.subTest(options=options):
                run = subprocess.run(["openssl", "s_client", "-brief", "-connect", address, *options],
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True)
                self.assertEqual(run.returncode == 0, accepted, run.stdout + run.stderr)
        status, headers, _ = Client(self.second.url, context=self.second.context).request("GET", "/login")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Strict-Transport-Security"], "max-age=63072000")

    def test_connections_that_never_handshake_leave_the_staffs_tls_pages_answering(self):
        host, port = self.second.url[len("https://"):].rstrip("/").rsplit(":", 1)
        held = []
        for _ in range(64):
            connection = socket.socket()
            connection.bind((ATTACKER, 0))
            try:
                connection.connect((host, int(port)))
            except OSError:
                connection.close()
                continue
            held.append(connection)
        try:
            took = []
            for _ in range(5):
                (status, _, _), seconds = timed(
                    lambda: Client(self.second.url, context=self.second.context).request("GET", "/login"))
                self.assertEqual(status, 200)
                took.append(seconds)
        finally:
            for connection in held:
                connection.close()
        print("\n  staff's TLS pages while 127.0.0.2 held %d connections without a handshake: %s s"
              % (len(held), ", ".join("%.2f" % t for t in took)))
        self.assertLess(max(took), 2.0)

    def test_a_console_that_could_not_be_safe_does_not_start(self):
        practice = self.practice
        expired = os.path.join(practice.work, "expired.pem")
        subprocess.run(["faketime", "-3 days", "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:P-256", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                        "-keyout", expired + ".key", "-out", expired], check=True, capture_output=True)
        with open(expired + ".key") as key, open(expired, "a") as both:
            both.write(key.read())
        for arguments, said in [(["--web", "127.0.0.1:0", "--web-cert", expired], "expired on"),
                                (["--web", "0.0.0.0:0"], "--web-insecure-http")]:
            with self.subTest(arguments=arguments):
                run = subprocess.run([os.path.join(practice.bin, "medidata-host"), "run", "--interval-ms",
                                      "86400000", *arguments], env=practice.environment(), capture_output=True,
                                     text=True, timeout=60)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(said, run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
