#pragma once

#include "BoxAccountSetup.hpp"
#include "ChildProcess.hpp"
#include "TestSupport.hpp"
#include "boxsim/BoxsimProcess.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <utime.h>
#include <vector>

namespace hostapp::test {

// The host program's command line on the host database at `location`.
inline std::string HostCommandOn(const std::string& location, const std::vector<std::string>& arguments) {
    std::string command =
        host::test::ShellQuote(MEDIDATA_HOST_PROGRAM) + " --db " + host::test::ShellQuote(location);
    for (const std::string& argument : arguments) {
        command += " " + host::test::ShellQuote(argument);
    }
    return command;
}

// A host database set up for the MediData Box mode against a Box simulator, and the host program's service
// and commands run on it as processes, on SQLite or PostgreSQL.
class TServiceFixture : public testing::TestWithParam<host::db::TDbBackend> {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(GetParam());
        FDatabase = std::make_unique<host::test::TTestHostDatabase>(GetParam());
        SetUpPractice();
    }

    // The practice's Box account in the host database, as a user sets it up after `init`.
    void SetUpPractice() {
        FPki = std::make_unique<boxsim::test::TPki>(FScratch);
        ASSERT_EQ(Host({"init"}).ExitCode, 0);
        for (const auto& command : hostapp::test::BoxAccountCommands(*FPki)) {
            const host::test::TCommandRun run = Host(command);
            ASSERT_EQ(run.ExitCode, 0) << command[2] << ": " << run.Err;
        }
    }

    void StartBox(const std::vector<std::string>& options = {}) {
        FBox.reset();
        std::vector<std::string> arguments{"--participants", "12", "--state", FScratch.File("box.state")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        FBox = std::make_unique<boxsim::test::TBoxsim>(*FPki, arguments);
        ASSERT_EQ(Host({"settings", "set", "BaseURL", FBox->BaseUrl()}).ExitCode, 0);
    }

    std::string HostCommand(const std::vector<std::string>& arguments) const {
        return HostCommandOn(FDatabase->Location(), arguments);
    }

    host::test::TCommandRun Host(const std::vector<std::string>& arguments) const {
        return host::test::RunCommand(HostCommand(arguments));
    }

    // The service as its own process, its journal (standard error) kept in a file of that name.
    std::unique_ptr<TChild> StartService(const std::string& journal,
                                         const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"run", "--interval-ms", "300", "--queue-check-ms", "100"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<TChild>("exec " + HostCommand(arguments) + " >/dev/null 2>" +
                                            host::test::ShellQuote(FScratch.File(journal)),
                                        SIGKILL);
    }

    std::string Journal(const std::string& journal) const {
        return boxsim::test::ReadFile(FScratch.File(journal));
    }

    std::string Invoice(const std::string& name, const std::string& receiver,
                        const std::string& requestId = "R-2024-0815") const {
        std::string text = boxsim::test::InvoiceFixture(receiver);
        text.replace(text.find("R-2024-0815"), 11, requestId);
        const std::string path = FScratch.File(name);
        boxsim::test::WriteFile(path, text);
        return path;
    }

    // A file the practice software finished writing long ago: past the outbox's resting time, and past the
    // minutes it waits for a file that is no XML yet.
    static void MakeOld(const std::string& path) {
        const std::time_t old = std::time(nullptr) - 600;
        const utimbuf times{old, old};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }

    boost::json::value Control(const std::string& path) const {
        const host::test::TCommandRun run = host::test::RunCommand(
            "curl --silent --fail " + host::test::ShellQuote(FBox->ControlUrl() + path));
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return boost::json::parse(run.Out.empty() ? std::string("null") : run.Out);
    }

    // How often the Box took an upload of each document (the invoice's request id).
    std::map<std::string, std::int64_t> UploadsByDocument() const {
        std::map<std::string, std::int64_t> counts;
        const boost::json::value uploads = Control("uploads/by-document");
        for (const auto& [document, entry] : uploads.as_object()) {
            counts[std::string(document)] = entry.at("count").as_int64();
        }
        return counts;
    }

    boost::json::array Items() const {
        return boost::json::parse(Host({"items", "list", "--json"}).Out).as_array();
    }

    // Waits for what the service does on its own; the bound only keeps a broken service from hanging the
    // test.
    static void WaitFor(const std::function<bool()>& done, const std::string& what,
                        std::chrono::seconds bound = std::chrono::seconds(60)) {
        const auto giveUp = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "never happened: " << what;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    host::test::TTempDir FScratch;
    std::unique_ptr<host::test::TTestHostDatabase> FDatabase;
    std::unique_ptr<boxsim::test::TPki> FPki;
    std::unique_ptr<boxsim::test::TBoxsim> FBox;
};

} // namespace hostapp::test
