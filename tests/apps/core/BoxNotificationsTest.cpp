// The Box's notifications as the module logs them: only a warning or an error about an invoice asks the
// practice for something, and it stays until a person acknowledges it; what comes after stays too.
#include "BoxNotifications.hpp"

#include "TestSupport.hpp"
#include "host/log/DatabaseEventLogger.hpp"
#include "host/log/EventLogger.hpp"
#include "host/service/ServiceState.hpp"

#include <gtest/gtest.h>

namespace hostapp::test {
namespace {

std::vector<std::string> Bills(const std::vector<TBoxNotification>& notifications) {
    std::vector<std::string> bills;
    for (const TBoxNotification& notification : notifications) {
        bills.push_back(notification.BillNumber);
    }
    return bills;
}

TEST(BoxNotifications, AWarningOrErrorAboutAnInvoiceAsksForSomethingUntilAcknowledged) {
    host::test::TTestHostDatabase database;
    const auto db = database.Open();
    host::TDatabaseEventLogger logger(db);
    const struct {
        const char* Text;
        int Kind;
        bool Flag;
    } lines[] = {
        {"Rechnung angehalten\r\nDie Verordnung fehlt.\r\nRechnungs-Nr: R-1\r\nVermutliche Ursache: keine",
         host::elkWarning, true},
        {"Rechnung weitergeleitet\r\nAn den Versicherer.\r\nRechnungs-Nr: R-2", host::elkInformation, true},
        {"Wartung am Sonntag\r\nDie Box ist nicht erreichbar.", host::elkWarning, true},
        {"send: a line of the host naming Rechnungs-Nr: R-3", host::elkWarning, false},
        {"Rechnung abgewiesen\r\nFalsche Versichertennummer.\r\nRechnungs-Nr: R-4", host::elkError, true},
    };
    for (const auto& line : lines) {
        logger.Log(line.Text, line.Kind, line.Flag, false);
    }
    const auto open = [&] { return OpenBoxNotifications(*db, host::TServiceState(db).All()); };
    const std::vector<TBoxNotification> first = open();
    EXPECT_EQ(Bills(first), (std::vector<std::string>{"R-1", "R-4"}));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].Subject, "Rechnung angehalten");
    EXPECT_EQ(first[0].Kind, host::elkWarning);

    AcknowledgeBoxNotifications(db, first[0].LogId);
    EXPECT_EQ(Bills(open()), std::vector<std::string>{"R-4"});
    logger.Log("Rechnung angehalten\r\nDas Röntgenbild fehlt.\r\nRechnungs-Nr: R-5", host::elkWarning, true,
               false);
    AcknowledgeBoxNotifications(db, first[0].LogId);
    EXPECT_EQ(Bills(open()), (std::vector<std::string>{"R-4", "R-5"}))
        << "an older acknowledgement changes nothing";
    AcknowledgeBoxNotifications(db, open().back().LogId);
    EXPECT_TRUE(open().empty());
}

} // namespace
} // namespace hostapp::test
