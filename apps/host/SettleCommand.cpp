/*
 * Adds `items settle`, by which a person records what they found in the MediData Box about an
 * outgoing item's attachments. The callback demands exactly one of --arrived and --not-arrived.
 * SettleItem then applies Settle to the stored item, saves it, and queues it when an attachment
 * still has to go out, all within one InTransaction call.
 */
#include "Commands.hpp"
#include "ItemSettlement.hpp"
#include "host/core/Exception.hpp"
#include "host/items/ItemStore.hpp"
#include "host/service/SendQueue.hpp"
#include "host/service/ServiceLock.hpp"

#include <iostream>

namespace hostapp {

namespace {

// Arrived, Attachment and Reference come from TSettlement and are handed to Settle. NotArrived
// serves only to check that exactly one answer was given.
struct TSettleArguments : TSettlement {
    std::int64_t Id = 0;
    bool NotArrived = false;
};

// What a person found in the MediData Box, recorded in one transaction with the queuing: an item that has
// something to send again is queued for the service (also one the service had taken off its queue as in
// doubt), so that it goes out without further word.
void SettleItem(const THostOptions& options, const TSettleArguments& arguments) {
    THostSession session(options);
    const auto database = session.Host().GetDatabase();
    host::TItemStore store(database);
    host::TSendQueue queue(database);
    std::vector<std::string> lines;
    bool queued = false;
    // The load, settlement, update and enqueue all run inside this call. The lines are printed
    // only after it returns, so an incoming id or any other exception prints nothing.
    database->InTransaction([&] {
        const host::TStoredItem stored = store.Load(arguments.Id);
        if (stored.Direction != host::TItemDirection::Outgoing) {
            throw host::Exception("Item " + std::to_string(arguments.Id) + " is a received item");
        }
        lines = Settle(*stored.Item, arguments);
        store.Update(arguments.Id, *stored.Item);
        // Contains keeps an item already on the queue from being enqueued twice; queued records
        // whether this command added it.
        if (HasAttachmentToSend(*stored.Item) && !queue.Contains(arguments.Id)) {
            queue.Enqueue(arguments.Id);
            queued = true;
        }
    });
    const std::string item = "item " + std::to_string(arguments.Id);
    for (const std::string& line : lines) {
        std::cout << item << ": " << line << std::endl;
    }
    // The hint depends on whether a service holds the lock: a running service sends the item, and
    // otherwise the send command is suggested.
    if (queued) {
        std::cout << item << " queued for the service"
                  << (host::ServiceIsRunning(*database, options.DatabasePath)
                          ? ", which is running and sends it"
                          : "; 'medidata-host send --item " + std::to_string(arguments.Id) +
                                "' sends it now if no service runs")
                  << std::endl;
    }
}

} // namespace

void AddSettleCommand(CLI::App& items, const THostOptions& options) {
    auto arguments = std::make_shared<TSettleArguments>();
    auto* settle = items.add_subcommand(
        "settle", "record what you found in the MediData Box about attachments in doubt or of unknown "
                  "delivery: --arrived (sent) or --not-arrived (sent again)");
    settle->add_option("id", arguments->Id, "item id")->required();
    auto* arrived = settle->add_flag("--arrived", arguments->Arrived, "the Box holds it: it counts as sent");
    auto* notArrived =
        settle->add_flag("--not-arrived", arguments->NotArrived,
                         "the Box does not hold it: the next send (or the service) uploads it");
    // The parser refuses the two flags together; the callback catches the case where neither is
    // given.
    arrived->excludes(notArrived);
    settle->add_option("--attachment", arguments->Attachment,
                       "only attachment N, counted from 1 (default: every attachment in question)");
    // --reference is accepted only together with --arrived.
    settle
        ->add_option("--reference", arguments->Reference,
                     "with --arrived: the transmission reference the Box shows, so that 'poll' follows it")
        ->needs(arrived);
    settle->callback([&options, arguments] {
        // excludes already rules out both flags being set, so equality here means neither was
        // given.
        if (arguments->Arrived == arguments->NotArrived) {
            throw host::Exception("Say what you found in the MediData Box: --arrived or --not-arrived");
        }
        SettleItem(options, *arguments);
    });
}

} // namespace hostapp
