/*
 * Runs a Python SMTP server script as a child process for tests and reads back the mail it stores.
 * The constructor spawns the script with a folder and waits until the script writes its port to a
 * file; the destructor terminates the child and reaps it. Messages come back from numbered JSON
 * files that the script writes into the messages folder, and WaitForMessages polls for them. The
 * remaining helpers build options, read one JSON field as text and find an address other than
 * loopback.
 */
#include "SmtpTestServer.hpp"

#include "TestPki.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

// The current environment, passed unchanged to the child.
extern char** environ;

namespace host::test {

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream input(path);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

std::vector<std::string> Arguments(const std::filesystem::path& folder, const TSmtpServerOptions& options) {
    const TTestPki& pki = TTestPki::Shared();
    std::vector<std::string> arguments{
        "/usr/bin/python3",
        MEDIDATA_SMTP_SERVER_SCRIPT,
        "--folder",
        (folder / "messages").string(),
        "--port-file",
        (folder / "port").string(),
        "--tls",
        options.Tls,
        "--host",
        options.Host,
        "--cert",
        (options.Certificate.empty() ? pki.ServerCertificate : options.Certificate).string(),
        "--key",
        (options.Key.empty() ? pki.ServerKey : options.Key).string(),
    };
    // The login and refusal arguments are added only when they are set.
    if (!options.User.empty()) {
        arguments.insert(arguments.end(), {"--user", options.User, "--password", options.Password});
    }
    if (!options.Refuse.empty()) {
        arguments.insert(arguments.end(), {"--refuse", options.Refuse});
    }
    return arguments;
}

} // namespace

TSmtpTestServer::TSmtpTestServer(const std::filesystem::path& folder, TSmtpServerOptions options)
    : FFolder(folder), FHost(options.Host) {
    std::filesystem::create_directories(folder / "messages");
    const std::vector<std::string> arguments = Arguments(folder, options);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // The pointers refer into `arguments`, which stays alive until after posix_spawn. An
        // exec-style argv must end with a null pointer.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = (folder / "server.log").string();
    // The child's stderr goes to server.log, truncated on each start, so that a failed start can
    // report it.
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int started = posix_spawn(&FPid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (started != 0) {
        throw std::runtime_error("cannot start the test mail server");
    }
    // Bounded: a server that never comes up fails the test instead of hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(folder / "port")) {
        // Also gives up once the child has exited; waitpid with WNOHANG returns the pid only then,
        // and reaps the child.
        if (std::chrono::steady_clock::now() > giveUp || waitpid(FPid, nullptr, WNOHANG) == FPid) {
            throw std::runtime_error("the test mail server did not start: " + ReadText(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The port file holds the port as decimal text.
    FPort = std::stoi(ReadText(folder / "port"));
}

TSmtpTestServer::~TSmtpTestServer() {
    if (FPid > 0) {
        // SIGTERM asks the child to stop, and the blocking waitpid reaps it before the object is
        // gone.
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
}

std::string TSmtpTestServer::Url(const std::string& scheme) const {
    const bool v6 = FHost.find(':') != std::string::npos;
    return scheme + "://" + (v6 ? "[" + FHost + "]" : FHost) + ":" + std::to_string(FPort);
}

std::vector<boost::json::object> TSmtpTestServer::Messages() const {
    std::vector<boost::json::object> messages;
    // Reads 1.json, 2.json and so on, stopping at the first number that has no file.
    for (int number = 1; std::filesystem::exists(FFolder / "messages" / (std::to_string(number) + ".json"));
         ++number) {
        messages.push_back(
            boost::json::parse(ReadText(FFolder / "messages" / (std::to_string(number) + ".json")))
                .as_object());
    }
    return messages;
}

std::vector<boost::json::object> TSmtpTestServer::WaitForMessages(std::size_t count,
                                                                  std::chrono::seconds bound) const {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    std::vector<boost::json::object> messages = Messages();
    // Polls every 100 ms and returns whatever is there at the bound, which may be fewer than
    // `count` messages, so callers must check the size.
    while (messages.size() < count && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        messages = Messages();
    }
    return messages;
}

TSmtpServerOptions WithLogin(const std::string& user, const std::string& password,
                             const std::string& refuse) {
    TSmtpServerOptions options;
    options.User = user;
    options.Password = password;
    options.Refuse = refuse;
    return options;
}

TSmtpServerOptions WithTls(const std::string& tls, const std::string& host) {
    TSmtpServerOptions options;
    options.Tls = tls;
    options.Host = host;
    return options;
}

std::string Field(const boost::json::object& message, const char* name) {
    const boost::json::value& value = message.at(name);
    // A string comes back without JSON quotes, and any other value as its JSON text, so the number
    // 3 becomes "3".
    return value.is_string() ? std::string(value.get_string()) : boost::json::serialize(value);
}

std::string NonLoopbackAddress() {
    ifaddrs* addresses = nullptr;
    if (getifaddrs(&addresses) != 0) {
        return {};
    }
    std::string found;
    // Takes the first IPv4 address of an interface that is up and not loopback. The result is
    // empty when there is none or the interface list cannot be read.
    for (const ifaddrs* entry = addresses; entry != nullptr && found.empty(); entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                  sizeof text);
        found = text;
    }
    freeifaddrs(addresses);
    return found;
}

} // namespace host::test
