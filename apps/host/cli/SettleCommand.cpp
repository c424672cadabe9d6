/*
 * Adds the items' settle subcommand, which records whether an item's attachments were found in the
 * MediData Box. The parsed arguments extend TSettlement, so the same object reaches
 * SettleStoredItem as the settlement, with Id and NotArrived held beside it. SettleItem opens a
 * session and settles the stored item. It then prints each outcome line prefixed with the item
 * and, when the item was queued, says how it will be sent.
 */
#include "Commands.hpp"
#include "ItemSettlement.hpp"
#include "host/core/Exception.hpp"
#include "host/service/ServiceLock.hpp"

#include <iostream>

namespace hostapp {

namespace {

// The parser binds Arrived, Attachment and Reference of TSettlement directly. NotArrived is read
// here to check that exactly one of the two flags was given.
struct TSettleArguments : TSettlement {
    std::int64_t Id = 0;
    bool NotArrived = false;
};

void SettleItem(const THostOptions& options, const TSettleArguments& arguments) {
    THostSession session(options);
    const auto database = session.Host().GetDatabase();
    const TSettleOutcome outcome = SettleStoredItem(database, arguments.Id, arguments);
    const std::string item = "item " + std::to_string(arguments.Id);
    for (const std::string& line : outcome.Lines) {
        std::cout << item << ": " << line << std::endl;
    }
    if (outcome.Queued) {
        // The advice depends on whether a service runs on this database. For item 7 with no
        // service running, it names 'medidata-host send --item 7'.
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
    // The parser refuses both flags together. Neither flag given is caught in the callback below.
    arrived->excludes(notArrived);
    settle->add_option("--attachment", arguments->Attachment,
                       "only attachment N, counted from 1 (default: every attachment in question)");
    settle
        ->add_option("--reference", arguments->Reference,
                     "with --arrived: the transmission reference the Box shows, so that 'poll' follows it")
        ->needs(arrived);
    settle->callback([&options, arguments] {
        // Equal values mean both flags are false, since the parser has already refused both being
        // true.
        if (arguments->Arrived == arguments->NotArrived) {
            throw host::Exception("Say what you found in the MediData Box: --arrived or --not-arrived");
        }
        SettleItem(options, *arguments);
    });
}

} // namespace hostapp
