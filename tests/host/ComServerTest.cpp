#include "TestSupport.hpp"
#include "host/com/ComRuntime.hpp"
#include "host/comservers/SettingsEcho.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace host::com {
namespace {

using test::CLASS_SettingsEcho;
using test::ISettingsEcho;
using testing::HasSubstr;

// The loader against real files: small servers built beside this program, a missing file and a file that is
// no library.
class ComServerLoading : public testing::Test {
protected:
    void TearDown() override { CoUnregisterClass(CLASS_SettingsEcho); }

    // What an object of the echo class says, or why none could be made.
    static std::string EchoedSettings() {
        std::shared_ptr<IUnknown> object;
        const HRESULT status = CoCreateInstance(CLASS_SettingsEcho, object);
        if (Failed(status)) {
            return "no object: " + std::to_string(status);
        }
        const auto echo = std::dynamic_pointer_cast<ISettingsEcho>(object);
        return echo ? echo->Settings() : "an object of another kind";
    }

    const TComApartment FApartment;
    const test::TTempDir FDirectory;
};

TEST_F(ComServerLoading, TheServerRegistersItsClassesWithTheSettingsItIsGiven) {
    ASSERT_EQ(EchoedSettings(), "no object: " + std::to_string(REGDB_E_CLASSNOTREG));
    LoadComServer(MEDIDATA_ECHO_COM_SERVER, "state in /var/lib/x.json");
    EXPECT_EQ(EchoedSettings(), "state in /var/lib/x.json");
    // Loaded again, it registers anew: the last settings count.
    LoadComServer(MEDIDATA_ECHO_COM_SERVER);
    EXPECT_EQ(EchoedSettings(), "");
}

// The system loader would look for a bare file name on its library path, not in the current folder.
TEST_F(ComServerLoading, ABareFileNameIsTakenFromTheCurrentFolder) {
    const std::filesystem::path server{MEDIDATA_ECHO_COM_SERVER};
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(server.parent_path());
    EXPECT_NO_THROW(LoadComServer(server.filename(), "from here"));
    std::filesystem::current_path(before);
    EXPECT_EQ(EchoedSettings(), "from here");
}

TEST_F(ComServerLoading, ALibraryThatCannotServeIsRefusedWithItsPathAndTheReason) {
    const std::string missing = FDirectory.File("missing.so");
    const std::string text = FDirectory.File("text.so");
    test::WriteTextFile(text, "no library");
    const std::string withoutEntry = MEDIDATA_LIBRARY_WITHOUT_COM_ENTRY;
    const std::vector<std::pair<std::string, std::string>> cases{
        {missing, "The COM server library " + missing + " does not exist"},
        {text, "Cannot load library " + text + ": "},
        {withoutEntry,
         "The library " + withoutEntry + " is no COM server: it does not export DllRegisterServer"}};
    for (const auto& [library, reason] : cases) {
        try {
            LoadComServer(library);
            ADD_FAILURE() << library << " was taken as a COM server";
        } catch (const Exception& error) {
            EXPECT_THAT(error.Message(), HasSubstr(reason));
        }
    }
}

TEST_F(ComServerLoading, AFailedRegistrationRaisesTheServersStatusAndReason) {
    const std::string server = MEDIDATA_REFUSING_COM_SERVER;
    const std::string failure = "The COM server " + server + " could not register its classes: ";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"bad settings", failure + "the test server refuses \"bad settings\" (HRESULT 0x80070057)"},
        // A reason left behind by an earlier failure is not the server's.
        {"", failure + "Falscher Parameter (HRESULT 0x80070057)"}};
    for (const auto& [settings, message] : cases) {
        SetErrorInfo("a reason left behind earlier");
        try {
            LoadComServer(server, settings);
            ADD_FAILURE() << "the refusing server was taken with \"" << settings << "\"";
        } catch (const EOleSysError& error) {
            EXPECT_EQ(error.ErrorCode(), E_INVALIDARG);
            EXPECT_EQ(error.Message(), message);
        }
    }
}

} // namespace
} // namespace host::com
