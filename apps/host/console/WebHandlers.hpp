#pragma once

#include "WebServer.hpp"

namespace hostapp {

struct TWebCall;

// The handlers of the console's routes (WebRouteTable.cpp says which answers what); each runs after the
// console has let the request past the login and the form token its route asks for.

// Logging in and out, the language, what a browser fetches on its own (WebAccessHandlers.cpp).
TWebResponse LoginForm(TWebCall& call);
TWebResponse Login(TWebCall& call);
TWebResponse Logout(TWebCall& call);
TWebResponse ChooseLanguage(TWebCall& call);
TWebResponse StyleSheetFile(TWebCall& call);
TWebResponse NoIcon(TWebCall& call);

// The overview and the lists (WebListHandlers.cpp).
TWebResponse Overview(TWebCall& call);
TWebResponse OutgoingList(TWebCall& call);
TWebResponse IncomingList(TWebCall& call);
TWebResponse OutboxList(TWebCall& call);
TWebResponse AcknowledgeRefusals(TWebCall& call);
TWebResponse AcknowledgeNotifications(TWebCall& call);
TWebResponse EventLog(TWebCall& call);

// One item: its pages, its documents and what a person does with it (WebItemHandlers.cpp).
TWebResponse OutgoingItem(TWebCall& call);
TWebResponse SendAgainQuestion(TWebCall& call);
TWebResponse NotArrivedQuestion(TWebCall& call);
TWebResponse DoneQuestion(TWebCall& call);
TWebResponse IncomingItem(TWebCall& call);
TWebResponse ResponseDocument(TWebCall& call);
TWebResponse ResponseXml(TWebCall& call);
TWebResponse ResponsePdf(TWebCall& call);
TWebResponse MarkDone(TWebCall& call);
TWebResponse Settle(TWebCall& call);
TWebResponse SendAgain(TWebCall& call);
TWebResponse Retry(TWebCall& call);

// The module's settings, the certificate and the connection check (WebConfigurationHandlers.cpp).
TWebResponse Configuration(TWebCall& call);
TWebResponse SaveSettings(TWebCall& call);
TWebResponse UploadCertificate(TWebCall& call);
TWebResponse CheckConnection(TWebCall& call);
TWebResponse SaveAlerts(TWebCall& call);
TWebResponse TestAlerts(TWebCall& call);

} // namespace hostapp
