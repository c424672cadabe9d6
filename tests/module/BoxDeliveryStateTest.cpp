/*
 * Checks how RetreiveDeliveryState turns the Box's per-upload status answers into attachment and
 * item delivery states, against a scripted TLS server. Each script starts with one
 * participant-directory page. It then serves one status answer per attachment that has a
 * reference, in attachment order. The tests check the connection count, the request lines, the
 * resulting states and DeliveryStateTime, and what is thrown or logged when a query fails.
 */
#include "BoxProviderSupport.hpp"
#include "host/core/StringData.hpp"
#include "host/log/DatabaseEventLogger.hpp"

#include <gmock/gmock.h>

namespace medidata::test {
namespace {

using host::TCommItemData;
using host::test::ReadHead;
using host::test::Send;
using host::test::TScriptedTlsServer;
using testing::HasSubstr;

// The status answer of one upload.
host::test::TScript Status(const std::string& body, const std::string& status = "200 OK") {
    // One connection of a GET status query: the request head is read, then a JSON answer with the
    // given body and status line is sent.
    return {ReadHead(), Send(JsonAnswer(body, {}, status))};
}

std::shared_ptr<TCommItemData> ItemWith(const std::vector<std::pair<std::string, int>>& attachments,
                                        int deliveryState) {
    // Every attachment counts as sent and carries its reference as ExternalIdentifier; the
    // connection counts show that the provider does not query an empty reference.
    auto item = std::make_shared<TCommItemData>();
    for (const auto& [reference, state] : attachments) {
        host::TAttachement& attachment = item->Attachements.Add();
        attachment.ExternalIdentifier = reference;
        attachment.SendState = host::cisDone;
        attachment.DeliveryState = state;
    }
    item->DeliveryState = deliveryState;
    return item;
}

class BoxDeliveryState : public TBoxProviderFixture {
protected:
    // A Box whose directory is the first connection, followed by one connection per status request.
    std::unique_ptr<TScriptedTlsServer> Box(std::vector<host::test::TScript> statusAnswers) {
        // The provider's first connection reads the participant directory, so an empty directory
        // page goes in front of the status answers.
        statusAnswers.insert(statusAnswers.begin(), ParticipantPage("[]"));
        auto server = std::make_unique<TScriptedTlsServer>(std::move(statusAnswers));
        // The base URL ends in /md/, so status queries go to /md/ela/uploads/<reference>/status on
        // this server.
        FModule->SetMediDataBaseURL(server->Url("/md/"));
        return server;
    }
};

// Attachments with their earlier states, the Box's answers, and what must follow.
struct TCombinationCase {
    const char* Name;
    std::vector<std::pair<std::string, int>> Attachments; // reference, earlier delivery state
    std::vector<std::string> Answers;                     // one status answer per attachment with a reference
    // Expected delivery state of each attachment afterwards, in attachment order.
    std::vector<int> AttachmentStates;
    int ItemStateBefore;
    int ItemState;
};

TEST_P(BoxDeliveryState, TheItemTakesTheFirstAttachmentStateThatIsNotDone) {
    // Per the cases, DONE gives 2, PROCESSING 1 and ERROR 3, while other texts, a missing status
    // member or a non-object keep the earlier state, and a missing reference gives 5. The item
    // takes the first state that is neither 2 nor 5; failing that, 5 if present, else 2, as with
    // no attachments.
    const std::vector<TCombinationCase> cases{
        {"done and processing",
         {{"T-1", 0}, {"T-2", 0}},
         {R"({"status":"DONE"})", R"({"status":"PROCESSING"})"},
         {2, 1},
         0,
         1},
        {"error and done",
         {{"T-1", 0}, {"T-2", 0}},
         {R"({"status":"ERROR"})", R"({"status":"DONE"})"},
         {3, 2},
         1,
         3},
        {"unknown texts keep the earlier states",
         {{"T-1", 1}, {"T-2", 2}},
         {R"({"status":"done"})", R"({"status":"FINISHED"})"},
         {1, 2},
         2,
         1},
        {"no status member, not an object",
         {{"T-1", 3}, {"T-2", 2}},
         {R"({"state":"DONE"})", R"(["DONE"])"},
         {3, 2},
         0,
         3},
        // Taken without a reference: nobody can ask, which is no failure, and it holds back neither the
        // progress nor the failure of the others.
        {"sent without a reference", {{"", 2}, {"T-2", 0}}, {R"({"status":"DONE"})"}, {5, 2}, 2, 5},
        {"unknown before one in progress",
         {{"", 5}, {"T-2", 0}},
         {R"({"status":"PROCESSING"})"},
         {5, 1},
         5,
         1},
        {"unknown before a failure", {{"", 0}, {"T-2", 1}}, {R"({"status":"ERROR"})"}, {5, 3}, 1, 3},
        {"no attachments", {}, {}, {}, 1, 2},
    };
    for (const TCombinationCase& combination : cases) {
        std::vector<host::test::TScript> answers;
        for (const std::string& answer : combination.Answers) {
            answers.push_back(Status(answer));
        }
        // Dropping the instance makes Instance() build a new provider, which starts by reading the
        // new server's directory as the connection count assumes.
        FInstance.reset();
        const auto server = Box(answers);
        const auto item = ItemWith(combination.Attachments, combination.ItemStateBefore);
        Instance().RetreiveDeliveryState(item);

        // One directory connection plus one per status answer; attachments without reference add
        // none.
        EXPECT_EQ(server->AcceptedConnections(), 1 + combination.Answers.size()) << combination.Name;
        for (std::size_t i = 0; i < combination.AttachmentStates.size(); ++i) {
            EXPECT_EQ(item->Attachements.Item(static_cast<int>(i)).DeliveryState,
                      combination.AttachmentStates[i])
                << combination.Name << ", attachment " << i;
        }
        EXPECT_EQ(item->DeliveryState, combination.ItemState) << combination.Name;
        // Each case changes the item state, so each expects the state time to be set.
        EXPECT_TRUE(item->DeliveryStateTime.has_value()) << combination.Name;
    }
}

TEST_P(BoxDeliveryState, AnUnchangedItemStateKeepsItsTime) {
    const auto server = Box({Status(R"({"status":"PROCESSING"})")});
    const auto item = ItemWith({{"T-1", 1}}, 1);
    Instance().RetreiveDeliveryState(item);
    EXPECT_EQ(item->DeliveryState, 1);
    // The state stays 1, so no state time is set: the time is only expected when the item state
    // changes.
    EXPECT_FALSE(item->DeliveryStateTime.has_value());
}

TEST_P(BoxDeliveryState, TheReferenceIsOnePathSegmentOfTheStatusRequest) {
    const auto server = Box({Status(R"({"status":"DONE"})"), Status(R"({"status":"DONE"})")});
    // The second reference holds slashes and a question mark, which must arrive percent-encoded as
    // one path segment instead of leaving the uploads path or starting a query.
    const auto item = ItemWith({{"T-1", 0}, {"../../system/x?y", 0}}, 0);
    Instance().RetreiveDeliveryState(item);
    // Waits for the directory and both status connections before their heads are read.
    ASSERT_TRUE(server->WaitForFinishedConnections(3));
    EXPECT_EQ(RequestLine(server->Head(1)), "GET /md/ela/uploads/T-1/status HTTP/1.1");
    EXPECT_EQ(RequestLine(server->Head(2)), "GET /md/ela/uploads/..%2F..%2Fsystem%2Fx%3Fy/status HTTP/1.1");
}

TEST_P(BoxDeliveryState, AFailedQueryStopsWithTheUrlAndLeavesTheItemStateAlone) {
    const std::string unknown = R"({"errors":[{"internalMessage":"unknown upload T-2","userMessage":"?"}]})";
    const auto server = Box({Status(R"({"status":"DONE"})"), Status(unknown, "404 Not Found")});
    // T-2 is refused with 404 after T-1 was updated to 2; the exception carries the Box's
    // internalMessage and the URL, T-2 and T-3 keep 1, and the item state is not recomputed.
    const auto item = ItemWith({{"T-1", 1}, {"T-2", 1}, {"T-3", 1}}, 1);
    try {
        Instance().RetreiveDeliveryState(item);
        FAIL() << "a refused status query passed";
    } catch (const EMediPortException& error) {
        EXPECT_THAT(error.Message(), HasSubstr("unknown upload T-2"));
        EXPECT_THAT(error.Message(), HasSubstr("\r\nURL: " + server->Url("/md/ela/uploads/T-2/status")));
    }
    EXPECT_EQ(item->Attachements.Item(0).DeliveryState, 2);
    EXPECT_EQ(item->Attachements.Item(1).DeliveryState, 1);
    EXPECT_EQ(item->Attachements.Item(2).DeliveryState, 1);
    EXPECT_EQ(item->DeliveryState, 1);
    // Directory, T-1 and T-2: T-3 is never asked.
    EXPECT_EQ(server->AcceptedConnections(), 3u);
}

TEST_P(BoxDeliveryState, AnAnswerThatIsNoJsonIsLoggedWithItsUrlAndTheNextAttachmentIsAsked) {
    // An empty body and an HTML page are not JSON; each goes to the database event log as an error
    // with its URL, its attachment keeps 1, and T-3 is still asked.
    const auto server = Box({Status(""), Status("<html>maintenance</html>"), Status(R"({"status":"DONE"})")});
    const auto item = ItemWith({{"T-1", 1}, {"T-2", 1}, {"T-3", 1}}, 1);
    Instance().RetreiveDeliveryState(item);
    EXPECT_EQ(item->Attachements.Item(0).DeliveryState, 1);
    EXPECT_EQ(item->Attachements.Item(1).DeliveryState, 1);
    EXPECT_EQ(item->Attachements.Item(2).DeliveryState, 2);
    EXPECT_EQ(item->DeliveryState, 1);
    std::vector<std::string> errors;
    for (const host::TEventLogLine& line : host::ReadEventLog(*FDatabase)) {
        if (line.Kind == host::elkError) {
            errors.push_back(line.Text);
        }
    }
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], HasSubstr("URL: " + server->Url("/md/ela/uploads/T-1/status")));
    EXPECT_THAT(errors[1], HasSubstr("URL: " + server->Url("/md/ela/uploads/T-2/status")));
}

TEST_P(BoxDeliveryState, WithoutABaseUrlTheItemIsLeftAsItWas) {
    // Without a base URL nothing is asked and neither states nor state time change.
    FModule->SetMediDataBaseURL("");
    const auto item = ItemWith({{"", 1}}, 1);
    Instance().RetreiveDeliveryState(item);
    EXPECT_EQ(item->Attachements.Item(0).DeliveryState, 1);
    EXPECT_EQ(item->DeliveryState, 1);
    EXPECT_FALSE(item->DeliveryStateTime.has_value());
}

INSTANTIATE_TEST_SUITE_P(Backends, BoxDeliveryState, testing::Values(host::db::TDbBackend::SQLite),
                         host::test::BackendName);

} // namespace
} // namespace medidata::test
