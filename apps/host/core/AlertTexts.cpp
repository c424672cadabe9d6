#include "AlertTexts.hpp"

#include <array>

namespace hostapp {

namespace {

struct TTemplate {
    TAlertKind Kind;
    const char* Subject;
    const char* Body;
};

// Every e-mail ends so: where the rest is, and that no patient is named here.
constexpr const char* Footer =
    "\n\n'medidata-host status' and the web console show everything that needs a person.\n"
    "This message names no patient; it was sent by medidata-host, the practice's MediData communication.\n";

constexpr std::array<TTemplate, 6> Catalogue{{
    {TAlertKind::ResponseRejected, "MediData: bill {bill} rejected by {insurer}",
     "The insurer {insurer} rejected bill {bill}.\n\n"
     "Read its reasons in the response (item {item}: 'medidata-host items show {item}' or the web console), "
     "correct the invoice and send it anew. 'medidata-host items done {item}' ends the notice."},
    {TAlertKind::ResponsePending, "MediData: bill {bill} held by {insurer}",
     "The insurer {insurer} holds bill {bill} and waits for something from the practice.\n\n"
     "Read what it asks for in the response (item {item}: 'medidata-host items show {item}' or the web "
     "console). 'medidata-host items done {item}' ends the notice."},
    {TAlertKind::SendInDoubt, "MediData: bill {bill} in doubt",
     "Bill {bill} to {receiver} went out, but no answer said whether the MediData Box took it (item {item}). "
     "It is not sent again on its own: sending it twice may bill the insurer twice.\n\n"
     "Look in the MediData Box whether it arrived, then say so with 'medidata-host items settle {item} "
     "--arrived' or '--not-arrived' (it is then sent again)."},
    {TAlertKind::SendFailed, "MediData: bill {bill} not sent",
     "Bill {bill} to {receiver} was not sent and is not tried again (item {item}).\n\n"
     "'medidata-host status' says why; correct it, then 'medidata-host send --item {item}'."},
    {TAlertKind::ServiceTrouble, "MediData: the communication service cannot work since {since}",
     "Since {since} the MediData communication service cannot work: {problem}.\n\n"
     "Until it can, no invoice is sent and no response is taken in. Nothing is lost: it goes on by itself "
     "once the cause is gone."},
    {TAlertKind::CertificateExpiring, "MediData: the client certificate expires in {days} days",
     "The practice's client certificate for the MediData Box expires on {expires}, in {days} days. After "
     "that nothing can be sent or retrieved.\n\n"
     "Order a new certificate from MediData and import it with 'medidata-host cert import FILE "
     "--password-stdin'."},
}};

const TTemplate& TemplateOf(TAlertKind kind) {
    for (const TTemplate& entry : Catalogue) {
        if (entry.Kind == kind) {
            return entry;
        }
    }
    return Catalogue.front();
}

} // namespace

std::string FillTemplate(const std::string& text, const TAlertParameters& parameters) {
    std::string filled;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        const std::size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) {
            filled += text.substr(at);
            break;
        }
        const auto value = parameters.find(text.substr(open + 1, close - open - 1));
        filled += text.substr(at, open - at);
        filled += value == parameters.end() ? text.substr(open, close - open + 1) : value->second;
        at = close + 1;
    }
    return filled;
}

TAlertText AlertText(const TAlertEvent& event) {
    const TTemplate& entry = TemplateOf(event.Kind);
    return {FillTemplate(entry.Subject, event.Parameters),
            FillTemplate(entry.Body, event.Parameters) + Footer};
}

TAlertText DigestText(const std::vector<TAlertEvent>& events, const std::string& day) {
    const TAlertParameters values{{"count", std::to_string(events.size())}, {"day", day}};
    std::string body = FillTemplate("On {day} more happened than a few e-mails should tell one by one; "
                                    "these {count} events were kept for this summary:\n\n",
                                    values);
    for (const TAlertEvent& event : events) {
        body += "- " + AlertText(event).Subject + "\n";
    }
    return {FillTemplate("MediData: {count} further events on {day}", values), body + Footer};
}

TAlertText TestText(const std::string& server) {
    return {"MediData: test message from medidata-host",
            FillTemplate("This test message shows that medidata-host reaches this address through the mail "
                         "server {server}.",
                         {{"server", server}}) +
                Footer};
}

} // namespace hostapp
