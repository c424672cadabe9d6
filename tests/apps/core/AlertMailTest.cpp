// The e-mail alerts' way out: settings that cannot work are refused when set, and a message reaches a real
// local mail server (Debian's aiosmtpd) through libcurl with STARTTLS or TLS, a login, a verified
// certificate, every letter of its subject and text intact; a refusal says what the server answered.
#include "AlertSettings.hpp"
#include "MailMessage.hpp"
#include "MailSender.hpp"
#include "SmtpAddress.hpp"
#include "SmtpTestServer.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"

#include <gmock/gmock.h>

namespace hostapp::test {
namespace {

using testing::HasSubstr;
using testing::Not;

TAlertSettings Working(const std::string& url) {
    return {url, "praxis@example.ch", {"arzt@example.ch", "mpa@example.ch"}, "", ""};
}

std::string Refusal(const TAlertSettings& settings) {
    try {
        CheckAlertSettings(settings);
    } catch (const host::Exception& error) {
        return error.Message();
    }
    return {};
}

TEST(AlertSettings, WhatCannotWorkIsRefusedWithItsReason) {
    const auto with = [](const std::function<void(TAlertSettings&)>& change) {
        TAlertSettings settings = Working("smtp://mail.example.ch:587");
        change(settings);
        return settings;
    };
    const struct {
        const char* Name;
        TAlertSettings Settings;
        const char* Reason; // empty: accepted
    } cases[] = {
        {"STARTTLS to a server", Working("smtp://mail.example.ch:587"), ""},
        {"TLS to a server", Working("smtps://mail.example.ch:465"), ""},
        {"plain to this machine", Working("smtp://localhost:25"), ""},
        {"a user and password", with([](auto& s) { s.User = "praxis", s.Password = "geheim"; }), ""},
        {"another scheme", Working("http://mail.example.ch"),
         "must start with smtp:// (STARTTLS) or smtps://"},
        {"no URL at all", Working("mail.example.ch"), "is no URL"},
        {"no server", Working("smtp://"), "is no URL"},
        {"credentials in the URL", Working("smtp://praxis:geheim@mail.example.ch"), "holds a user name"},
        {"a query", Working("smtp://mail.example.ch?x=1"), "query or fragment"},
        {"a sender without @", with([](auto& s) { s.From = "praxis"; }), "sender address \"praxis\" is no"},
        {"a recipient without @", with([](auto& s) {
             s.To = {"arzt@example.ch", "mpa"};
         }),
         "recipient address \"mpa\" is no"},
        {"a recipient that smuggles a header", with([](auto& s) { s.To = {"a@x.ch\r\nBcc: b@y.ch"}; }),
         "holds a space, line break"},
        {"no recipient", with([](auto& s) { s.To = {}; }), "No recipient"},
        {"a password without a user", with([](auto& s) { s.Password = "geheim"; }), "without a user"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        const std::string refusal = Refusal(row.Settings);
        if (std::string(row.Reason).empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_THAT(refusal, HasSubstr(row.Reason));
        }
    }
}

// In the clear only where the message never leaves the machine; everywhere else TLS is required.
TEST(AlertSettings, TheUrlSaysHowTheServerIsReached) {
    const struct {
        const char* Url;
        TSmtpTls Expected;
    } cases[] = {
        {"smtps://mail.example.ch:465", TSmtpTls::Implicit},
        {"smtps://127.0.0.1:465", TSmtpTls::Implicit},
        {"smtp://mail.example.ch:587", TSmtpTls::StartTlsRequired},
        {"smtp://10.0.0.25", TSmtpTls::StartTlsRequired},
        {"smtp://[2001:db8::1]", TSmtpTls::StartTlsRequired},
        {"smtp://localhost.example.ch", TSmtpTls::StartTlsRequired},
        {"smtp://localhost:25", TSmtpTls::StartTlsIfOffered},
        {"smtp://127.0.0.1:25", TSmtpTls::StartTlsIfOffered},
        {"smtp://127.3.2.1", TSmtpTls::StartTlsIfOffered},
        {"smtp://[::1]:25", TSmtpTls::StartTlsIfOffered},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ReadSmtpAddress(row.Url).Tls, row.Expected) << row.Url;
    }
}

class MailSending : public testing::Test {
protected:
    std::string SendRefusal(const TAlertSettings& settings, const TMailMessage& message) {
        try {
            SendMail(settings, message);
        } catch (const host::Exception& error) {
            return error.Message();
        }
        return {};
    }

    static TMailMessage Message(const TAlertSettings& settings) {
        return {settings.From, settings.To, Subject, Body};
    }

    // Longer than one encoded word, letters of three languages, and a line that starts with a dot.
    static constexpr const char* Subject =
        "MediData: Rechnung 4711 von der Krankenkasse Zürich-Süd abgelehnt – réponse «refusée» ✓";
    static constexpr const char* Body = "Grüezi\n.\nLa facture a été refusée.\n";

    const host::test::TTrustedTestCa FTrust;
    host::test::TTempDir FScratch;
};

TEST_F(MailSending, StartTlsWithALoginDeliversTheMessageToEveryRecipientIntact) {
    const host::test::TSmtpTestServer server(FScratch.Path(), host::test::WithLogin("praxis", "geheim"));
    TAlertSettings settings = Working(server.Url());
    settings.User = "praxis";
    settings.Password = "geheim";
    SendMail(settings, Message(settings));

    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& message = messages.front();
    EXPECT_EQ(host::test::Field(message, "tls"), "true");
    EXPECT_EQ(host::test::Field(message, "authenticated"), "true");
    EXPECT_EQ(host::test::Field(message, "mail_from"), "praxis@example.ch");
    EXPECT_EQ(host::test::Field(message, "rcpt_tos"), R"(["arzt@example.ch","mpa@example.ch"])");
    EXPECT_EQ(host::test::Field(message, "to"), "arzt@example.ch, mpa@example.ch");
    EXPECT_EQ(host::test::Field(message, "subject"), Subject);
    EXPECT_EQ(host::test::Field(message, "body"), "Grüezi\r\n.\r\nLa facture a été refusée.\r\n");
    EXPECT_EQ(host::test::Field(message, "content_type"), "text/plain");
    EXPECT_THAT(host::test::Field(message, "message_id"), testing::EndsWith("@example.ch>"));
    EXPECT_THAT(host::test::Field(message, "date"),
                testing::MatchesRegex(".*[0-9]{4} [0-9:]{8} [+-][0-9]{4}"));
    // Nothing 8-bit and no overlong line went over the wire.
    const std::string raw = host::test::Field(message, "raw");
    EXPECT_EQ(raw.find_first_of("\x80\xff"), std::string::npos);
    for (std::size_t start = 0, end = 0; (end = raw.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        EXPECT_LE(end - start, 78u) << raw.substr(start, end - start);
    }
}

TEST_F(MailSending, ImplicitTlsDeliversTheMessage) {
    const host::test::TSmtpTestServer server(FScratch.Path(), host::test::WithTls("implicit"));
    const TAlertSettings settings = Working(server.Url("smtps"));
    SendMail(settings, Message(settings));
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(host::test::Field(messages.front(), "tls"), "true");
    EXPECT_EQ(host::test::Field(messages.front(), "subject"), Subject);
}

// What the server answered is in the message, so that a person knows whom to ask; the password is not.
TEST_F(MailSending, ARefusalSaysWhatTheServerAnswered) {
    const struct {
        const char* Name;
        const char* Refuse;
        const char* Password;
        const char* Answer;
    } cases[] = {
        {"a wrong password", "", "falsch", "535 5.7.8 Authentication credentials invalid"},
        {"every login refused", "535", "geheim", "535 5.7.8 Authentication credentials invalid"},
        {"the recipient refused", "550", "geheim", "550 5.1.1 Recipient address rejected"},
    };
    int round = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        const host::test::TSmtpTestServer server(FScratch.Path() / std::to_string(++round),
                                                 host::test::WithLogin("praxis", "geheim", row.Refuse));
        TAlertSettings settings = Working(server.Url());
        settings.User = "praxis";
        settings.Password = row.Password;
        const std::string refusal = SendRefusal(settings, Message(settings));
        EXPECT_THAT(refusal, HasSubstr("The mail server " + server.Url() + " did not take the message"));
        EXPECT_THAT(refusal, HasSubstr(row.Answer));
        EXPECT_THAT(refusal, Not(HasSubstr(row.Password)));
        EXPECT_TRUE(server.Messages().empty());
    }
}

TEST_F(MailSending, AServerWhoseCertificateNobodyTrustsGetsNoMessage) {
    const auto& pki = host::test::TTestPki::Shared();
    host::test::TSmtpServerOptions rogue;
    rogue.Certificate = pki.RogueServerCertificate;
    rogue.Key = pki.RogueServerKey;
    const host::test::TSmtpTestServer server(FScratch.Path(), rogue);
    const TAlertSettings settings = Working(server.Url());
    EXPECT_THAT(SendRefusal(settings, Message(settings)), HasSubstr("did not take the message"));
    EXPECT_TRUE(server.Messages().empty());
}

// A server of this machine reached at its network address stands for one elsewhere: one that offers no
// STARTTLS gets nothing, where the same server on the loopback address takes the message in the clear.
TEST_F(MailSending, BeyondThisMachineAServerWithoutStartTlsGetsNoMessage) {
    const std::string address = host::test::NonLoopbackAddress();
    if (address.empty()) {
        GTEST_SKIP() << "this machine has no network address besides loopback";
    }
    const host::test::TSmtpTestServer remote(FScratch.Path() / "remote",
                                             host::test::WithTls("none", address));
    const TAlertSettings far = Working(remote.Url());
    EXPECT_THAT(SendRefusal(far, Message(far)), HasSubstr("did not take the message"));
    EXPECT_TRUE(remote.Messages().empty());

    const host::test::TSmtpTestServer local(FScratch.Path() / "local", host::test::WithTls("none"));
    const TAlertSettings near = Working(local.Url());
    SendMail(near, Message(near));
    const auto messages = local.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(host::test::Field(messages.front(), "tls"), "false");
}

} // namespace
} // namespace hostapp::test
