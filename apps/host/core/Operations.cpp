#include "Operations.hpp"

#include "host/core/Exception.hpp"
#include "host/plugin/ProviderInstance.hpp"

namespace hostapp {

namespace {

// Also a partly sent item: what went out has a delivery state to follow.
bool HasSentAttachment(const host::TCommItemData& item) {
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TAttachement& attachment = item.Attachements.Item(i);
        if (attachment.SendState == host::cisDone || !attachment.ExternalIdentifier.empty()) {
            return true;
        }
    }
    return false;
}

// Unknown counts as settled: the network took it without a reference, so there is nothing to ask.
bool IsSettled(const host::TCommItemData& item) {
    return item.DeliveryState == host::cisDone || item.DeliveryState == host::cisFailed ||
           item.DeliveryState == host::cisUnknown;
}

// What went out of the attachment: its reference, or that the network gave none.
std::string SentAs(const host::TAttachement& attachment) {
    return attachment.ExternalIdentifier.empty() ? "no reference (delivery unknown)"
                                                 : attachment.ExternalIdentifier;
}

// A document stored before this run began was stored by an earlier run whose confirmation failed, or by
// another process taking in the same list at nearly the same moment, which confirms it itself: a failure to
// confirm it here is logged, and the next retrieval offers it again if it is still unconfirmed.
bool ConfirmStoredBefore(host::TCustomCommunicationProviderComInstance& provider,
                         const std::shared_ptr<host::TCommItemDataList>& earlier,
                         const std::shared_ptr<host::ITesselEventLogger>& logger) {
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

const char* StoredNote(bool isNew, bool storedBeforeStart, bool confirmedEarlier) {
    if (isNew) {
        return "";
    }
    if (!storedBeforeStart) {
        return " (stored by another run just now)";
    }
    return confirmedEarlier ? " (stored before, now confirmed)" : " (stored before)";
}

} // namespace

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
    case host::cisUnknown:
        return "unknown";
    default:
        return "none";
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

int ShownSendState(const host::TCommItemData& item) {
    return item.SendState != host::cisDone && HasAttachmentInDoubt(item) ? host::cisInDoubt : item.SendState;
}

std::string DocumentText(const host::TCommItemData& item) {
    if (item.Attachements.Count() == 0) {
        return {};
    }
    return host::StringOf(item.Attachements.Item(0).GetData().Bytes());
}

std::string AttachmentLabel(const host::TCommItemData& item, int index) {
    const std::string& name = item.Attachements.Item(index).FileName();
    return "attachment " + std::to_string(index + 1) + (name.empty() ? std::string() : " (" + name + ")");
}

std::string SendStoredItem(THostSession& session, host::TItemStore& store, std::int64_t id,
                           const std::shared_ptr<host::TCommItemData>& item) {
    const host::TAttachmentWriteThrough writeThrough = store.WriteAttachmentChangesThrough(id, *item);
    try {
        session.Provider().SendSingle(item, session.Host().GetEventLogger());
    } catch (host::Exception& error) {
        store.Update(id, *item);
        if (HasAttachmentInDoubt(*item)) {
            error.AppendToMessage("\nItem " + std::to_string(id) +
                                  " has an attachment in doubt. Look in the MediData Box whether it arrived, "
                                  "then say so with 'medidata-host items settle " +
                                  std::to_string(id) +
                                  " --arrived' or '--not-arrived' (it is then sent again).");
        } else {
            error.AppendToMessage("\nItem " + std::to_string(id) + " is stored; 'medidata-host send --item " +
                                  std::to_string(id) + "' sends what has not gone out yet.");
        }
        throw;
    }
    store.Update(id, *item);
    if (item->SendState != host::cisDone) {
        throw host::Exception("Item " + std::to_string(id) + " was not sent: the provider " +
                              session.ProviderItem().ProviderInstanceClass->ClassName + " reported nothing");
    }
    std::string report = "item " + std::to_string(id) + " sent";
    for (int i = 0; i < item->Attachements.Count(); ++i) {
        report += (i == 0 ? ": " : ", ") + SentAs(item->Attachements.Item(i));
    }
    return report;
}

std::vector<std::string> PollItems(THostSession& session, host::TItemStore& store,
                                   const std::vector<std::int64_t>& ids) {
    std::vector<std::string> report;
    for (const std::int64_t id : ids.empty() ? store.UnsettledOutgoingIds() : ids) {
        const host::TStoredItem stored = store.Load(id);
        const host::TCommItemData& item = *stored.Item;
        if (stored.Direction != host::TItemDirection::Outgoing || !HasSentAttachment(item) ||
            (IsSettled(item) && ids.empty())) {
            continue;
        }
        session.Provider().RetreiveDeliveryState(stored.Item);
        store.Update(id, item);
        report.push_back("item " + std::to_string(id) + ": " + StateName(item.DeliveryState));
    }
    return report;
}

std::vector<std::string> RetrieveDocuments(THostSession& session, host::TItemStore& store) {
    host::TCustomCommunicationProviderComInstance& provider = session.Provider();
    const auto logger = session.Host().GetEventLogger();
    // A document that another run stores after this one began is that run's to confirm: confirming it here
    // as well would make the other run's own confirmation fail. One stored earlier may be left unconfirmed by
    // a run that died, so it is confirmed again.
    const std::int64_t lastIdBeforeStart = store.LastId();
    std::shared_ptr<host::INxCommItemDataList> items;
    provider.RetreiveMessages(items, logger);
    if (!items || items->Count() == 0) {
        return {};
    }
    // Everything is stored before anything is confirmed: a document the Box forgets must be in our database.
    // A document stored before is confirmed, not stored twice: the database's unique key decides.
    const auto fresh = std::make_shared<host::TCommItemDataList>();
    const auto earlier = std::make_shared<host::TCommItemDataList>();
    std::vector<std::pair<std::int64_t, bool>> stored;
    session.Host().GetDatabase()->InTransaction([&] {
        for (int i = 0; i < items->Count(); ++i) {
            const auto item = std::dynamic_pointer_cast<host::TCommItemData>(items->Item(i));
            stored.push_back(store.AddIncomingOnce(*item));
            const auto& [id, isNew] = stored.back();
            if (isNew) {
                fresh->Add(item);
            } else if (id <= lastIdBeforeStart) {
                earlier->Add(item);
            }
        }
    });
    provider.RetreivedMessagesStored(fresh, logger);
    const bool confirmedEarlier = ConfirmStoredBefore(provider, earlier, logger);
    std::vector<std::string> report;
    for (int i = 0; i < items->Count(); ++i) {
        const auto& item = dynamic_cast<const host::TCommItemData&>(*items->Item(i));
        const auto& [id, isNew] = stored[static_cast<std::size_t>(i)];
        report.push_back("item " + std::to_string(id) + ": " + item.Subject + " from " + item.SenderAddress +
                         StoredNote(isNew, id <= lastIdBeforeStart, confirmedEarlier));
    }
    return report;
}

} // namespace hostapp
