/*
 * Registers the send, poll, retrieve and items subcommands on a CLI11 app, and runs each one
 * against a host session opened from the shared options. Each subcommand's parsed values live in
 * an arguments struct held by a shared_ptr that its callback lambda captures, so they outlive
 * AddItemCommands; the options are captured by reference and must outlive the app. Send either
 * builds an outgoing item from invoice files, stores it and then sends it or leaves it queued, or
 * it sends on an item that is already stored. List and show load items from TItemStore and render
 * them through Summary as tab-separated text or JSON. The list, show and done subcommands open the
 * session with TOpenMode::ExistingOnly, while send, poll and retrieve use the default mode.
 */
#include "AtomicFile.hpp"
#include "ChromiumPrinter.hpp"
#include "Commands.hpp"
#include "ItemSettlement.hpp"
#include "Operations.hpp"
#include "OutgoingItem.hpp"
#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/core/PrintableText.hpp"
#include "host/db/RecordSet.hpp"
#include "host/items/ItemStore.hpp"
#include "host/plugin/ProviderInstance.hpp"
#include "host/service/SendQueue.hpp"
#include "host/util/FileUtils.hpp"

#include <boost/json.hpp>
#include <filesystem>
#include <iostream>

namespace hostapp {

namespace {

namespace json = boost::json;

// The parsed options of `send`. Files and Item exclude each other, which Send checks itself rather
// than CLI11. MaxInvoiceBytes starts at DefaultMaxInvoiceBytes, so that value stays when the
// option is not given.
struct TSendArguments {
    std::vector<std::string> Files;
    std::string Receiver;
    std::string BillNumber;
    std::string Language;
    std::uint64_t MaxInvoiceBytes = DefaultMaxInvoiceBytes;
    // Zero stands for "no --item given", which Send tests for, so an item id of 0 cannot be named.
    std::int64_t Item = 0;
    bool Force = false;
    bool Queue = false;
};

// Shared by poll, list and show, each of which reads only its own fields.
struct TItemArguments {
    std::vector<std::int64_t> Ids;
    std::int64_t Id = 0;
    bool Json = false;
    bool Body = false;
    std::string Output;
    std::string Pdf;
    // -1 means no attachment was asked for; Show acts only on values from 0 up.
    int Attachment = -1;
};

void Send(const THostOptions& options, const TSendArguments& arguments) {
    // This rejects both "neither" and "both". No files and Item 0 compare true == true and throw;
    // files together with --item compare false == false and also throw. Only one of the two given
    // passes.
    if (arguments.Files.empty() == (arguments.Item == 0)) {
        throw host::Exception("Name either invoice files to send or, with --item, a stored item to send on");
    }
    THostSession session(options);
    host::TItemStore store(session.Host().GetDatabase());
    if (arguments.Item != 0 && arguments.Queue) {
        throw host::Exception("--queue takes invoice files; a stored item is sent on with --item alone");
    }
    // A stored item is loaded and must be outgoing. With --force its attachments in doubt are
    // released and the changed item is written back before SendStoredItem runs.
    if (arguments.Item != 0) {
        const host::TStoredItem stored = store.Load(arguments.Item);
        if (stored.Direction != host::TItemDirection::Outgoing) {
            throw host::Exception("Item " + std::to_string(arguments.Item) + " is a received item");
        }
        if (arguments.Force) {
            for (const std::string& label : ReleaseAttachmentsInDoubt(*stored.Item)) {
                std::cout << "item " << arguments.Item << ": " << label << " is sent again (--force)"
                          << std::endl;
            }
            // The release is written to the store before sending begins, so the store holds it
            // whatever the send then does.
            store.Update(arguments.Item, *stored.Item);
        }
        std::cout << SendStoredItem(session, store, arguments.Item, stored.Item) << std::endl;
        return;
    }
    // New files are read under the MaxInvoiceBytes cap, and the receiver is completed before the
    // item is made from the invoice.
    TOutgoingInvoice invoice{ReadInvoiceFiles(arguments.Files, arguments.MaxInvoiceBytes), arguments.Receiver,
                             arguments.BillNumber, arguments.Language};
    CompleteReceiver(invoice);
    const auto item = MakeOutgoingItem(session, invoice);
    // With --queue the item is stored with TQueueing::ForService and not sent here. Otherwise it
    // is stored with SendNow and sent at once under the id the store returned.
    if (arguments.Queue) {
        std::cout << "item " << StoreOutgoingItem(session, *item, invoice, TQueueing::ForService)
                  << " queued for the service" << std::endl;
        return;
    }
    const std::int64_t id = StoreOutgoingItem(session, *item, invoice, TQueueing::SendNow);
    std::cout << SendStoredItem(session, store, id, item) << std::endl;
}

// An empty Ids list is passed on as it stands; the help text describes it as "all unsettled
// items", and named ids as "only these, settled ones included".
void Poll(const THostOptions& options, const TItemArguments& arguments) {
    THostSession session(options);
    host::TItemStore store(session.Host().GetDatabase());
    for (const std::string& line : PollItems(session, store, arguments.Ids)) {
        std::cout << line << std::endl;
    }
}

void Retrieve(const THostOptions& options) {
    THostSession session(options);
    host::TItemStore store(session.Host().GetDatabase());
    const std::vector<std::string> lines = RetrieveDocuments(session, store);
    // A run that brings nothing still prints one line, so the command never ends silent.
    if (lines.empty()) {
        std::cout << "no new documents" << std::endl;
    }
    for (const std::string& line : lines) {
        std::cout << line << std::endl;
    }
}

// Shared by list and show. Direction becomes "out" or "in", and attachments appear only as a count
// here; Show later replaces that count with a full array.
json::object Summary(std::int64_t id, const host::TStoredItem& stored) {
    const host::TCommItemData& item = *stored.Item;
    // An item that is not sent but may be partly at the Box says so in its list line.
    const int sendState = ShownSendState(item);
    return {{"id", id},
            {"direction", stored.Direction == host::TItemDirection::Outgoing ? "out" : "in"},
            {"subject", item.Subject},
            {"identifier", item.IdentifierText},
            {"sendState", StateName(sendState)},
            {"deliveryState", StateName(item.DeliveryState)},
            {"attachments", item.Attachements.Count()}};
}

// The whole JSON array is built before either output form is chosen, so the text lines read the
// very fields that --json would print. Every item is loaded into memory at once.
void List(const THostOptions& options, const TItemArguments& arguments) {
    THostSession session(options, host::db::TOpenMode::ExistingOnly);
    host::TItemStore store(session.Host().GetDatabase());
    json::array all;
    for (const std::int64_t id : store.Ids()) {
        all.push_back(Summary(id, store.Load(id)));
    }
    if (arguments.Json) {
        std::cout << json::serialize(all) << std::endl;
        return;
    }
    for (const json::value& summary : all) {
        const json::object& fields = summary.as_object();
        // The string_view points into `all`, which lives until the loop ends.
        const auto text = [&](const char* name) { return std::string_view(fields.at(name).as_string()); };
        // Identifier and subject come from item content, so they go through PrintableText before
        // they are joined into a tab-separated line.
        std::cout << fields.at("id").as_int64() << '\t' << text("direction") << '\t' << text("sendState")
                  << '\t' << text("deliveryState") << '\t' << host::PrintableText(text("identifier")) << '\t'
                  << host::PrintableText(text("subject")) << '\n';
    }
}

// The files are written only after the body is known to exist, so a wrong id leaves no empty page behind.
void SaveBody(std::int64_t id, const std::string& body, const TItemArguments& arguments) {
    // When both --output and --pdf are set, both are written, the page first and then the PDF.
    if (body.empty()) {
        throw host::Exception("Item " + std::to_string(id) +
                              " has no body to save (received responses carry one; sent invoices do not)");
    }
    if (!arguments.Output.empty()) {
        WriteFileAtomically(arguments.Output, body);
        std::cout << "item " << id << ": page written to " << arguments.Output << std::endl;
    }
    if (!arguments.Pdf.empty()) {
        PrintToPdf(body, arguments.Pdf);
        std::cout << "item " << id << ": PDF written to " << arguments.Pdf << std::endl;
    }
}

// The flags are taken in a fixed order of precedence: --output/--pdf, then --body, then
// --attachment, then the JSON summary. CLI11 keeps --attachment apart from the other three, but
// --body together with --output is allowed and takes the save path.
void Show(const THostOptions& options, const TItemArguments& arguments) {
    THostSession session(options, host::db::TOpenMode::ExistingOnly);
    const host::TStoredItem stored = host::TItemStore(session.Host().GetDatabase()).Load(arguments.Id);
    const host::TCommItemData& item = *stored.Item;
    if (!arguments.Output.empty() || !arguments.Pdf.empty()) {
        SaveBody(arguments.Id, item.Body, arguments);
        return;
    }
    if (arguments.Body) {
        // The body is printed exactly as stored, with no newline added.
        std::cout << item.Body;
        return;
    }
    if (arguments.Attachment >= 0) {
        // The attachment's bytes are written raw with write(), with no text conversion and no
        // trailing newline, so output redirected to a file is byte for byte the attachment.
        const host::TBytes& content = item.Attachements.Item(arguments.Attachment).GetData().Bytes();
        std::cout.write(reinterpret_cast<const char*>(content.data()),
                        static_cast<std::streamsize>(content.size()));
        return;
    }
    // The full view adds sender, recipients, the attachment details (in place of the count) and
    // the links from the meta processing values.
    json::object summary = Summary(arguments.Id, stored);
    summary["sender"] = item.SenderAddress;
    json::array recipients;
    for (int i = 0; i < item.Recipients.Count(); ++i) {
        recipients.emplace_back(item.Recipients.Item(i).Address());
    }
    summary["recipients"] = std::move(recipients);
    json::array attachments;
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TAttachement& attachment = item.Attachements.Item(i);
        attachments.push_back(json::object{{"fileName", attachment.FileName()},
                                           {"reference", attachment.ExternalIdentifier},
                                           {"sendState", StateName(attachment.SendState)},
                                           {"deliveryState", StateName(attachment.DeliveryState)},
                                           {"bytes", attachment.GetData().Bytes().size()}});
    }
    summary["attachments"] = std::move(attachments);
    json::object links;
    const host::TNamedVariantList& values = item.GetMetaProcessingValues();
    for (int i = 0; i < values.Count(); ++i) {
        // json::object's operator[] reuses an existing key, so when a name appears twice its last
        // value wins.
        links[values.Name(i)] = values.Value(i).AsString();
    }
    summary["links"] = std::move(links);
    std::cout << json::serialize(summary) << std::endl;
}

} // namespace

// Each callback copies the shared_ptr to its arguments, so the values CLI11 fills are still alive
// when the callback runs after parsing.
void AddItemCommands(CLI::App& app, const THostOptions& options) {
    auto sendArguments = std::make_shared<TSendArguments>();
    auto* send = app.add_subcommand("send", "send invoice XML files as one item through the module");
    send->add_option("files", sendArguments->Files, "invoice XML files, one attachment each");
    auto* itemOption =
        send->add_option("--item", sendArguments->Item,
                         "send on a stored item: what has not gone out yet (after a failure or a crash)");
    // needs(itemOption) makes CLI11 reject --force when --item is not given.
    send->add_flag(
            "--force", sendArguments->Force,
            "with --item: send attachments in doubt again (only once you know the Box does not hold them)")
        ->needs(itemOption);
    send->add_flag("--queue", sendArguments->Queue,
                   "store the item for the running service ('medidata-host run') instead of sending it now");
    send->add_option("--max-invoice-bytes", sendArguments->MaxInvoiceBytes,
                     "refuse larger invoice files before reading them (default: 16 MiB, the Box's limit)");
    send->add_option("--to", sendArguments->Receiver,
                     "GLN of the receiver (default: the \"to\" of the invoice's transport)");
    send->add_option("--bill", sendArguments->BillNumber, "bill number as printed (\"1234\" or \"1234-2\")");
    send->add_option("--language", sendArguments->Language,
                     "language of the printed copy: german, french, ...");
    send->callback([&options, sendArguments] { Send(options, *sendArguments); });

    auto pollArguments = std::make_shared<TItemArguments>();
    auto* poll =
        app.add_subcommand("poll", "ask for the delivery state of sent items that are not settled yet");
    poll->add_option("ids", pollArguments->Ids, "only these items (also settled ones)");
    poll->callback([&options, pollArguments] { Poll(options, *pollArguments); });

    app.add_subcommand("retrieve", "take in new documents and notifications, store them, then confirm them")
        ->callback([&options] { Retrieve(options); });

    auto* items = app.add_subcommand("items", "the items the host keeps");
    // In CLI11 a positive count means exactly that many, so `items` has to be followed by one of
    // its subcommands.
    items->require_subcommand(1);
    auto listArguments = std::make_shared<TItemArguments>();
    auto* list = items->add_subcommand(
        "list", "every item: id, direction, send and delivery state, reference, subject");
    list->add_flag("--json", listArguments->Json, "one JSON array instead of tab-separated lines");
    list->callback([&options, listArguments] { List(options, *listArguments); });
    auto showArguments = std::make_shared<TItemArguments>();
    auto* show = items->add_subcommand("show", "one item as JSON, or its body or an attachment as it is");
    show->add_option("id", showArguments->Id, "item id")->required();
    auto* body =
        show->add_flag("--body", showArguments->Body, "print the item's body (the HTML of a response)");
    auto* output = show->add_option("--output", showArguments->Output,
                                    "write the body to FILE instead of printing it (implies --body; the file "
                                    "is replaced whole, readable by its owner only)")
                       ->type_name("FILE");
    auto* pdf = show->add_option("--pdf", showArguments->Pdf,
                                 "print the body to FILE as a PDF with headless Chromium (implies --body; "
                                 "may go with --output; needs the Debian package chromium, or its path in "
                                 "MEDIDATA_CHROMIUM)")
                    ->type_name("FILE");
    // Because an attachment is printed raw, it cannot be combined with the body flags.
    show->add_option("--attachment", showArguments->Attachment, "print attachment N (from 0) as it is")
        ->excludes(body)
        ->excludes(output)
        ->excludes(pdf);
    show->callback([&options, showArguments] { Show(options, *showArguments); });
    // The settle subcommand is registered under `items` next to list and show.
    AddSettleCommand(*items, options);
    auto doneIds = std::make_shared<std::vector<std::int64_t>>();
    auto* done = items->add_subcommand(
        "done", "mark items as dealt with: 'status' no longer lists them as needing action");
    done->add_option("ids", *doneIds, "item ids")->required();
    done->callback([&options, doneIds] {
        THostSession session(options, host::db::TOpenMode::ExistingOnly);
        host::TItemStore store(session.Host().GetDatabase());
        // Ids are marked one at a time and each is confirmed as it goes, so if a later id raises,
        // the earlier ones stay marked.
        for (const std::int64_t id : *doneIds) {
            store.MarkHandled(id);
            std::cout << "item " << id << " marked as dealt with" << std::endl;
        }
    });
}

} // namespace hostapp
