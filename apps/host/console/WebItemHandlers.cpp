#include "ChromiumPrinter.hpp"
#include "ItemSettlement.hpp"
#include "PrivateFolder.hpp"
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
    return path.append(Folder(call)).append("/").append(std::to_string(call.Id));
}

// Whether the path's item is stored in the folder the route names: an outgoing item has no page under
// /incoming, nor the other way round.
bool InItsFolder(const TWebCall& call, THostSession& database) {
    const auto stored = host::TItemStore(database.Host().GetDatabase()).DirectionOf(call.Id);
    return stored && (*stored == host::TItemDirection::Outgoing) == (Folder(call) == "outgoing");
}

// An action on the item: what it did, line by line, or why it was refused.
TWebResponse ItemAction(TWebCall& call, const std::function<std::vector<std::string>()>& action) {
    const TPageContext& context = call.Context;
    try {
        const std::vector<std::string> lines = action();
        return Page(ResultPage(context, Label(context.Language, "item") + " " + std::to_string(call.Id),
                               lines, ItemPath(call), false));
    } catch (const host::Exception& error) {
        return Refused(call, error.what(), ItemPath(call), 409);
    }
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
    THostSession& database = call.Database();
    if (!InItsFolder(call, database)) {
        return NotFound(call);
    }
    return Page(SendAgainPage(call.Context, database, call.Id));
}

TWebResponse IncomingItem(TWebCall& call) {
    THostSession& database = call.Database();
    if (!InItsFolder(call, database)) {
        return NotFound(call);
    }
    return Page(IncomingItemPage(call.Context, database, call.Id));
}

// The response as the style sheet made it from the Box's document, for the sandboxed frame.
TWebResponse ResponseDocument(TWebCall& call) {
    THostSession& database = call.Database();
    if (!InItsFolder(call, database)) {
        return NotFound(call);
    }
    TWebResponse response;
    response.Body = host::TItemStore(database.Host().GetDatabase()).Load(call.Id).Item->Body;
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

// Printed as `items show ID --pdf` prints it: by headless Chromium, in a process of its own, from a page of a
// private folder that goes with it.
TWebResponse ResponsePdf(TWebCall& call) {
    const std::optional<std::string> body =
        call.Briefly([&](THostSession& database) -> std::optional<std::string> {
            if (!InItsFolder(call, database)) {
                return std::nullopt;
            }
            return host::TItemStore(database.Host().GetDatabase()).Load(call.Id).Item->Body;
        });
    if (!body) {
        return NotFound(call);
    }
    const TPrivateFolder folder("medidata-web-pdf-");
    const std::filesystem::path file = folder.Path() / "response.pdf";
    try {
        if (body->empty()) {
            throw host::Exception("Item " + std::to_string(call.Id) + " has no page to print");
        }
        PrintToPdf(*body, file);
    } catch (const host::Exception& error) {
        return Refused(call, error.what(), ItemPath(call), 500);
    }
    return Download(host::StringOf(host::platform::ReadRegularFile(
                                       file, MaxPdfBytes, host::platform::TLinks::Refuse, "printed response")
                                       .Bytes),
                    "application/pdf", "response-" + std::to_string(call.Id) + ".pdf");
}

TWebResponse MarkDone(TWebCall& call) {
    return ItemAction(call, [&] {
        host::TItemStore(call.Database().Host().GetDatabase()).MarkHandled(call.Id);
        return std::vector<std::string>{"item " + std::to_string(call.Id) + " marked as dealt with"};
    });
}

TWebResponse Settle(TWebCall& call) {
    return ItemAction(call, [&] {
        TSettlement settlement;
        settlement.Arrived = call.Form["found"] == "arrived";
        settlement.Reference = call.Form["reference"];
        if (!settlement.Arrived && call.Form["found"] != "not-arrived") {
            throw host::Exception("Say what you found in the MediData Box: arrived or not arrived");
        }
        const std::string item = "item " + std::to_string(call.Id);
        const TSettleOutcome outcome =
            SettleStoredItem(call.Database().Host().GetDatabase(), call.Id, settlement);
        std::vector<std::string> lines;
        for (const std::string& line : outcome.Lines) {
            lines.push_back(item + ": " + line);
        }
        if (outcome.Queued) {
            lines.push_back(item + " queued for the service");
        }
        return lines;
    });
}

// Sending again what the Box may hold needs the person's word, given on the page that says what it risks.
TWebResponse SendAgain(TWebCall& call) {
    if (call.Form["confirm"] != "yes") {
        return PlainText(404, "Not found");
    }
    return ItemAction(call, [&] { return QueueAgain(call.Database().Host().GetDatabase(), call.Id, true); });
}

TWebResponse Retry(TWebCall& call) {
    return ItemAction(call, [&] { return QueueAgain(call.Database().Host().GetDatabase(), call.Id, false); });
}

} // namespace hostapp
