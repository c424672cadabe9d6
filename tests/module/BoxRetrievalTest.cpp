/*
 * Checks how the Box provider takes in documents and notifications. RetreiveMessages asks for the
 * participant directory, the download list, each listed document and then the ela and system
 * notification lists, in that order. Documents become items, and notifications are logged and then
 * marked fetched with a PUT to their status path. RetreivedMessagesStored confirms stored items by
 * a PUT per transmission reference. BoxRoundTrip runs against a simulator on both backends, while
 * BoxRetrieval replays scripted answers, one connection per request, for odd and failing cases.
 */
#include "BoxProviderSupport.hpp"
#include "host/core/ExceptionUtils.hpp"
#include "host/core/StringData.hpp"
#include "host/log/DatabaseEventLogger.hpp"

#include <gmock/gmock.h>

namespace medidata::test {
namespace {

namespace json = boost::json;
using host::TCommItemData;
using host::test::ReadBytes;
using host::test::ReadHead;
using host::test::Send;
using host::test::TScriptedTlsServer;
using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

// Retrieved items carry this as their only recipient address.
constexpr const char* SenderEan = "7601000099990";

// A reference dynamic_cast, so a list of another type throws std::bad_cast.
host::TCommItemDataList& ListOf(const std::shared_ptr<host::INxCommItemDataList>& items) {
    return dynamic_cast<host::TCommItemDataList&>(*items);
}

std::vector<std::string> TextsOf(const TRecordingLogger& logger) {
    std::vector<std::string> texts;
    for (const auto& line : logger.Lines) {
        texts.push_back(line.Text);
    }
    return texts;
}

// The whole round trip against the simulator: an invoice goes out, its response comes back as an item, the
// stored item is confirmed, and the Box's notifications are logged and marked.
class BoxRoundTrip : public TBoxsimProviderFixture {
protected:
    void SetUp() override {
        TBoxsimProviderFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        // Without this switch RetreiveMessages asks nothing and hands out no list.
        FModule->SetRetreiveMediPortMessages(true);
        FModule->SetSenderEan(SenderEan);
    }

    // In these tests the result is true when documents were handed over and false otherwise; a
    // list is handed out even when empty.
    std::shared_ptr<host::INxCommItemDataList> Retrieve(bool expected) {
        std::shared_ptr<host::INxCommItemDataList> items;
        EXPECT_EQ(Instance().RetreiveMessages(items, FLogger), expected);
        EXPECT_NE(items, nullptr);
        return items;
    }

    const std::shared_ptr<TRecordingLogger> FLogger = std::make_shared<TRecordingLogger>();
};

TEST_P(BoxRoundTrip, AResponseBecomesAnItemAndIsConfirmedOnceStored) {
    // The generated id of this bill must come back as the response item's billid.
    const std::int64_t bill = host::db::AsInt64(
        FDatabase
            ->Query("INSERT INTO bill_list (billnumber, customeraccountid) VALUES (4711, 77) RETURNING id")
            .at(0)
            .at(0));
    FModule->SetMediPortBillAnswereJournalTaskPresetDBID(12);
    FModule->SetMediPortBillAnswereActionTypeDBID(0);
    host::TNamedVariantList metaValues;
    metaValues.SetValue("BILLNUMBER", "4711");
    const auto sent = Item(FParticipant, {metaValues});
    // Sends an invoice with BILLNUMBER 4711 to the accepting insurer, and its delivery state is
    // queried twice before it must be done.
    Instance().SendSingle(sent, nullptr);
    Instance().RetreiveDeliveryState(sent);
    Instance().RetreiveDeliveryState(sent);
    ASSERT_EQ(sent->DeliveryState, host::cisDone);

    const auto items = Retrieve(true);
    host::TCommItemDataList& list = ListOf(items);
    ASSERT_EQ(list.Count(), 1);
    const host::TCommItemData& item = *list.ItemData(0);
    // The retrieved item has its own ELA- transmission reference, not the one of the sent upload.
    EXPECT_THAT(item.IdentifierText, StartsWith("ELA-"));
    EXPECT_NE(item.IdentifierText, sent->Attachements.Item(0).ExternalIdentifier);
    ASSERT_TRUE(item.Date.has_value());
    EXPECT_LT(std::chrono::abs(*item.Date - host::Now()), std::chrono::minutes(1));
    ASSERT_EQ(item.Recipients.Count(), 1);
    EXPECT_EQ(item.Recipients.Item(0).Address(), SenderEan);
    // Sender and recipient are the reverse of the sent invoice: the insurer's GLN sends to
    // SenderEan.
    EXPECT_EQ(item.SenderAddress, FParticipant);
    // Subject and file name both take the bill number 4711.
    EXPECT_EQ(item.Subject, "Rechnungsantwort R-Nr. 4711");
    ASSERT_EQ(item.Attachements.Count(), 1);
    EXPECT_EQ(item.Attachements.Item(0).FileName(), "4711.xml");
    const std::string document = host::StringOf(item.Attachements.Item(0).GetData().Bytes());
    EXPECT_THAT(document, AllOf(StartsWith("<?xml"), HasSubstr("invoice:response"), HasSubstr("accepted")));
    EXPECT_EQ(item.BodyFormat, host::cbfHTML);
    EXPECT_THAT(item.Body, AllOf(HasSubstr("<html"), HasSubstr("Angenommen")));
    EXPECT_EQ(host::TNamedVariantList::FromBytes(item.MetaData).ValueOf("BILLNUMBER").AsString(), "4711");
    const host::TNamedVariantList& processing = item.GetMetaProcessingValues();
    // billid then taskpresetid: the inserted row's id and the preset set on the module.
    ASSERT_EQ(processing.Count(), 2);
    EXPECT_EQ(processing.Name(0), "billid");
    EXPECT_EQ(processing.Value(0).AsInt64(), bill);
    EXPECT_EQ(processing.Name(1), "taskpresetid");
    EXPECT_EQ(processing.Value(1).AsInt64(), 12);
    EXPECT_THAT(TextsOf(*FLogger), testing::Contains("Downloading 1 documents from MediDataBox"));

    // Not stored yet: the document is offered again.
    EXPECT_EQ(ListOf(Retrieve(true)).Count(), 1);
    // Only the confirmation after storing stops the document from being offered; afterwards
    // nothing is handed out and the result is false.
    Instance().RetreivedMessagesStored(items, FLogger);
    EXPECT_EQ(ListOf(Retrieve(false)).Count(), 0);
}

TEST_P(BoxRoundTrip, NotificationsAreLoggedInGermanWithTheirSeverityAndMarkedFetched) {
    // A system WARNING in two languages and an ela ERROR with a document reference, a reason and
    // an empty solution, posted to the simulator's control port.
    ControlPost("POST", "notifications",
                R"({"list":"system","severity":"WARNING","subject":{"de":"Wartung","fr":"Maintenance"},)"
                R"("message":{"de":"Die Box wird heute Nacht gewartet."}})");
    ControlPost("POST", "notifications",
                R"({"severity":"ERROR","subject":{"de":"Rechnung abgelehnt"},"message":{"de":"Formfehler"},)"
                R"("documentReference":"4711","potentialReasons":{"de":"GLN falsch"},)"
                R"("possibleSolutions":{"de":""}})");
    // Notifications alone hand out no document, so the result is false.
    Retrieve(false);

    const auto& lines = FLogger->Lines;
    // Finds the first line starting with the text (rfind at position 0); a missing one fails and
    // yields an empty line, so later checks fail instead of reading past the end.
    const auto line = [&](const std::string& start) {
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const auto& logged) { return logged.Text.rfind(start, 0) == 0; });
        EXPECT_NE(found, lines.end()) << start;
        return found == lines.end() ? TRecordingLogger::TLine{} : *found;
    };
    const auto elaLine = line("Rechnung abgelehnt");
    // Only the German texts appear, joined by CRLF with the Rechnungs-Nr and Vermutliche Ursache
    // labels; the empty solution adds no line.
    EXPECT_EQ(elaLine.Text,
              "Rechnung abgelehnt\r\nFormfehler\r\nRechnungs-Nr: 4711\r\nVermutliche Ursache: GLN falsch");
    // ERROR logs as kind 1 with the flag set, WARNING as kind 2, count lines as kind 0.
    EXPECT_EQ(elaLine.Kind, 1);
    EXPECT_TRUE(elaLine.Flag);
    const auto systemLine = line("Wartung");
    EXPECT_EQ(systemLine.Text, "Wartung\r\nDie Box wird heute Nacht gewartet.");
    EXPECT_EQ(systemLine.Kind, 2);
    EXPECT_EQ(line("Downloading ela/notifications count 1").Kind, 0);
    EXPECT_EQ(line("Downloading system/notifications count 1").Kind, 0);

    FLogger->Lines.clear();
    // Both notifications were marked, so a second retrieval logs nothing, not even count lines.
    Retrieve(false);
    EXPECT_TRUE(FLogger->Lines.empty()) << "marked notifications are not listed again";
}

INSTANTIATE_TEST_SUITE_P(Backends, BoxRoundTrip,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

// Answers the simulator does not give, from a scripted Box: one connection per request, in the order the
// provider makes them.
class BoxRetrieval : public TBoxProviderFixture {
protected:
    void SetUp() override {
        TBoxProviderFixture::SetUp();
        FModule->SetRetreiveMediPortMessages(true);
        FModule->SetSenderEan(SenderEan);
    }

    // The directory, the download list and the documents, then two empty notification lists.
    std::unique_ptr<TScriptedTlsServer> Box(std::vector<host::test::TScript> downloads,
                                            std::vector<host::test::TScript> notifications = {}) {
        // Without notification scripts, two empty lists answer the ela and system notification
        // queries after the downloads.
        std::vector<host::test::TScript> scripts{ParticipantPage("[]")};
        scripts.insert(scripts.end(), downloads.begin(), downloads.end());
        if (notifications.empty()) {
            notifications = {Answer("[]"), Answer("[]")};
        }
        scripts.insert(scripts.end(), notifications.begin(), notifications.end());
        auto server = std::make_unique<TScriptedTlsServer>(std::move(scripts));
        FModule->SetMediDataBaseURL(server->Url("/md/"));
        return server;
    }

    static host::test::TScript Answer(const std::string& body, const std::string& status = "200 OK",
                                      const std::string& headers = {}) {
        return {ReadHead(), Send(JsonAnswer(body, headers, status))};
    }

    // A document comes as raw octet-stream bytes with an exact Content-Length, not as JSON.
    static host::test::TScript Document(const std::string& xml) {
        return {ReadHead(),
                Send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                     std::to_string(xml.size()) + "\r\n\r\n" + xml)};
    }

    // A confirmation or fetched mark: the head, the body of `bodySize` bytes, then the answer.
    static host::test::TScript Mark(std::size_t bodySize, const std::string& status = "200 OK") {
        // ReadBytes takes exactly bodySize bytes of the PUT body before answering, so bodySize
        // must equal the length of the JSON the provider sends.
        return {ReadHead(), ReadBytes(bodySize), Send(JsonAnswer("{}", {}, status))};
    }

    std::shared_ptr<host::INxCommItemDataList> Retrieve(const std::shared_ptr<TRecordingLogger>& logger,
                                                        bool expected) {
        std::shared_ptr<host::INxCommItemDataList> items;
        EXPECT_EQ(Instance().RetreiveMessages(items, logger), expected);
        return items;
    }

    // A rejected invoice response, which renders to a body containing Abgelehnt.
    const std::string FResponse = "<?xml version='1.0'?><response "
                                  "xmlns='http://www.forum-datenaustausch.ch/invoice'><payload><invoice "
                                  "request_id='R-1'/><body><rejected/></body></payload></response>";
};

TEST_P(BoxRetrieval, WithoutRetrievalSwitchedOnNothingIsAskedAndNoListHandedOut) {
    // Switched off: false as result, no list and no connection.
    FModule->SetRetreiveMediPortMessages(false);
    const auto server = Box({});
    std::shared_ptr<host::INxCommItemDataList> items;
    EXPECT_FALSE(Instance().RetreiveMessages(items, nullptr));
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(server->AcceptedConnections(), 0u);
}

TEST_P(BoxRetrieval, OddListEntriesAreSkippedAndAFailingDocumentIsDroppedWithItsContentLogged) {
    // Five entries: a number and a string are skipped without a line, null is logged as a Box bug,
    // T-1 is downloaded and T-2 is answered with 404.
    const auto server = Box(
        {Answer(R"([1, "text", null, {"transmissionReference":"T-1","created":"2026-12-12T10:00:00+01:00",)"
                R"("senderGln":"","documentReference":""},)"
                R"({"transmissionReference":"T-2","documentReference":"55"}])"),
         Document(FResponse),
         Answer(R"({"errors":[{"internalMessage":"gone","userMessage":"?"}]})", "404 Gone")});
    const auto logger = std::make_shared<TRecordingLogger>();
    const auto items = Retrieve(logger, true);

    host::TCommItemDataList& list = ListOf(items);
    ASSERT_EQ(list.Count(), 1);
    const host::TCommItemData& item = *list.ItemData(0);
    // The created time with +01:00 is kept as 09:00 UTC; the empty documentReference leaves the
    // subject ending in a blank and the file name as .xml.
    EXPECT_EQ(item.IdentifierText, "T-1");
    EXPECT_EQ(item.Date, host::ISO8601ToDate("2026-12-12T09:00:00Z"));
    EXPECT_EQ(item.Subject, "Rechnungsantwort R-Nr. ");
    EXPECT_EQ(item.Attachements.Item(0).FileName(), ".xml");
    EXPECT_THAT(item.Body, HasSubstr("Abgelehnt"));
    const host::TNamedVariantList& processing = item.GetMetaProcessingValues();
    ASSERT_EQ(processing.Count(), 2);
    // With no bill number to match, billid is -1 and ownerid 0.
    EXPECT_EQ(processing.ValueOf("billid").AsInt64(), -1);
    EXPECT_EQ(processing.ValueOf("ownerid").AsInt64(), 0);

    // Directory, list, T-1 and T-2; the notification lists follow but are not waited for.
    ASSERT_TRUE(server->WaitForFinishedConnections(4));
    EXPECT_EQ(RequestLine(server->Head(2)), "GET /md/ela/downloads/T-1 HTTP/1.1");
    EXPECT_THAT(server->Head(2), HasSubstr("Accept: application/octet-stream\r\n"));
    const std::vector<std::string> texts = TextsOf(*logger);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Downloading 5 documents from MediDataBox");
    EXPECT_EQ(texts[1], "Empty (null) document entry retreived. This is a MediDataBox bug.");
    // The failed download is logged with the Box's message, its URL and the list entry as indented
    // JSON, as kind 1 with the flag set, and T-1 is still handed over.
    EXPECT_THAT(texts[2], AllOf(StartsWith("Processing incomming document error: HTTP-Error 404 gone"),
                                HasSubstr("\r\nURL: " + server->Url("/md/ela/downloads/T-2")),
                                HasSubstr("\r\nContent: {\n  \"transmissionReference\": \"T-2\",\n"
                                          "  \"documentReference\": \"55\"\n}")));
    EXPECT_EQ(logger->Lines[2].Kind, 1);
    EXPECT_TRUE(logger->Lines[2].Flag);
}

// What cannot be shown is still the insurer's answer: it is handed over with its XML and a plain body that
// says why it cannot be shown, and it is confirmed once stored.
TEST_P(BoxRetrieval, ADocumentThatCannotBeRenderedIsHandedOverWithAPlainBodyAndLogged) {
    const auto server = Box(
        {Answer(R"([{"transmissionReference":"T-1","documentReference":"7"}])"), Document("this is no XML")});
    const auto logger = std::make_shared<TRecordingLogger>();
    const auto items = Retrieve(logger, true);
    ASSERT_EQ(ListOf(items).Count(), 1);
    const host::TCommItemData& item = *ListOf(items).ItemData(0);
    // The raw bytes stay as attachment, the plain body names the parser's reason, and the warning
    // starts with the item's subject.
    EXPECT_EQ(item.BodyFormat, host::cbfPlainText);
    EXPECT_THAT(item.Body,
                AllOf(HasSubstr("kann nicht als Seite dargestellt werden"), HasSubstr("not well-formed")));
    EXPECT_EQ(host::StringOf(item.Attachements.Item(0).GetData().Bytes()), "this is no XML");
    ASSERT_EQ(logger->Lines.size(), 2u);
    EXPECT_EQ(logger->Lines[1].Kind, host::elkWarning);
    EXPECT_THAT(logger->Lines[1].Text,
                AllOf(StartsWith("Rechnungsantwort R-Nr. 7: "), HasSubstr("not well-formed")));
}

TEST_P(BoxRetrieval, AFailedListIsLoggedWithItsUrlAndTheNotificationsStillRun) {
    // A download list that is not JSON gives one line with the list URL, an empty list and false.
    const auto server = Box({Answer("not json", "200 OK")});
    const auto logger = std::make_shared<TRecordingLogger>();
    const auto items = Retrieve(logger, false);
    EXPECT_EQ(ListOf(items).Count(), 0);
    ASSERT_EQ(logger->Lines.size(), 1u);
    EXPECT_THAT(logger->Lines[0].Text, HasSubstr("\r\nURL: " + server->Url("/md/ela/downloads")));
    // The ela and system notification lists are still asked after the failed list.
    ASSERT_TRUE(server->WaitForFinishedConnections(4));
    EXPECT_EQ(RequestLine(server->Head(2)), "GET /md/ela/notifications?limit=1000 HTTP/1.1");
    EXPECT_EQ(RequestLine(server->Head(3)), "GET /md/system/notifications?limit=1000 HTTP/1.1");
}

TEST_P(BoxRetrieval, ConfirmationStopsAtTheFirstItemWithoutReference) {
    const std::string confirmation = R"({"status":"CONFIRMED"})";
    // The first four scripts serve the retrieval below; the fifth takes the single confirmation.
    const auto server = Box({Answer("[]")}, {Answer("[]"), Answer("[]"), Mark(confirmation.size())});
    Retrieve(nullptr, false);
    const auto list = std::make_shared<host::TCommItemDataList>();
    list->Add()->IdentifierText = "T/1";
    list->Add();
    list->Add()->IdentifierText = "T-3";
    try {
        // T/1 is confirmed, then the item without identifier throws EAssertionFailed, so T-3 is
        // never confirmed.
        Instance().RetreivedMessagesStored(list, nullptr);
        FAIL() << "an item without reference was confirmed";
    } catch (const host::EAssertionFailed& error) {
        EXPECT_EQ(error.Message(), "TransRefNumber (transmissionReference) missing in document. Can process "
                                   "documents from previous RetreiveMessages call only!");
    }
    ASSERT_TRUE(server->WaitForFinishedConnections(5));
    EXPECT_EQ(server->AcceptedConnections(), 5u);
    // The reference is percent-encoded as one segment and the JSON body is the CONFIRMED status.
    EXPECT_EQ(RequestLine(server->Head(4)), "PUT /md/ela/downloads/T%2F1/status HTTP/1.1");
    EXPECT_THAT(server->Head(4), HasSubstr("Content-Type: application/json\r\n"));
    EXPECT_THAT(server->Received(4), testing::EndsWith(confirmation));
}

// A notification list whose pages keep linking on pages in a circle: after 1,000 pages the retrieval stops
// with a clear error, reads no further page, and logs and marks none of what it read.
TEST_P(BoxRetrieval, AfterAThousandLinkedPagesNoNotificationIsTakenIn) {
    std::vector<host::test::TScript> pages;
    // Each page links to the next with an after cursor, MaxListPages pages in all.
    for (int page = 1; page <= MaxListPages; ++page) {
        const std::string id = "N-" + std::to_string(page);
        pages.push_back(
            Answer(R"([{"id":")" + id + R"(","subject":{"de":"Hinweis )" + id + R"("}}])", "200 OK",
                   "Link: </md/ela/notifications?limit=1000&after=" + id + ">; rel=\"next\"\r\n"));
    }
    const auto server = Box({}, pages);
    // RetrieveNotifications is called alone, so ConnectBox takes the directory page first.
    Instance().ConnectBox();
    const auto logger = std::make_shared<TRecordingLogger>();
    Instance().RetrieveNotifications("ela/notifications", logger);

    ASSERT_TRUE(server->WaitForFinishedConnections(1 + MaxListPages));
    EXPECT_EQ(server->AcceptedConnections(), 1u + MaxListPages) << "the directory and the pages, no mark";
    ASSERT_EQ(logger->Lines.size(), 1u);
    EXPECT_EQ(logger->Lines[0].Kind, host::elkError);
    EXPECT_THAT(logger->Lines[0].Text,
                HasSubstr("The notification list ela/notifications has more than 1000 pages; none of it was "
                          "taken in"));
}

// Every page is read before the first notification is marked: a Box that drops marked entries from an
// offset-paged list would otherwise shift entries past the next page.
TEST_P(BoxRetrieval, NotificationPagesAreReadWholeThenEachIsLoggedAndMarkedUnderItsOwnPath) {
    const std::string fetched = R"({"notificationFetched":true})";
    // Page one holds N-1 and null and links to another host; page two holds N/2 as FATAL with an
    // empty reason, and N-1 again. The N/2 mark fails with 500, then the system list brings S-1.
    const auto server =
        Box({Answer("[]")},
            {Answer(R"([{"id":"N-1","severity":"warning","subject":{"de":"A"},"message":{"de":"a"}}, null])",
                    "200 OK",
                    "Link: <https://box.example/md/ela/notifications?limit=1000&cursor=7>; rel=\"next\"\r\n"),
             Answer(R"([{"id":"N/2","severity":"FATAL","subject":{"de":"B"},"message":{"de":"b"},)"
                    R"("potentialReasons":{"de":""}}, {"id":"N-1"}])"),
             Mark(fetched.size()), Mark(fetched.size(), "500 Broken"),
             Answer(R"([{"id":"S-1","severity":"INFO"}])"), Mark(fetched.size())});
    const auto logger = std::make_shared<TRecordingLogger>();
    Retrieve(logger, false);

    ASSERT_TRUE(server->WaitForFinishedConnections(8));
    EXPECT_EQ(RequestLine(server->Head(2)), "GET /md/ela/notifications?limit=1000 HTTP/1.1");
    // The next link's host is dropped: the request goes to this server with the path and query
    // expected here.
    EXPECT_EQ(RequestLine(server->Head(3)), "GET /md/ela/notifications/?limit=1000&cursor=7 HTTP/1.1");
    // N-1 is marked once although both pages list it, and only after both pages were read.
    EXPECT_EQ(RequestLine(server->Head(4)), "PUT /md/ela/notifications/N-1/status HTTP/1.1");
    EXPECT_THAT(server->Received(4), testing::EndsWith(fetched));
    EXPECT_EQ(RequestLine(server->Head(5)), "PUT /md/ela/notifications/N%2F2/status HTTP/1.1");
    // The failed N/2 mark does not stop the system list or the S-1 mark.
    EXPECT_EQ(RequestLine(server->Head(7)), "PUT /md/system/notifications/S-1/status HTTP/1.1");

    std::vector<std::pair<std::string, int>> logged;
    for (const auto& line : logger->Lines) {
        logged.emplace_back(line.Text, line.Kind);
    }
    // Lowercase warning, FATAL and INFO log as kind 0 and null as kind 1; the empty reason adds no
    // line, S-1 without texts logs a bare CRLF, and the failed mark logs as kind 1 with its URL.
    EXPECT_THAT(
        logged,
        testing::ElementsAre(
            std::pair<std::string, int>{"Downloading ela/notifications count 3 from MediDataBox", 0},
            std::pair<std::string, int>{"A\r\na", 0},
            std::pair<std::string, int>{"Empty (null) message retreived. This is a MediDataBox bug.", 1},
            std::pair<std::string, int>{"B\r\nb", 0}, testing::Pair(HasSubstr("500 Broken"), 1),
            std::pair<std::string, int>{"Downloading system/notifications count 1 from MediDataBox", 0},
            std::pair<std::string, int>{"\r\n", 0}));
    EXPECT_THAT(logged[4].first, HasSubstr("\r\nURL: " + server->Url("/md/ela/notifications/N%2F2/status")));
}

// A notification whose mark failed is offered again by the next retrieval: it is marked then, and its line
// stands once in the host's event log.
TEST_P(BoxRetrieval, ANotificationOfferedAgainAfterAFailedMarkIsLoggedOnce) {
    const std::string fetched = R"({"notificationFetched":true})";
    const std::string notification = R"([{"id":"N-7","severity":"ERROR","subject":{"de":"Abgelehnt"}}])";
    // The first retrieval fails to mark N-7 with 503, the second is offered N-7 again and marks
    // it; the two default empty lists Box appends are never asked.
    const auto server =
        Box({Answer("[]"), Answer(notification), Mark(fetched.size(), "503 Busy"), Answer("[]"), Answer("[]"),
             Answer(notification), Mark(fetched.size()), Answer("[]")});
    const auto logger = FHost->GetEventLogger();
    for (int retrieval = 0; retrieval < 2; ++retrieval) {
        std::shared_ptr<host::INxCommItemDataList> items;
        Instance().RetreiveMessages(items, logger);
    }
    ASSERT_TRUE(server->WaitForFinishedConnections(9));
    EXPECT_EQ(RequestLine(server->Head(7)), "PUT /md/ela/notifications/N-7/status HTTP/1.1");
    int lines = 0;
    // Counts the lines of the database event log that start with the notification's subject.
    for (const host::TEventLogLine& line : host::ReadEventLog(*FDatabase)) {
        lines += line.Text.rfind("Abgelehnt", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(lines, 1);
}

TEST_P(BoxRetrieval, WithoutALoggerAFailedMarkIsShownAndTheRetrievalGoesOn) {
    std::vector<std::string> shown;
    // Without a logger a failed mark goes to the display hook, collected here.
    host::TTesselExceptionUtils::SetDisplay([&](const std::string& message) { shown.push_back(message); });
    const std::string fetched = R"({"notificationFetched":true})";
    const auto server =
        Box({Answer("[]")}, {Answer(R"([{"id":"N-1"},{"id":"N-2"}])"), Mark(fetched.size(), "503 Busy"),
                             Mark(fetched.size()), Answer("[]")});
    Retrieve(nullptr, false);
    // The hook is reset before the checks, since it captures the local vector.
    host::TTesselExceptionUtils::SetDisplay(nullptr);
    ASSERT_TRUE(server->WaitForFinishedConnections(6));
    // N-2 is still marked after the mark of N-1 failed.
    EXPECT_EQ(RequestLine(server->Head(4)), "PUT /md/ela/notifications/N-2/status HTTP/1.1");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], AllOf(HasSubstr("503 Busy"), HasSubstr("/md/ela/notifications/N-1/status")));
}

INSTANTIATE_TEST_SUITE_P(Backends, BoxRetrieval, testing::Values(host::db::TDbBackend::SQLite),
                         host::test::BackendName);

} // namespace
} // namespace medidata::test
