#include "ChromiumPrinter.hpp"
#include "ItemSettlement.hpp"
#include "Operations.hpp"
#include "PrivateFolder.hpp"
#include "ResponsePage.hpp"
#include "TextTrim.hpp"
#include "WebAudit.hpp"
#include "WebCall.hpp"
#include "WebHandlers.hpp"
#include "WebPages.hpp"
#include "host/core/Exception.hpp"
#include "host/items/ItemStore.hpp"
#include "host/platform/FileAccess.hpp"

#include <functional>

namespace hostapp {

namespace {

// A response of a few pages prints to well below this.
constexpr std::uint64_t MaxPdfBytes = 64 * 1024 * 1024;

// The folder the route's pattern names first: "outgoing" or "incoming".
std::string_view Folder(const TWebCall& call) {
    const std::string_view pattern = call.Route.Pattern.substr(1);
    return pattern.substr(0, pattern.find('/'));
}

// The item's page, where an action leads back to.
std::string ItemPath(const TWebCall& call) {
    std::string path = "/";
    path.append(Folder(call)).append("/").append(std::to_string(call.Id));
    return path;
}

// Whether the path's item is stored in the folder the route names: an outgoing item has no page under
// /incoming, nor the other way round.
bool InItsFolder(const TWebCall& call, THostSession& database) {
    const auto stored = host::TItemStore(database.Host().GetDatabase()).DirectionOf(call.Id);
    return stored && (*stored == host::TItemDirection::Outgoing) == (Folder(call) == "outgoing");
}

// An action on the item of the path's folder: what it did, in the person's words, or why it was refused.
// Both go into the audit trail with the user (what it did as `audit` words it), so that the item's history
// holds every click and every failure.
TWebResponse ItemAction(TWebCall& call, const std::function<std::vector<std::string>()>& action,
                        const std::function<std::string()>& audit) {
    if (!InItsFolder(call, call.Database())) {
        return NotFound(call);
    }
    const TPageContext& context = call.Context;
    const std::string item = "item " + std::to_string(call.Id);
    try {
        const std::vector<std::string> lines = action();
        Audit(call, audit());
        return Page(ResultPage(context, Label(context.Language, "item") + " " + std::to_string(call.Id),
                               lines, ItemPath(call), false));
    } catch (const host::Exception& error) {
        Audit(call, item + " action refused: " + error.Message(), host::elkWarning);
        return Refused(call, Worded(context.Language, "result failed", {error.Message()}), ItemPath(call),
                       409);
    }
}

// Whether the outgoing item is still in question: in doubt, or taken by the Box without a reference.
bool InQuestion(THostSession& database, std::int64_t id) {
    const host::TItemStore store(database.Host().GetDatabase());
    if (store.DirectionOf(id) != host::TItemDirection::Outgoing) {
        return false;
    }
    const host::TStoredItem stored = store.Load(id);
    return ShownSendState(*stored.Item) == host::cisInDoubt || stored.Item->DeliveryState == host::cisUnknown;
}

TWebResponse Question(TWebCall& call, THtml (*page)(const TPageContext&, THostSession&, std::int64_t)) {
    THostSession& database = call.Database();
    if (!InItsFolder(call, database)) {
        return NotFound(call);
    }
    return Page(page(call.Context, database, call.Id));
}

TWebResponse Download(std::string body, std::string contentType, const std::string& fileName) {
    TWebResponse response;
    response.ContentType = std::move(contentType);
    response.Body = std::move(body);
    response.Headers.emplace_back("Content-Disposition", "attachment; filename=\"" + fileName + "\"");
    return response;
}

} // namespace

TWebResponse OutgoingItem(TWebCall& call) {
    THostSession& database = call.Database();
    if (!InItsFolder(call, database)) {
        return NotFound(call);
    }
    return Page(OutgoingItemPage(call.Context, database, call.Id));
}

TWebResponse SendAgainQuestion(TWebCall& call) {
    return Question(call, SendAgainPage);
}

TWebResponse NotArrivedQuestion(TWebCall& call) {
    return Question(call, NotArrivedPage);
}

TWebResponse DoneQuestion(TWebCall& call) {
    return Question(call, DonePage);
}

TWebResponse IncomingItem(TWebCall& call) {
    THostSession& database = call.Database();
    if (!InItsFolder(call, database)) {
        return NotFound(call);
    }
    return Page(IncomingItemPage(call.Context, database, call.Id));
}

// The response as the style sheet made it from the Box's document, for the sandboxed frame; any other body
// as plain text, which no browser renders as markup.
TWebResponse ResponseDocument(TWebCall& call) {
    THostSession& database = call.Database();
    if (!InItsFolder(call, database)) {
        return NotFound(call);
    }
    const host::TStoredItem stored = host::TItemStore(database.Host().GetDatabase()).Load(call.Id);
    TWebResponse response;
    response.Body = stored.Item->Body;
    if (!IsStyleSheetPage(*stored.Item)) {
        response.ContentType = "text/plain; charset=utf-8";
    }
    return response;
}

TWebResponse ResponseXml(TWebCall& call) {
    THostSession& database = call.Database();
    if (!InItsFolder(call, database)) {
        return NotFound(call);
    }
    const host::TStoredItem stored = host::TItemStore(database.Host().GetDatabase()).Load(call.Id);
    const host::TAttachementList& attachments = stored.Item->Attachements;
    return Download(attachments.Count() > 0 ? host::StringOf(attachments.Item(0).GetData().Bytes())
                                            : std::string(),
                    "application/xml", "response-" + std::to_string(call.Id) + ".xml");
}

// Printed as `items show ID --pdf` prints it: by headless Chromium, shut in, in a process of its own, from
// the page the host makes of the item, one print at a time.
TWebResponse ResponsePdf(TWebCall& call) {
    const std::optional<std::string> page =
        call.Briefly([&](THostSession& database) -> std::optional<std::string> {
            if (!InItsFolder(call, database)) {
                return std::nullopt;
            }
            const host::TStoredItem stored = host::TItemStore(database.Host().GetDatabase()).Load(call.Id);
            return stored.Item->Body.empty() ? std::string() : PrintablePage(*stored.Item);
        });
    if (!page) {
        return NotFound(call);
    }
    if (page->empty()) {
        return Refused(call, Label(call.Context.Language, "nothing to print"), ItemPath(call), 404);
    }
    const std::unique_lock printing(call.Console.PrinterLock, std::try_to_lock);
    if (!printing) {
        TWebResponse busy = Refused(call, Label(call.Context.Language, "printer busy"), ItemPath(call), 503);
        busy.Headers.emplace_back("Retry-After", "5");
        return busy;
    }
    const TPrivateFolder folder("medidata-web-pdf-");
    const std::filesystem::path file = folder.Path() / "response.pdf";
    try {
        PrintToPdf(*page, file);
    } catch (const host::Exception& error) {
        return Failed(call, "printing item " + std::to_string(call.Id) + ": " + error.what());
    }
    return Download(host::StringOf(host::platform::ReadRegularFile(
                                       file, MaxPdfBytes, host::platform::TLinks::Refuse, "printed response")
                                       .Bytes),
                    "application/pdf", "response-" + std::to_string(call.Id) + ".pdf");
}

// An item still in question leaves "needs action" only on the person's word, given on the page that says
// what it hides.
TWebResponse MarkDone(TWebCall& call) {
    if (call.Form["confirm"] != "yes" && InQuestion(call.Database(), call.Id)) {
        return Redirect(ItemPath(call) + "/done");
    }
    const std::string item = "item " + std::to_string(call.Id);
    return ItemAction(
        call,
        [&] {
            host::TItemStore(call.Database().Host().GetDatabase()).MarkHandled(call.Id);
            return std::vector<std::string>{
                Worded(call.Context.Language, "result done", {std::to_string(call.Id)})};
        },
        [&] { return item + " marked as dealt with"; });
}

// "Did not arrive" lets the item go out again, so it too needs the person's word.
TWebResponse Settle(TWebCall& call) {
    const std::string item = "item " + std::to_string(call.Id);
    const std::string number = std::to_string(call.Id);
    const TLanguage language = call.Context.Language;
    const bool arrived = call.Form["found"] == "arrived";
    if (!arrived && call.Form["found"] == "not-arrived" && call.Form["confirm"] != "yes") {
        return Redirect(ItemPath(call) + "/not-arrived");
    }
    std::string settled;
    return ItemAction(
        call,
        [&] {
            TSettlement settlement;
            settlement.Arrived = arrived;
            settlement.Reference = Trimmed(call.Form["reference"]);
            if (!settlement.Arrived && call.Form["found"] != "not-arrived") {
                throw host::Exception("Say what you found in the MediData Box: arrived or not arrived");
            }
            const TSettleOutcome outcome =
                SettleStoredItem(call.Database().Host().GetDatabase(), call.Id, settlement);
            for (const std::string& line : outcome.Lines) {
                settled += (settled.empty() ? "" : "; ") + line;
            }
            std::vector<std::string> lines{
                Worded(language, arrived ? "result arrived" : "result not arrived", {number})};
            if (!settlement.Reference.empty()) {
                lines.push_back(Worded(language, "result reference", {settlement.Reference}));
            }
            if (outcome.Queued) {
                lines.push_back(Worded(language, "result queued", {number}));
            }
            return lines;
        },
        [&] { return item + " settled: " + settled; });
}

namespace {

// Puts the item on the service's queue again: sending again releases what is in doubt (the person's word),
// a retry only what was given up. `result` is the label the person reads, `audit` what the trail says.
TWebResponse QueueAgainAction(TWebCall& call, bool releaseInDoubt, std::string_view result,
                              std::string_view audit) {
    const std::string number = std::to_string(call.Id);
    return ItemAction(
        call,
        [&] {
            QueueAgain(call.Database().Host().GetDatabase(), call.Id, releaseInDoubt);
            return std::vector<std::string>{Worded(call.Context.Language, result, {number})};
        },
        [&] { return "item " + number + " " + std::string(audit); });
}

} // namespace

// Sending again what the Box may hold needs the person's word, given on the page that says what it risks.
TWebResponse SendAgain(TWebCall& call) {
    if (call.Form["confirm"] != "yes") {
        return PlainText(404, "Not found");
    }
    return QueueAgainAction(call, true, "log sent again", "sent again: released and queued");
}

TWebResponse Retry(TWebCall& call) {
    return QueueAgainAction(call, false, "result queued", "retried: queued");
}

} // namespace hostapp
