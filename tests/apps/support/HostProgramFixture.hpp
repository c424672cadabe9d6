#pragma once

#include "ChildProcess.hpp"
#include "TestSupport.hpp"
#include "host/datastore/DatabaseDataStore.hpp"
#include "host/db/Database.hpp"
#include "host/db/HostDatabase.hpp"
#include "host/db/HostSchema.hpp"
#include "host/platform/Platform.hpp"
#include "host/util/FileUtils.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostapp::test {

using host::test::ShellQuote;

// Every command runs in a fresh folder with its own host database, as a practice's IT person would run it.
class THostProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDirectory = host::platform::CreatePrivateDirectory(host::GetTempPath(), "host-program-").string();
        FDatabasePath = FDirectory + "/practice.db";
    }

    void TearDown() override { host::DeleteDirectory(FDirectory); }

    host::test::TCommandRun Run(const std::vector<std::string>& arguments, bool withDatabase = true) {
        return host::test::RunCommand(CommandLine(arguments, withDatabase));
    }

    // Runs the command with `input` as its standard input.
    host::test::TCommandRun RunWithInput(const std::string& input,
                                         const std::vector<std::string>& arguments) {
        const std::string file = FDirectory + "/standard-input";
        host::test::WriteTextFile(file, input);
        return host::test::RunCommand(CommandLine(arguments, true) + " <" + ShellQuote(file));
    }

    // Starts the command as its own process, its output discarded, for a test that kills it midway.
    std::unique_ptr<TChild> Start(const std::vector<std::string>& arguments) {
        return std::make_unique<TChild>(CommandLine(arguments, true) + " >/dev/null 2>&1");
    }

    std::string StoredRaw(const std::string& key) {
        auto database = host::db::OpenHostDatabase(FDatabasePath);
        const auto rows =
            database->Query("SELECT value FROM host_settings WHERE section = 'MediPort' AND name = ?", {key});
        return rows.empty() ? std::string("<absent>") : host::db::AsText(rows[0][0]);
    }

    // The client certificate as the host database holds it (empty when none is stored).
    host::TBytes StoredCertificate() {
        host::TDatabaseDataStore store(host::db::OpenHostDatabase(FDatabasePath));
        if (!store.Exists(CertificateGUID, "")) {
            return {};
        }
        host::TDataStreamWrapper content(store.Get(CertificateGUID, "")->GetContent());
        return host::StreamToRawByteString(content);
    }

    // A new key and self-signed certificate exported by the openssl program; `exportOptions` are added to
    // "openssl pkcs12 -export" (e.g. -legacy).
    std::string MakePfx(const std::string& name, const std::string& password = "secret",
                        const std::string& exportOptions = "") {
        const std::string key = FDirectory + "/" + name + ".key";
        const std::string certificate = FDirectory + "/" + name + ".crt";
        const std::string pfx = FDirectory + "/" + name + ".pfx";
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=" + name +
                                    " -days 2 -keyout " + ShellQuote(key) + " -out " +
                                    ShellQuote(certificate) + " >/dev/null 2>&1 && " +
                                    "openssl pkcs12 -export " + exportOptions + " -inkey " + ShellQuote(key) +
                                    " -in " + ShellQuote(certificate) + " -out " + ShellQuote(pfx) +
                                    " -passout " + ShellQuote("pass:" + password) + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("openssl could not make a test certificate");
        }
        return pfx;
    }

    // Where the module looks for its client certificate in the data store.
    static constexpr const char* CertificateGUID = "{A0C69CD0-6513-42FC-8967-251A44BE8040}";

    std::string FDirectory;
    std::string FDatabasePath;

private:
    std::string CommandLine(const std::vector<std::string>& arguments, bool withDatabase) const {
        std::string command = ShellQuote(MEDIDATA_HOST_PROGRAM);
        if (withDatabase) {
            command += " --db " + ShellQuote(FDatabasePath);
        }
        for (const auto& argument : arguments) {
            command += " " + ShellQuote(argument);
        }
        return "cd " + ShellQuote(FDirectory) + " && exec " + command;
    }
};

} // namespace hostapp::test
