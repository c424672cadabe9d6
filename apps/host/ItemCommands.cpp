/*
 * Item commands of the host: `send` builds or reloads an outgoing item, stores it and hands it to
 * the provider; `poll` asks for delivery states; `retrieve` takes in documents, stores them all in
 * one transaction and only then confirms them; `items list` and `items show` print what is stored.
 * Every command opens its own session and item store. Send states move through the store as they
 * change, so an interrupted send can be resumed with `send --item`. Attachments left in doubt go
 * out again only with --force.
 */
#include "Commands.hpp"
#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/db/RecordSet.hpp"
#include "host/items/ItemStore.hpp"
#include "host/plugin/ProviderInstance.hpp"
#include "host/util/FileUtils.hpp"

#include <boost/json.hpp>
#include <filesystem>
#include <iostream>

namespace hostapp {

namespace {

namespace json = boost::json;

// The largest invoice file the Box takes by default.
constexpr std::uint64_t DefaultMaxInvoiceBytes = 16 * 1024 * 1024;

// Parsed options of `send`. Item 0 means new files are sent; any other value names a stored item.
struct TSendArguments {
    std::vector<std::string> Files;
    std::string Receiver;
    std::string BillNumber;
    std::string Language;
    std::int64_t Item = 0;
    bool Force = false;
    std::uint64_t MaxInvoiceBytes = DefaultMaxInvoiceBytes;
};

// Shared option set of poll, list and show; each command reads only the fields it needs.
struct TItemArguments {
    std::vector<std::int64_t> Ids;
    std::int64_t Id = 0;
    bool Json = false;
    bool Body = false;
    // -1 means no --attachment was given, so show prints JSON or the body.
    int Attachment = -1;
};

// Turns a send or delivery state into its text; any value not listed, cisNone included, reads
// "none".
const char* StateName(int state) {
    switch (state) {
    case host::cisInProgress:
        return "in progress";
    case host::cisDone:
        return "done";
    case host::cisFailed:
        return "failed";
    case host::cisInDoubt:
        return "in doubt";
    default:
        return "none";
    }
}

// The database id of the first bill with the printed number, or nothing.
std::optional<std::int64_t> BillIdOf(THostSession& session, const std::string& billNumber) {
    // Only the part before '-' is the stored number: "1234-2" looks up 1234, and "1234" has no '-'
    // so it is kept whole. Text that is not a number gives nothing without a query.
    auto records = host::RecordSetOnColumns(session.Host().GetDatabase(), "bill_list", {"id", "billnumber"});
    const std::optional<std::int64_t> number =
        host::TryStrToInt64(billNumber.substr(0, billNumber.find('-')));
    if (!number) {
        return std::nullopt;
    }
    records->ActiveSchema().AddFilter("billnumber", *number);
    records->Open();
    return records->RecordCount() > 0 ? std::optional<std::int64_t>(records->GetDatabaseID(0)) : std::nullopt;
}

// Refused before it is read: a file the Box would refuse anyway must not be loaded whole, nor stored.
void CheckInvoiceSize(const std::string& file, std::uint64_t maxBytes) {
    std::error_code error;
    // A size that cannot be read is not refused here; the later read of the file reports that
    // problem.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > maxBytes) {
        throw host::Exception("The invoice file " + file + " has " + std::to_string(size) +
                              " bytes, more than the " + std::to_string(maxBytes) +
                              " a MediData upload may have; nothing was stored or sent");
    }
}

// Builds the item in memory. The subject, receiver and meta values come from the options, and the
// same meta values go to every attachment.
std::shared_ptr<host::TCommItemData> OutgoingItem(THostSession& session, const TSendArguments& arguments) {
    auto item = std::make_shared<host::TCommItemData>();
    item->Subject =
        "Rechnung " + (arguments.BillNumber.empty() ? std::string("ohne Nummer") : arguments.BillNumber);
    if (!arguments.Receiver.empty()) {
        item->Recipients.Add().SetAddress(arguments.Receiver);
    }
    host::TNamedVariantList metaValues;
    if (!arguments.BillNumber.empty()) {
        metaValues.SetValue("BILLNUMBER", arguments.BillNumber);
        if (const auto billId = BillIdOf(session, arguments.BillNumber)) {
            metaValues.SetValue("BILLID", *billId);
        }
    }
    if (!arguments.Language.empty()) {
        metaValues.SetValue("DATALANGUAGE", arguments.Language);
    }
    // Every file's size is checked before any file is read, so one oversized file stops the send
    // before anything is loaded.
    for (const std::string& file : arguments.Files) {
        CheckInvoiceSize(file, arguments.MaxInvoiceBytes);
    }
    for (const std::string& file : arguments.Files) {
        host::TAttachement& attachment = item->Attachements.Add();
        const host::TBytes content = host::ReadFileBytes(file, "the invoice file");
        attachment.GetData().Write(content.data(), content.size());
        attachment.SetFileName(std::filesystem::path(file).filename().string());
        // The reference is the file name without its extension: "inv-7.xml" gives "inv-7".
        attachment.Reference = std::filesystem::path(file).stem().string();
        // With no bill number and no language, attachments carry empty meta bytes.
        attachment.MetaValues = metaValues.Count() > 0 ? metaValues.ToBytes() : host::TBytes{};
    }
    return item;
}

// Attachments in doubt go out again only on the user's word: the Box may hold them already.
void ReleaseAttachmentsInDoubt(host::TCommItemData& item, std::int64_t id) {
    // Only attachments in doubt go back to none. Sent or failed ones keep their states, so a
    // resend covers only what the user released.
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        host::TAttachement& attachment = item.Attachements.Item(i);
        if (attachment.SendState == host::cisInDoubt) {
            attachment.SendState = host::cisNone;
            std::cout << "item " << id << ": attachment " << i << " is sent again (--force)" << std::endl;
        }
    }
}

bool HasAttachmentInDoubt(const host::TCommItemData& item) {
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        if (item.Attachements.Item(i).SendState == host::cisInDoubt) {
            return true;
        }
    }
    return false;
}

// Hands the item to the provider; every attachment state it sets reaches the database at once, so that a
// process that dies mid-way leaves the attachments as they were at the Box.
void SendStoredItem(THostSession& session, host::TItemStore& store, std::int64_t id,
                    const std::shared_ptr<host::TCommItemData>& item) {
    // Set before the provider runs, so each attachment state change is written to the database as
    // it happens.
    store.WriteAttachmentChangesThrough(id, *item);
    const auto provider = session.ProviderItem().CreateProviderInstance();
    try {
        provider->SendSingle(item, session.Host().GetEventLogger());
    } catch (host::Exception& error) {
        // The item is saved even on failure, so the stored states match what reached the Box. The
        // bare throw then passes on the same exception with the extended message.
        store.Update(id, *item);
        if (HasAttachmentInDoubt(*item)) {
            error.AppendToMessage("\nItem " + std::to_string(id) +
                                  " has an attachment in doubt. Look in the MediData Box whether it arrived; "
                                  "only if it did not, send it again with 'medidata-host send --item " +
                                  std::to_string(id) + " --force'.");
        } else {
            error.AppendToMessage("\nItem " + std::to_string(id) + " is stored; 'medidata-host send --item " +
                                  std::to_string(id) + "' sends what has not gone out yet.");
        }
        throw;
    }
    store.Update(id, *item);
    // A send that throws nothing but leaves the item not done is still an error.
    if (item->SendState != host::cisDone) {
        throw host::Exception("Item " + std::to_string(id) + " was not sent: the provider " +
                              session.ProviderItem().ProviderInstanceClass->ClassName + " reported nothing");
    }
    std::cout << "item " << id << " sent";
    for (int i = 0; i < item->Attachements.Count(); ++i) {
        std::cout << (i == 0 ? ": " : ", ") << item->Attachements.Item(i).ExternalIdentifier;
    }
    std::cout << std::endl;
}

void Send(const THostOptions& options, const TSendArguments& arguments) {
    // Exactly one of files or --item must be given: both, or neither, is refused.
    if (arguments.Files.empty() == (arguments.Item == 0)) {
        throw host::Exception("Name either invoice files to send or, with --item, a stored item to send on");
    }
    THostSession session(options);
    host::TItemStore store(session.Host().GetDatabase());
    if (arguments.Item != 0) {
        const host::TStoredItem stored = store.Load(arguments.Item);
        if (stored.Direction != host::TItemDirection::Outgoing) {
            throw host::Exception("Item " + std::to_string(arguments.Item) + " is a received item");
        }
        // Released states are stored before the send, so they stick even if the send fails.
        if (arguments.Force) {
            ReleaseAttachmentsInDoubt(*stored.Item, arguments.Item);
            store.Update(arguments.Item, *stored.Item);
        }
        SendStoredItem(session, store, arguments.Item, stored.Item);
        return;
    }
    const auto item = OutgoingItem(session, arguments);
    // The item is stored and gets its id before the provider sees it, so a failed send can be
    // resumed with --item.
    SendStoredItem(session, store, store.Add(*item, host::TItemDirection::Outgoing), item);
}

// Also a partly sent item: what went out has a delivery state to follow.
bool HasSentAttachment(const host::TCommItemData& item) {
    // An attachment with an external identifier counts as sent even if its send state says
    // otherwise.
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TAttachement& attachment = item.Attachements.Item(i);
        if (attachment.SendState == host::cisDone || !attachment.ExternalIdentifier.empty()) {
            return true;
        }
    }
    return false;
}

void Poll(const THostOptions& options, const TItemArguments& arguments) {
    THostSession session(options);
    host::TItemStore store(session.Host().GetDatabase());
    const auto provider = session.ProviderItem().CreateProviderInstance();
    // Without ids every outgoing item is looked at, and settled ones are skipped. Items named by
    // id are asked again even when settled.
    const std::vector<std::int64_t> ids =
        arguments.Ids.empty() ? store.Ids(host::TItemDirection::Outgoing) : arguments.Ids;
    for (const std::int64_t id : ids) {
        const host::TStoredItem stored = store.Load(id);
        const host::TCommItemData& item = *stored.Item;
        const bool settled = item.DeliveryState == host::cisDone || item.DeliveryState == host::cisFailed;
        if (stored.Direction != host::TItemDirection::Outgoing || !HasSentAttachment(item) ||
            (settled && arguments.Ids.empty())) {
            continue;
        }
        // The provider updates the shared item, which item refers to, so the Update below stores
        // the new delivery state.
        provider->RetreiveDeliveryState(stored.Item);
        store.Update(id, item);
        std::cout << "item " << id << ": " << StateName(item.DeliveryState) << std::endl;
    }
}

// A document stored before this run began was stored by an earlier run whose confirmation failed, or by
// another process taking in the same list at nearly the same moment, which confirms it itself: a failure to
// confirm it here is logged, and the next retrieval offers it again if it is still unconfirmed.
bool ConfirmStoredBefore(host::TCustomCommunicationProviderComInstance& provider,
                         const std::shared_ptr<host::TCommItemDataList>& earlier,
                         const std::shared_ptr<host::ITesselEventLogger>& logger) {
    // Returns false and logs a warning instead of throwing, so a failed confirmation of older
    // documents never undoes this run's result.
    try {
        provider.RetreivedMessagesStored(earlier, logger);
        return true;
    } catch (const std::exception& error) {
        logger->Log(
            std::string("Documents stored before could not be confirmed now; another process may have "
                        "confirmed them: ") +
                error.what(),
            host::elkWarning, false, false);
        return false;
    }
}

// New documents get no note. An existing one with an id above the start mark was stored by another
// run during this one; older ones say whether this run's confirmation worked.
const char* StoredNote(bool isNew, bool storedBeforeStart, bool confirmedEarlier) {
    if (isNew) {
        return "";
    }
    if (!storedBeforeStart) {
        return " (stored by another run just now)";
    }
    return confirmedEarlier ? " (stored before, now confirmed)" : " (stored before)";
}

void Retrieve(const THostOptions& options) {
    THostSession session(options);
    host::TItemStore store(session.Host().GetDatabase());
    const auto provider = session.ProviderItem().CreateProviderInstance();
    const auto logger = session.Host().GetEventLogger();
    // A document that another run stores after this one began is that run's to confirm: confirming it here
    // as well would make the other run's own confirmation fail. One stored earlier may be left unconfirmed by
    // a run that died, so it is confirmed again.
    const std::int64_t lastIdBeforeStart = store.LastId();
    std::shared_ptr<host::INxCommItemDataList> items;
    provider->RetreiveMessages(items, logger);
    // A null list and an empty list both mean nothing to store or confirm.
    if (!items || items->Count() == 0) {
        std::cout << "no new documents" << std::endl;
        return;
    }
    // Everything is stored before anything is confirmed: a document the Box forgets must be in our database.
    // A document stored before is confirmed, not stored twice: the database's unique key decides.
    const auto fresh = std::make_shared<host::TCommItemDataList>();
    const auto earlier = std::make_shared<host::TCommItemDataList>();
    std::vector<std::pair<std::int64_t, bool>> stored;
    session.Host().GetDatabase()->InTransaction([&] {
        for (int i = 0; i < items->Count(); ++i) {
            const auto item = std::dynamic_pointer_cast<host::TCommItemData>(items->Item(i));
            // AddIncomingOnce gives back the item's id and whether it was newly stored. A
            // duplicate gives the id it already had.
            stored.push_back(store.AddIncomingOnce(*item));
            const auto& [id, isNew] = stored.back();
            if (isNew) {
                fresh->Add(item);
            } else if (id <= lastIdBeforeStart) {
                earlier->Add(item);
            }
        }
    });
    // The new documents are confirmed first; if this throws, they are already stored, since the
    // transaction has ended.
    provider->RetreivedMessagesStored(fresh, logger);
    const bool confirmedEarlier = ConfirmStoredBefore(*provider, earlier, logger);
    for (int i = 0; i < items->Count(); ++i) {
        const auto& item = dynamic_cast<const host::TCommItemData&>(*items->Item(i));
        // stored holds one entry per retrieved item in the same order, so index i matches
        // items->Item(i).
        const auto& [id, isNew] = stored[static_cast<std::size_t>(i)];
        std::cout << "item " << id << ": " << item.Subject << " from " << item.SenderAddress
                  << StoredNote(isNew, id <= lastIdBeforeStart, confirmedEarlier) << std::endl;
    }
}

json::object Summary(std::int64_t id, const host::TStoredItem& stored) {
    const host::TCommItemData& item = *stored.Item;
    // An item that is not sent but may be partly at the Box says so in its list line.
    const int sendState =
        item.SendState != host::cisDone && HasAttachmentInDoubt(item) ? host::cisInDoubt : item.SendState;
    return {{"id", id},
            {"direction", stored.Direction == host::TItemDirection::Outgoing ? "out" : "in"},
            {"subject", item.Subject},
            {"identifier", item.IdentifierText},
            {"sendState", StateName(sendState)},
            {"deliveryState", StateName(item.DeliveryState)},
            {"attachments", item.Attachements.Count()}};
}

// Every stored item, in both directions, is loaded to build its summary, and one list feeds both
// the JSON and the tab-separated output.
void List(const THostOptions& options, const TItemArguments& arguments) {
    THostSession session(options);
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
        // The JSON strings are read as views, since they stay in `all` for the whole loop.
        const auto text = [&](const char* name) { return std::string_view(fields.at(name).as_string()); };
        std::cout << fields.at("id").as_int64() << '\t' << text("direction") << '\t' << text("sendState")
                  << '\t' << text("deliveryState") << '\t' << text("identifier") << '\t' << text("subject")
                  << '\n';
    }
}

void Show(const THostOptions& options, const TItemArguments& arguments) {
    THostSession session(options);
    const host::TStoredItem stored = host::TItemStore(session.Host().GetDatabase()).Load(arguments.Id);
    const host::TCommItemData& item = *stored.Item;
    // --body and --attachment print raw content with no trailing newline, so output can be
    // redirected to a file unchanged.
    if (arguments.Body) {
        std::cout << item.Body;
        return;
    }
    if (arguments.Attachment >= 0) {
        const host::TBytes& content = item.Attachements.Item(arguments.Attachment).GetData().Bytes();
        std::cout.write(reinterpret_cast<const char*>(content.data()),
                        static_cast<std::streamsize>(content.size()));
        return;
    }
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
    // The item's meta processing values are printed as text under "links", one key per name.
    const host::TNamedVariantList& values = item.GetMetaProcessingValues();
    for (int i = 0; i < values.Count(); ++i) {
        links[values.Name(i)] = values.Value(i).AsString();
    }
    summary["links"] = std::move(links);
    std::cout << json::serialize(summary) << std::endl;
}

} // namespace

void AddItemCommands(CLI::App& app, const THostOptions& options) {
    // Each subcommand's argument struct sits behind a shared_ptr that its callback holds, so the
    // bound fields live until parse runs the callback.
    auto sendArguments = std::make_shared<TSendArguments>();
    auto* send = app.add_subcommand("send", "send invoice XML files as one item through the module");
    send->add_option("files", sendArguments->Files, "invoice XML files, one attachment each");
    auto* itemOption =
        send->add_option("--item", sendArguments->Item,
                         "send on a stored item: what has not gone out yet (after a failure or a crash)");
    send->add_flag(
            "--force", sendArguments->Force,
            "with --item: send attachments in doubt again (only once you know the Box does not hold them)")
        ->needs(itemOption);
    send->add_option("--max-invoice-bytes", sendArguments->MaxInvoiceBytes,
                     "refuse larger invoice files before reading them (default: 16 MiB, the Box's limit)");
    send->add_option("--to", sendArguments->Receiver, "GLN of the receiver");
    send->add_option("--bill", sendArguments->BillNumber, "bill number as printed (\"1234\" or \"1234-2\")");
    send->add_option("--language", sendArguments->Language,
                     "language of the printed copy: german, french, ...");
    send->callback([&options, sendArguments] { Send(options, *sendArguments); });

    auto pollArguments = std::make_shared<TItemArguments>();
    auto* poll =
        app.add_subcommand("poll", "ask for the delivery state of sent items that are not settled yet");
    poll->add_option("ids", pollArguments->Ids, "only these items (also settled ones)");
    poll->callback([&options, pollArguments] { Poll(options, *pollArguments); });

    // retrieve has no options: it always takes in everything the provider offers.
    app.add_subcommand("retrieve", "take in new documents and notifications, store them, then confirm them")
        ->callback([&options] { Retrieve(options); });

    auto* items = app.add_subcommand("items", "the items the host keeps");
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
    // Only one of --body and --attachment may be given; when neither is set, show prints the item
    // as JSON.
    show->add_option("--attachment", showArguments->Attachment, "print attachment N (from 0) as it is")
        ->excludes(body);
    show->callback([&options, showArguments] { Show(options, *showArguments); });
}

} // namespace hostapp
