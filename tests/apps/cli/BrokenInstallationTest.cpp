// A host program whose response style sheet is gone, as after an upgrade that lost it: its retrieval fails
// and takes nothing in, so that the Box still offers every response once the installation is repaired.
#include "InvoiceRoadFixture.hpp"

#include <boost/json.hpp>
#include <filesystem>
#include <gmock/gmock.h>

namespace {

namespace json = boost::json;
using hostapp::test::AcceptingInsurer;
using testing::HasSubstr;

class BrokenInstallation : public hostapp::test::TInvoiceRoad {
protected:
    // A copy of the program in a tree of its own that has the libraries and the module but no style sheet:
    // neither MediPort/ beside the program nor share/medidata-host/MediPort/ beside its bin/.
    std::string ProgramWithoutStyleSheet() {
        const std::filesystem::path program(MEDIDATA_HOST_PROGRAM);
        const std::filesystem::path tree = FScratch.Path() / "installed";
        std::filesystem::create_directories(tree / "bin");
        std::filesystem::copy_file(program, tree / "bin" / program.filename());
        std::filesystem::create_directory_symlink(program.parent_path().parent_path() / "lib", tree / "lib");
        return (tree / "bin" / program.filename()).string();
    }

    json::array Downloads() const {
        const host::test::TCommandRun run = host::test::RunCommand(
            "curl --silent --fail " + host::test::ShellQuote(FBox->ControlUrl() + "downloads"));
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return json::parse(run.Out).as_array();
    }
};

TEST_F(BrokenInstallation, WithoutTheStyleSheetTheRetrievalFailsAndTheBoxKeepsEveryResponse) {
    for (const char* bill : {"1", "2"}) {
        ASSERT_EQ(
            Run({"send", Invoice(std::string(bill) + ".xml", AcceptingInsurer), "--to", AcceptingInsurer})
                .ExitCode,
            0);
    }
    Run({"poll"});
    Run({"poll"});
    ASSERT_EQ(Downloads().size(), 2u);

    const host::test::TCommandRun broken =
        host::test::RunCommand(host::test::ShellQuote(ProgramWithoutStyleSheet()) + " --db " +
                               host::test::ShellQuote(FDatabasePath) + " retrieve");
    EXPECT_NE(broken.ExitCode, 0);
    EXPECT_THAT(broken.Err,
                HasSubstr("No invoice response was taken in; the MediData Box keeps them until the "
                          "response style sheet is repaired"));
    EXPECT_THAT(broken.Err, HasSubstr("The style sheet is neither at "));
    for (const json::value& download : Downloads()) {
        EXPECT_FALSE(download.at("confirmed").as_bool()) << download;
    }
    EXPECT_EQ(Run({"items", "list"}).Out.find("\tin\t"), std::string::npos) << "nothing was stored";

    const host::test::TCommandRun repaired = Run({"retrieve"});
    ASSERT_EQ(repaired.ExitCode, 0) << repaired.Err;
    for (const json::value& download : Downloads()) {
        EXPECT_TRUE(download.at("confirmed").as_bool()) << download;
    }
    EXPECT_THAT(Run({"items", "show", "3", "--body"}).Out, testing::StartsWith("<html"));
}

} // namespace
