// What the practice is told about an invoice whose arrival no answer decided, and how a person's look in the
// Box settles it: by the host program's commands against the simulator, on both back ends.
#include "BoxAccountSetup.hpp"
#include "HostProgramFixture.hpp"
#include "boxsim/BoxsimProcess.hpp"

#include <boost/json.hpp>
#include <gmock/gmock.h>

namespace {

namespace json = boost::json;
using host::db::TDbBackend;
using hostapp::test::AcceptingInsurer;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

class SettleRoad : public hostapp::test::THostProgramTest, public testing::WithParamInterface<TDbBackend> {
protected:
    void SetUp() override {
        THostProgramTest::SetUp();
        SKIP_UNLESS_AVAILABLE(GetParam());
        FDatabase = std::make_unique<host::test::TTestHostDatabase>(GetParam());
        FDatabasePath = FDatabase->Location();
        FPki = std::make_unique<boxsim::test::TPki>(FScratch);
        ASSERT_EQ(Run({"init"}).ExitCode, 0);
        for (const auto& command : hostapp::test::BoxAccountCommands(*FPki)) {
            const host::test::TCommandRun run = Run(command);
            ASSERT_EQ(run.ExitCode, 0) << command[2] << ": " << run.Err;
        }
    }

    // A simulator on the uploads the one before it took, misbehaving as `faults` say.
    void StartBox(const std::vector<std::string>& faults) {
        FBox.reset();
        std::vector<std::string> arguments{"--participants", "8", "--state", FScratch.File("box.state")};
        arguments.insert(arguments.end(), faults.begin(), faults.end());
        FBox = std::make_unique<boxsim::test::TBoxsim>(*FPki, arguments);
        ASSERT_EQ(Run({"settings", "set", "BaseURL", FBox->BaseUrl()}).ExitCode, 0);
    }

    std::string Invoice(const std::string& name) {
        const std::string path = FScratch.File(name);
        boxsim::test::WriteFile(path, boxsim::test::InvoiceFixture(AcceptingInsurer));
        return path;
    }

    json::value Control(const std::string& path) const {
        const host::test::TCommandRun run = host::test::RunCommand(
            "curl --silent --fail " + host::test::ShellQuote(FBox->ControlUrl() + path));
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return json::parse(run.Out);
    }

    // The Box's reference of the upload made from the invoice file with that stem.
    std::string ReferenceOf(const std::string& stem) const {
        const json::value uploads = Control("uploads/by-document");
        return std::string(uploads.at(stem).at("transmissionReferences").at(0).as_string());
    }

    int UploadsOf(const std::string& stem) const {
        const json::object uploads = Control("uploads/by-document").as_object();
        return uploads.contains(stem) ? static_cast<int>(uploads.at(stem).at("count").as_int64()) : 0;
    }

    json::value Shown(const std::string& id) { return json::parse(Run({"items", "show", id}).Out); }

    std::unique_ptr<host::test::TTestHostDatabase> FDatabase;
    host::test::TTempDir FScratch;
    std::unique_ptr<boxsim::test::TPki> FPki;
    std::unique_ptr<boxsim::test::TBoxsim> FBox;
};

// The Box took the invoice and answered 201 without a reference: sent, its delivery unknown, never asked for,
// never called failed, and no advice to send it again; once the person has read its reference in the Box,
// `poll` follows it.
TEST_P(SettleRoad, AnUploadTakenWithoutAReferenceIsUnknownUntilItsReferenceIsRecorded) {
    StartBox({"--empty-success-share", "1"});
    const host::test::TCommandRun sent = Run({"send", Invoice("a.xml"), "--to", AcceptingInsurer});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    EXPECT_EQ(sent.Out, "item 1 sent: no reference (delivery unknown)\n");
    EXPECT_EQ(Run({"poll"}).Out, "item 1: unknown\n");
    EXPECT_EQ(Run({"poll"}).Out, "") << "there is nothing to ask";
    EXPECT_FALSE(Control("requests").as_object().contains("upload status"));

    const json::value shown = Shown("1");
    EXPECT_EQ(shown.at("sendState"), "done");
    EXPECT_EQ(shown.at("deliveryState"), "unknown");
    EXPECT_EQ(shown.at("attachments").at(0).at("deliveryState"), "unknown");
    const std::string status = Run({"status"}).Out;
    EXPECT_THAT(status, HasSubstr("item 1: delivery unknown: the MediData Box took attachment 1 (a.xml) "
                                  "without a reference to ask about it by; do not send it again."));
    EXPECT_THAT(status, AllOf(Not(HasSubstr("failed")), Not(HasSubstr("anew")), Not(HasSubstr("--force"))));

    // An earlier version marked such an attachment failed without asking: it is one of unknown delivery too.
    FDatabase->Open()->Execute("UPDATE host_item_attachments SET delivery_state = 3");
    FDatabase->Open()->Execute("UPDATE host_items SET delivery_state = 3");
    EXPECT_THAT(Run({"status"}).Out,
                HasSubstr("item 1: delivery unknown: the MediData Box took attachment 1 (a.xml)"));

    const std::string reference = ReferenceOf("a");
    const host::test::TCommandRun settled =
        Run({"items", "settle", "1", "--arrived", "--reference", reference});
    ASSERT_EQ(settled.ExitCode, 0) << settled.Err;
    EXPECT_EQ(settled.Out, "item 1: attachment 1 (a.xml) arrived as " + reference +
                               ": it counts as sent, and 'poll' follows its delivery\n");
    EXPECT_EQ(Run({"poll"}).Out, "item 1: in progress\n");
    EXPECT_EQ(Run({"poll"}).Out, "item 1: done\n");
    EXPECT_THAT(Run({"status"}).Out, HasSubstr("needs action: nothing\n"));
    EXPECT_EQ(UploadsOf("a"), 1);
}

// The Box failed the second upload with a 500 after its body went out and did not keep it: the person finds
// it missing, and the next send uploads it alone. Then an upload whose answer was lost although the Box kept
// it: the person finds it there, and nothing uploads it again.
TEST_P(SettleRoad, APersonsLookInTheBoxSettlesAnAttachmentInDoubtEitherWay) {
    StartBox({"--fail-upload", "2"});
    const host::test::TCommandRun sent =
        Run({"send", Invoice("a.xml"), Invoice("b.xml"), "--to", AcceptingInsurer});
    ASSERT_NE(sent.ExitCode, 0);
    EXPECT_THAT(sent.Err, HasSubstr("the MediData Box answered 500"));
    EXPECT_THAT(Run({"status"}).Out,
                HasSubstr("item 1: in doubt: look in the MediData Box whether attachment 2 (b.xml) arrived"));

    const host::test::TCommandRun missing = Run({"items", "settle", "1", "--not-arrived"});
    ASSERT_EQ(missing.ExitCode, 0) << missing.Err;
    EXPECT_EQ(missing.Out, "item 1: attachment 2 (b.xml) did not arrive: it is sent again by the next send\n"
                           "item 1 queued for the service; 'medidata-host send --item 1' sends it now if no "
                           "service runs\n");
    EXPECT_EQ(Shown("1").at("attachments").at(1).at("sendState"), "none");
    EXPECT_THAT(Run({"status"}).Out,
                AllOf(HasSubstr("queue: 1 item\n"), HasSubstr("needs action: nothing\n")));
    const host::test::TCommandRun sentOn = Run({"send", "--item", "1"});
    ASSERT_EQ(sentOn.ExitCode, 0) << sentOn.Err;
    EXPECT_EQ(UploadsOf("a"), 1);
    EXPECT_EQ(UploadsOf("b"), 1);

    StartBox({"--drop-after-body-share", "1"});
    EXPECT_NE(Run({"send", Invoice("c.xml"), "--to", AcceptingInsurer}).ExitCode, 0);
    ASSERT_EQ(Shown("2").at("attachments").at(0).at("sendState"), "in doubt");
    StartBox({});
    // Counted from 1: 0 and one past the last are refused with the rule, the item unchanged.
    for (const char* number : {"0", "2"}) {
        const host::test::TCommandRun outside =
            Run({"items", "settle", "2", "--arrived", "--attachment", number});
        EXPECT_EQ(outside.ExitCode, 1) << number;
        EXPECT_THAT(outside.Err,
                    HasSubstr("The item has 1 attachments, counted from 1; there is no attachment " +
                              std::string(number)));
        EXPECT_EQ(Shown("2").at("attachments").at(0).at("sendState"), "in doubt");
    }
    const std::string reference = ReferenceOf("c");
    const host::test::TCommandRun found =
        Run({"items", "settle", "2", "--arrived", "--reference", reference});
    ASSERT_EQ(found.ExitCode, 0) << found.Err;
    EXPECT_EQ(found.Out, "item 2: attachment 1 (c.xml) arrived as " + reference +
                             ": it counts as sent, and 'poll' follows its delivery\n");
    EXPECT_EQ(Shown("2").at("sendState"), "done");
    EXPECT_EQ(Run({"poll", "2"}).Out, "item 2: in progress\n");
    EXPECT_EQ(Run({"send", "--item", "2"}).ExitCode, 0);
    EXPECT_EQ(UploadsOf("c"), 1) << "what arrived is not uploaded again";
    EXPECT_NE(Run({"items", "settle", "2", "--not-arrived"}).ExitCode, 0)
        << "nothing is in question any more";
}

INSTANTIATE_TEST_SUITE_P(Backends, SettleRoad, testing::Values(TDbBackend::SQLite, TDbBackend::PostgreSQL),
                         host::test::BackendName);

} // namespace
