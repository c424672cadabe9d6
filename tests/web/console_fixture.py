"""A practice on loopback for the web console's browser tests: the Box simulator with a fresh test PKI, a host
configured for it, the communication service with its outbox and the web console, and headless Chromium
driven by Selenium. Everything lives in one temporary folder, removed at the end; screenshots go to the
folder the test is given."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request
import uuid

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as ChromeService
from selenium.webdriver.common.by import By
from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
from selenium.webdriver.support.ui import WebDriverWait

WEB_PASSWORD = "praxis-console-1"
# Insurers of the simulator's directory: one that accepts invoices, one that rejects them.
ACCEPTING = "7601000000002"
REJECTING = "7601000000019"
PFX_PASSWORD = "pfx-secret"


def browser_on_started_service(practice, prepare, language):
    """Stocks the practice with `prepare`, starts its service and a browser for it; closes the practice when any
    of that fails, since no tear-down runs after a failed class set-up."""
    try:
        prepare(practice)
        practice.start_service()
        return practice.browser(language)
    except Exception:
        practice.close()
        raise


class ServerDatabase:
    """A database of its own on the PostgreSQL cluster the tests run beside (MEDIDATA_TEST_POSTGRES_HOST and
    _PORT), reached through a URI that carries a password, as a practice's location may; None outside CI."""

    PASSWORD = "location-secret-" + uuid.uuid4().hex[:8]

    def __init__(self):
        self.host = os.environ["MEDIDATA_TEST_POSTGRES_HOST"]
        self.port = os.environ["MEDIDATA_TEST_POSTGRES_PORT"]
        self.name = "web_" + uuid.uuid4().hex[:12]
        self._admin("CREATE DATABASE " + self.name)
        self.location = "postgresql://postgres:%s@/%s?host=%s&port=%s" % (self.PASSWORD, self.name, self.host,
                                                                           self.port)

    @classmethod
    def available(cls):
        return "MEDIDATA_TEST_POSTGRES_HOST" in os.environ and "MEDIDATA_TEST_POSTGRES_PORT" in os.environ

    def _admin(self, statement):
        subprocess.run(["psql", "--quiet", "-h", self.host, "-p", self.port, "-U", "postgres", "-d", "postgres",
                        "-c", statement], check=True, stdout=subprocess.DEVNULL)

    def drop(self):
        self._admin("DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.name)


class ProcessWatch:
    """Looks, every few milliseconds, at every process started below `pid`: records each that runs the host
    program, and each whose command line or environment holds `secret`."""

    def __init__(self, pid, secret):
        self.pid = pid
        self.secret = secret.encode() if secret else None
        self.seen = {}
        self.programs = []
        self.exposed = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    @staticmethod
    def _read(pid, name):
        try:
            with open("/proc/%d/%s" % (pid, name), "rb") as entry:
                return entry.read()
        except OSError:
            return b""

    def _parent(self, pid):
        fields = self._read(pid, "stat").rsplit(b")", 1)[-1].split()
        return int(fields[1]) if len(fields) > 1 else 0

    def _below(self, pid):
        for _ in range(64):
            pid = self._parent(pid)
            if pid == self.pid:
                return True
            if pid <= 1:
                return False
        return False

    def _look(self):
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in self.seen:
                continue
            pid = int(entry)
            if not self._below(pid):
                continue
            command = self._read(pid, "cmdline")
            self.seen[pid] = command.split(b"\0")[0].decode(errors="replace")
            if os.path.basename(self.seen[pid]) == "medidata-host":
                self.programs.append(command.replace(b"\0", b" ").decode(errors="replace"))
            if self.secret and (self.secret in command or self.secret in self._read(pid, "environ")):
                self.exposed.append(self.seen[pid])

    def _watch(self):
        while not self._stop.is_set():
            self._look()
            time.sleep(0.01)

    def stop(self):
        self._stop.set()
        self._thread.join()


class Practice:
    def __init__(self, bin_dir, fixtures, screenshots, boxsim_args=(), server_database=False):
        self.bin = bin_dir
        self.fixtures = fixtures
        self.screenshots = screenshots
        os.makedirs(screenshots, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix="medidata-web-")
        self.server = ServerDatabase() if server_database and ServerDatabase.available() else None
        # Given in the environment, as the template unit gives it: a command line is read by every user.
        self.db = self.server.location if self.server else os.path.join(self.work, "practice.db")
        self.outbox = os.path.join(self.work, "outbox")
        os.makedirs(self.outbox)
        self.processes = []
        self.logs = []
        self.driver = None
        self._start_simulator(boxsim_args)
        self._configure_host()

    # -- processes -------------------------------------------------------------------------------------------

    def _log_file(self, path):
        self.logs.append(open(path, "w"))
        return self.logs[-1]

    def _wait_for_lines(self, log, pattern, count, process):
        deadline = time.time() + 30
        while time.time() < deadline:
            with open(log) as text:
                found = re.findall(pattern, text.read(), re.M)
            if len(found) >= count:
                return found
            if process.poll() is not None:
                raise RuntimeError(self._read(log))
            time.sleep(0.05)
        raise RuntimeError("timed out waiting for %r in %s" % (pattern, self._read(log)))

    @staticmethod
    def _read(path):
        with open(path) as text:
            return text.read()

    def _start_simulator(self, boxsim_args):
        pki = os.path.join(self.work, "pki")
        subprocess.run([self.boxsim, "pki", "--out", pki, "--client-password", PFX_PASSWORD], check=True,
                       stdout=subprocess.DEVNULL)
        self.pki = pki
        log = os.path.join(self.work, "simulator.log")
        process = subprocess.Popen([self.boxsim, "serve", "--pki", pki, "--username", "praxis", "--password",
                                    "geheim", "--client-id", "web-client", "--participants", "12",
                                    *boxsim_args], stdout=self._log_file(log), stderr=subprocess.STDOUT)
        self.processes.append(process)
        lines = self._wait_for_lines(log, r"^(listening|control) on (\S+)", 2, process)
        addresses = dict(lines)
        self.box_url = addresses["listening"]
        self.control_url = addresses["control"].rstrip("/")

    def _configure_host(self):
        self.host("init")
        for key, value in [("Mode", "MediDataBox"), ("BaseURL", self.box_url), ("MediDataUsername", "praxis"),
                           ("ClientID", "web-client"), ("SenderEan", "7601000000101"), ("RetrMessages", "true")]:
            self.host("settings", "set", key, value)
        self.host("settings", "set", "MediDataPassword", "-", input="geheim\n")
        self.host("cert", "trust", os.path.join(self.pki, "ca.pem"))
        self.host("web-password", input=WEB_PASSWORD + "\n")

    def import_certificate(self):
        self.host("cert", "import", self.client_pfx, "--password-stdin", input=PFX_PASSWORD + "\n")

    @property
    def boxsim(self):
        return os.path.join(self.bin, "medidata-boxsim")

    @property
    def client_pfx(self):
        return os.path.join(self.pki, "client.pfx")

    def host(self, *arguments, input=None, check=True):
        result = subprocess.run([os.path.join(self.bin, "medidata-host"), *arguments], env=self.environment(),
                                input=input, text=True, capture_output=True)
        if check and result.returncode != 0:
            raise RuntimeError("medidata-host %s failed: %s%s" % (" ".join(arguments), result.stdout,
                                                                  result.stderr))
        return result.stdout

    def environment(self):
        return dict(os.environ, MEDIDATA_HOST_DB=self.db)

    def start_service(self):
        log = os.path.join(self.work, "service.log")
        process = subprocess.Popen([os.path.join(self.bin, "medidata-host"), "run", "--interval-ms", "1000",
                                    "--queue-check-ms", "200", "--outbox", self.outbox, "--web", "127.0.0.1:0"],
                                   env=self.environment(), stdout=self._log_file(log), stderr=subprocess.STDOUT)
        self.processes.append(process)
        self.service = process
        self.service_log = log
        self.url = self._wait_for_lines(log, r"^web console on (\S+)", 1, process)[0]

    def start_console(self, name, arguments, database=None):
        """Another service of this machine with its web console (another practice's, on a database of its
        own unless given), started with `arguments` after `run`; returns its process and console address."""
        log = os.path.join(self.work, name + ".log")
        environment = dict(os.environ, MEDIDATA_HOST_DB=database or self.db)
        process = subprocess.Popen([os.path.join(self.bin, "medidata-host"), "run", *arguments], env=environment,
                                   stdout=self._log_file(log), stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process, self._wait_for_lines(log, r"^web console on (\S+)", 1, process)[0]

    # -- the Box -----------------------------------------------------------------------------------------------

    def control(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.control_url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read() or b"null")

    def invoice(self, receiver, number):
        path = os.path.join(self.work, "%s.xml" % number)
        with open(os.path.join(self.fixtures, "invoice450.xml")) as template:
            text = template.read().replace("RECEIVER", receiver).replace("R-2024-0815", number)
        with open(path, "w") as out:
            out.write(text)
        return path

    def items(self, direction):
        rows = [line.split("\t") for line in self.host("items", "list").splitlines() if line]
        return [row for row in rows if row[1] == direction]

    # -- the browser -------------------------------------------------------------------------------------------

    def browser(self, language="de-CH", arguments=()):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ["--headless=new", "--disable-gpu", "--window-size=1280,1000", "--no-first-run",
                         "--lang=" + language, "--user-data-dir=" + os.path.join(self.work, "browser"),
                         *arguments]:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option("prefs", {"intl.accept_languages": language})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=ChromeService("/usr/bin/chromedriver"), options=options)
        self.driver.set_page_load_timeout(60)
        return self.driver

    def open(self, path):
        self.driver.get(self.url.rstrip("/") + path)

    def submit(self, selector):
        """Clicks the button and waits for the page the form's answer brings."""
        page = self.driver.find_element(By.TAG_NAME, "html")
        self.driver.find_element(By.CSS_SELECTOR, selector).click()
        WebDriverWait(self.driver, 60).until(lambda driver: self._gone(page))

    @staticmethod
    def _gone(element):
        """Whether the element left the document. Chromium's driver, asked in the instant the old page goes,
        may answer that the node "does not belong to the document" instead of that it is stale."""
        try:
            element.is_enabled()
            return False
        except StaleElementReferenceException:
            return True
        except WebDriverException as error:
            if "does not belong to the document" in str(error):
                return True
            raise

    def login(self, password=WEB_PASSWORD, user=None):
        """Logs in through the form; without a user name the form stands for the administrator."""
        self.open("/login")
        if user:
            self.driver.find_element(By.ID, "user").send_keys(user)
        self.driver.find_element(By.ID, "password").send_keys(password)
        self.submit("form[action='/login'] button")

    def logout(self):
        self.submit("form[action='/logout'] button")

    def _browser_cookies(self):
        return "; ".join("%s=%s" % (c["name"], c["value"]) for c in self.driver.get_cookies())

    def fetch_as_browser(self, url):
        """Downloads `url` with the browser's cookies, as a click on a download link would."""
        request = urllib.request.Request(url, headers={"Cookie": self._browser_cookies()})
        with urllib.request.urlopen(request, timeout=120) as answer:
            return dict(answer.headers), answer.read()

    def post_form_as_browser(self, selector):
        """Sends the form of the page with its fields and the browser's cookies, as a click on its button would,
        and returns the answer's headers and body: for a form whose answer is a download."""
        form = self.driver.find_element(By.CSS_SELECTOR, selector)
        fields = {field.get_attribute("name"): field.get_attribute("value")
                  for field in form.find_elements(By.CSS_SELECTOR, "input[name]")}
        request = urllib.request.Request(form.get_attribute("action"), data=urllib.parse.urlencode(fields).encode(),
                                         headers={"Cookie": self._browser_cookies()}, method="POST")
        with urllib.request.urlopen(request, timeout=120) as answer:
            return dict(answer.headers), answer.read()

    def shot(self, name):
        path = os.path.join(self.screenshots, name + ".png")
        self.driver.save_screenshot(path)
        return path

    def text(self):
        return self.driver.find_element(By.TAG_NAME, "body").text

    def wait_for_text(self, text, path=None, timeout=30):
        """Reloads `path` (or the page) until its text shows `text`: the service works on its own time."""
        def shown(driver):
            if path:
                self.open(path)
            else:
                driver.refresh()
            return text in self.text()
        WebDriverWait(self.driver, timeout, poll_frequency=0.5).until(shown)

    def close(self):
        if self.driver:
            self.driver.quit()
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for log in self.logs:
            log.close()
        if self.server:
            self.server.drop()
        shutil.rmtree(self.work, ignore_errors=True)
