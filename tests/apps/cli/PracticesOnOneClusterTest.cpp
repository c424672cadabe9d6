// Two practices on one server: each its own database on one PostgreSQL cluster, its own Box account and its
// own service, started the way medidata-host@NAME starts it (the database in MEDIDATA_HOST_DB, the practice's
// folder as the working folder). Neither sees the other's settings, items or service lock.
#include "BoxAccountSetup.hpp"
#include "ChildProcess.hpp"
#include "ServiceFixture.hpp"
#include "TestSupport.hpp"
#include "boxsim/BoxsimProcess.hpp"

#include <boost/json.hpp>
#include <filesystem>
#include <gmock/gmock.h>

namespace hostapp::test {
namespace {

namespace json = boost::json;
using host::test::ShellQuote;
using testing::HasSubstr;

// One practice: its database on the shared test cluster, its folder with its outbox, its Box.
class TPractice {
public:
    TPractice(const std::string& name, const std::string& senderEan)
        : FName(name), FDatabase(host::db::TDbBackend::PostgreSQL), FPki(FFolder),
          FBox(FPki, {"--participants", "12"}) {
        std::filesystem::create_directories(Outbox());
        EXPECT_EQ(Host({"init"}).ExitCode, 0);
        for (const auto& command : BoxAccountCommands(FPki)) {
            EXPECT_EQ(Host(command).ExitCode, 0) << command[2];
        }
        EXPECT_EQ(Host({"settings", "set", "BaseURL", FBox.BaseUrl()}).ExitCode, 0);
        EXPECT_EQ(Host({"settings", "set", "SenderEan", senderEan}).ExitCode, 0);
    }

    const std::string& Name() const { return FName; }
    const std::string& Location() const { return FDatabase.Location(); }
    std::filesystem::path Outbox() const { return FFolder.Path() / "outbox"; }
    std::string Journal() const { return host::test::ReadTextFile(FFolder.Path() / "journal"); }

    host::test::TCommandRun Host(const std::vector<std::string>& arguments) const {
        return host::test::RunCommand(HostCommandOn(Location(), arguments));
    }

    json::array Items() const { return json::parse(Host({"items", "list", "--json"}).Out).as_array(); }

    // The service as the template unit starts it; its journal in `journal` of the practice's folder.
    std::unique_ptr<TChild> StartService(const std::string& journal = "journal") const {
        const std::string command = "cd " + ShellQuote(FFolder.Path().string()) +
                                    " && MEDIDATA_HOST_DB=" + ShellQuote(Location()) + " exec " +
                                    ShellQuote(MEDIDATA_HOST_PROGRAM) +
                                    " run --interval-ms 300 --queue-check-ms 100 --outbox " +
                                    ShellQuote(Outbox().string()) + " >/dev/null 2>" + ShellQuote(journal);
        return std::make_unique<TChild>(command, SIGKILL);
    }

    // How often this practice's Box took an upload of each document.
    std::map<std::string, std::int64_t> UploadsByDocument() const {
        const host::test::TCommandRun run = host::test::RunCommand(
            "curl --silent --fail " + ShellQuote(FBox.ControlUrl() + "uploads/by-document"));
        const json::value uploads = json::parse(run.Out);
        std::map<std::string, std::int64_t> counts;
        for (const auto& [document, entry] : uploads.as_object()) {
            counts[std::string(document)] = entry.at("count").as_int64();
        }
        return counts;
    }

    void DropInvoice(const std::string& requestId) const {
        std::string text = boxsim::test::InvoiceFixture(AcceptingInsurer);
        text.replace(text.find("R-2024-0815"), 11, requestId);
        const std::string path = (Outbox() / (requestId + ".xml")).string();
        boxsim::test::WriteFile(path, text);
        const std::time_t old = std::time(nullptr) - 600;
        const utimbuf times{old, old};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }

private:
    std::string FName;
    host::test::TTempDir FFolder;
    host::test::TTestHostDatabase FDatabase;
    boxsim::test::TPki FPki;
    boxsim::test::TBoxsim FBox;
};

void WaitFor(const std::function<bool()>& done, const std::string& what) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "never happened: " << what;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool Answered(const json::array& items) {
    bool delivered = false;
    bool response = false;
    for (const json::value& item : items) {
        delivered = delivered || (item.at("direction") == "out" && item.at("deliveryState") == "done");
        response = response || item.at("direction") == "in";
    }
    return delivered && response;
}

// What a practice's items say of the other's: subjects, references and identifiers, as one text.
std::string ItemsText(const json::array& items) {
    return json::serialize(items);
}

TEST(PracticesOnOneCluster, NeitherSeesTheOthersSettingsItemsOrServiceLock) {
    SKIP_UNLESS_AVAILABLE(host::db::TDbBackend::PostgreSQL);
    const TPractice berg("berg", "7601000099990");
    const TPractice tal("tal", "7601000099983");
    EXPECT_EQ(berg.Host({"settings", "get", "SenderEan"}).Out, "7601000099990\n");
    EXPECT_EQ(tal.Host({"settings", "get", "SenderEan"}).Out, "7601000099983\n");

    // Both services work at once: the lock that lets one service of a database work is the database's own.
    const auto bergService = berg.StartService();
    const auto talService = tal.StartService();
    WaitFor([&] { return berg.Journal().find("service: active") != std::string::npos; }, "berg active");
    WaitFor([&] { return tal.Journal().find("service: active") != std::string::npos; }, "tal active");
    // A second service on one practice's database still finds that practice's service, and only waits.
    {
        const auto bergStandby = berg.StartService("journal-standby");
        WaitFor(
            [&] {
                return host::test::ReadTextFile(berg.Outbox().parent_path() / "journal-standby")
                           .find("waits as a standby") != std::string::npos;
            },
            "a second berg service waiting");
        bergStandby->Signal(SIGTERM);
        EXPECT_EQ(bergStandby->Wait(), 0);
    }

    berg.DropInvoice("R-BERG-1");
    tal.DropInvoice("R-TAL-1");
    WaitFor([&] { return Answered(berg.Items()) && Answered(tal.Items()); },
            "both invoices sent and answered");

    EXPECT_EQ(berg.UploadsByDocument(), (std::map<std::string, std::int64_t>{{"R-BERG-1", 1}}));
    EXPECT_EQ(tal.UploadsByDocument(), (std::map<std::string, std::int64_t>{{"R-TAL-1", 1}}));
    const json::array bergItems = berg.Items();
    const json::array talItems = tal.Items();
    EXPECT_EQ(bergItems.size(), 2U) << ItemsText(bergItems);
    EXPECT_EQ(talItems.size(), 2U) << ItemsText(talItems);
    EXPECT_THAT(ItemsText(bergItems), testing::Not(HasSubstr("R-TAL-1")));
    EXPECT_THAT(ItemsText(talItems), testing::Not(HasSubstr("R-BERG-1")));
    EXPECT_TRUE(std::filesystem::exists(berg.Outbox() / "sent" / "R-BERG-1.xml"));
    EXPECT_TRUE(std::filesystem::exists(tal.Outbox() / "sent" / "R-TAL-1.xml"));

    // Both in one table, each running with nothing to do.
    const host::test::TTempDir configs;
    for (const TPractice* practice : {&berg, &tal}) {
        host::test::WriteTextFile(configs.Path() / (practice->Name() + ".conf"),
                                  "MEDIDATA_HOST_DB='" + practice->Location() + "'\n");
    }
    const host::test::TCommandRun list =
        host::test::RunCommand(ShellQuote(MEDIDATA_HOST_PROGRAM) + " practices list --config-dir " +
                               ShellQuote(configs.Path().string()));
    EXPECT_EQ(list.ExitCode, 0) << list.Out;
    EXPECT_THAT(list.Out, testing::StartsWith("OK: 2 practices: 2 OK\n"));

    bergService->Signal(SIGTERM);
    talService->Signal(SIGTERM);
    EXPECT_EQ(bergService->Wait(), 0);
    EXPECT_EQ(talService->Wait(), 0);
}

} // namespace
} // namespace hostapp::test
