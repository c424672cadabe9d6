// The participant directory is the largest thing the Box serves: each command is a process of its own, and
// they share the directory the first one of the day loaded; a directory out of reach stops none of them.
#include "InvoiceRoadFixture.hpp"

#include <boost/json.hpp>
#include <gmock/gmock.h>

namespace {

namespace json = boost::json;
using hostapp::test::AcceptingInsurer;
using testing::HasSubstr;

using DirectoryOutage = hostapp::test::TInvoiceRoad;

json::object RequestCounts(const boxsim::test::TBoxsim& box) {
    const host::test::TCommandRun run = host::test::RunCommand(
        "curl --silent --fail " + host::test::ShellQuote(box.ControlUrl() + "requests"));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return json::parse(run.Out).as_object();
}

TEST_F(DirectoryOutage, LaterProcessesOfTheDayTakeTheStoredDirectory) {
    ASSERT_EQ(Run({"send", Invoice("a.xml", AcceptingInsurer), "--to", AcceptingInsurer}).ExitCode, 0);
    ASSERT_EQ(Run({"send", Invoice("b.xml", AcceptingInsurer), "--to", AcceptingInsurer}).ExitCode, 0);
    EXPECT_NE(Run({"send", Invoice("c.xml", "7609999999996"), "--to", "7609999999996"}).ExitCode, 0)
        << "the stored directory still checks the receivers";
    Run({"poll"});
    ASSERT_EQ(Run({"retrieve"}).ExitCode, 0);
    const json::object requests = RequestCounts(*FBox);
    EXPECT_EQ(requests.at("participants").as_int64(), 1);
    EXPECT_EQ(requests.at("upload").as_int64(), 2);
}

// Behind a proxy that answers 404 for the directory alone: a send goes through on the directory stored
// before, the warning says so, and the next process does not ask the Box again at once.
TEST_F(DirectoryOutage, AFailingDirectoryWithAStoredOneStopsNoSend) {
    ASSERT_EQ(Run({"send", Invoice("a.xml", AcceptingInsurer), "--to", AcceptingInsurer}).ExitCode, 0);
    FBox = std::make_unique<boxsim::test::TBoxsim>(
        *FPki, std::vector<std::string>{"--participants", "8", "--fail-participants", "404"});
    ASSERT_EQ(Run({"settings", "set", "BaseURL", FBox->BaseUrl()}).ExitCode, 0);

    const host::test::TCommandRun sent =
        Run({"send", Invoice("b.xml", AcceptingInsurer), "--to", AcceptingInsurer});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    EXPECT_THAT(sent.Out,
                HasSubstr("warning ! The participant directory could not be loaded; the one loaded "));
    EXPECT_THAT(sent.Out, HasSubstr("\nitem 2 sent: ELA-"));
    const host::test::TCommandRun refused =
        Run({"send", Invoice("c.xml", "7609999999996"), "--to", "7609999999996"});
    EXPECT_THAT(refused.Err, HasSubstr("GLN \"7609999999996\" is not in MediData partner list."));
    ASSERT_EQ(Run({"send", Invoice("d.xml", AcceptingInsurer), "--to", AcceptingInsurer}).ExitCode, 0);

    const json::object requests = RequestCounts(*FBox);
    EXPECT_EQ(requests.at("participants").as_int64(), 1) << "tried once, then not before the delay is over";
    EXPECT_EQ(requests.at("upload").as_int64(), 2);
    EXPECT_THAT(Run({"log", "--level", "warning"}).Out,
                HasSubstr("The participant directory could not be loaded; the one loaded "));
}

} // namespace
