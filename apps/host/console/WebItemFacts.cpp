/*
 * Turns stored items into the rows the console's lists show, pairing each stored item with the
 * facts ReadDocumentFacts reads from its document text. On those rows rest the search match, the
 * newest item per bill number and the label key for an invoice's state. It also counts what awaits
 * a person, reading each response's decision through ResponseDecision.
 */
#include "WebItemFacts.hpp"

#include "BoxNotifications.hpp"
#include "Operations.hpp"
#include "host/service/ServiceState.hpp"

#include <algorithm>
#include <sstream>

namespace hostapp {

namespace {

// Lower case for ASCII and for the accented capitals of Latin-1 (À to Þ), which the practice's languages
// use; a name typed "müller" finds "Müller", "élise" finds "Élise".
std::string Folded(std::string_view text) {
    std::string folded(text);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(folded[i]);
        if (byte >= 'A' && byte <= 'Z') {
            folded[i] = static_cast<char>(byte + 32);
        } else if (byte == 0xC3 && i + 1 < folded.size()) {
            const auto next = static_cast<unsigned char>(folded[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97) {
                folded[i + 1] = static_cast<char>(next + 32);
            }
            // Steps over the byte just handled, so the loop resumes at the next character.
            ++i;
        }
    }
    return folded;
}

} // namespace

TListedItem ListedItem(const host::TItemStore& store, std::int64_t id) {
    TListedItem listed{id, store.Load(id), {}};
    listed.Facts = ReadDocumentFacts(DocumentText(*listed.Stored.Item));
    return listed;
}

std::vector<TListedItem> ListedItems(const host::TItemStore& store, host::TItemDirection direction) {
    std::vector<std::int64_t> ids = store.Ids(direction);
    std::vector<TListedItem> items;
    items.reserve(ids.size());
    // Walks the ids backwards, reversing the order store.Ids gives.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        items.push_back(ListedItem(store, *id));
    }
    return items;
}

bool MatchesSearch(const TListedItem& item, std::string_view search) {
    // Fields are joined by newlines, and a word read by `>>` never holds whitespace, so no search
    // word can match across two fields.
    const std::string haystack =
        Folded(item.Facts.BillNumber + "\n" + item.Facts.Patient + "\n" + item.Facts.Counterpart + "\n" +
               item.Stored.Item->Subject + "\n" + std::to_string(item.Id));
    std::istringstream words{Folded(search)};
    for (std::string word; words >> word;) {
        if (haystack.find(word) == std::string::npos) {
            return false;
        }
    }
    return true;
}

std::map<std::string, TBillMatch> NewestByBillNumber(const host::TItemStore& store,
                                                     host::TItemDirection direction) {
    std::map<std::string, TBillMatch> newest;
    for (const std::int64_t id : store.Ids(direction)) {
        const TDocumentFacts facts = ReadDocumentFacts(DocumentText(*store.Load(id).Item));
        if (!facts.BillNumber.empty()) {
            // A later id in the store's order overwrites an earlier one with the same bill number.
            // Items whose document names no bill number are left out.
            newest[facts.BillNumber] = {id, facts.Decision};
        }
    }
    return newest;
}

std::string ShownStateKey(const host::TCommItemData& item, const std::string& decision) {
    // The insurer's answer outranks every send or delivery state.
    if (decision == "accepted" || decision == "rejected" || decision == "pending") {
        return "shown " + decision;
    }
    switch (ShownSendState(item)) {
    case host::cisInDoubt:
        return "shown in doubt";
    case host::cisFailed:
        return "shown send failed";
    case host::cisInProgress:
        return "shown sending";
    case host::cisDone:
        // Only a completed send goes on to the delivery state. Any send state not named here reads
        // as waiting.
        break;
    default:
        return "shown waiting";
    }
    switch (item.DeliveryState) {
    case host::cisDone:
        return "shown delivered";
    case host::cisFailed:
        return "shown delivery failed";
    case host::cisUnknown:
        return "shown delivery unknown";
    default:
        return "shown in box";
    }
}

bool ResponseNeedsAction(const std::string& decision, bool unhandled) {
    return unhandled && (decision == "rejected" || decision == "pending");
}

std::size_t NeedsActionCount(const std::shared_ptr<host::db::TDatabase>& database) {
    const host::TItemStore store(database);
    std::size_t count = store.OutgoingIdsNeedingAction().size() +
                        OpenBoxNotifications(*database, host::TServiceState(database).All()).size();
    for (const std::int64_t id : store.UnhandledIds(host::TItemDirection::Incoming)) {
        // UnhandledIds holds only responses not yet dealt with, hence the fixed true. Each one is
        // loaded to read its decision.
        count += ResponseNeedsAction(ResponseDecision(DocumentText(*store.Load(id).Item)), true) ? 1 : 0;
    }
    return count;
}

} // namespace hostapp
