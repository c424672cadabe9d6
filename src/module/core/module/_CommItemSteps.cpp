/*
 * Reads and updates the send and delivery states of a host communication item and its attachments,
 * for both provider modes. NeedsSending decides per attachment: it builds on WasSent and raises,
 * using AttachmentLabel's text, for an attachment in doubt. MarkItemSent and
 * ApplyCombinedDeliveryState then fold the attachments' states into the item's own.
 */
#include "module/_CommItemSteps.hpp"

#include "host/core/StringData.hpp"
#include "module/_MediPortExceptions.hpp"
#include "module/_dmMediPortMain.hpp"

namespace medidata {

std::string ReceiverOf(const host::INxCommItemData& AItem) {
    return AItem.GetRecipientCount() > 0 ? host::StringDataToStr(AItem.GetRecipientAddress(0), true)
                                         : std::string();
}

TAttachmentParts ReadAttachmentParts(const host::INxCommItemData& AItem, int AIndex) {
    host::TMemoryStream content;
    host::TStringData reference;
    host::TStringData fileName;
    // One call fills the content, the reference and the file name; the file name is not used here.
    AItem.GetAttachmentContent(AIndex, content, reference, fileName);
    TAttachmentParts parts{content.Bytes(), host::StringDataToStr(reference, true),
                           std::make_unique<host::TNamedVariantList>()};
    // The list is always created, so callers get an empty list rather than none when the block is
    // empty.
    const host::TBytes metaBlock = AItem.GetAttachmentMetaValues(AIndex);
    if (!metaBlock.empty()) {
        host::TMemoryStream stream(metaBlock);
        parts.MetaValues->LoadFromStream(stream);
    }
    return parts;
}

std::string AttachmentLabel(const host::INxCommItemData& AItem, int AIndex) {
    host::TMemoryStream content;
    host::TStringData reference;
    host::TStringData fileName;
    // The content is fetched only because the same call yields the file name; index 0 without a
    // name gives "attachment 1".
    AItem.GetAttachmentContent(AIndex, content, reference, fileName);
    const std::string name = host::StringDataToStr(fileName, true);
    return "attachment " + std::to_string(AIndex + 1) + (name.empty() ? std::string() : " (" + name + ")");
}

bool WasSent(const host::INxCommItemData& AItem, int AIndex) {
    // Either sign is enough: an attachment with an external identifier counts as sent even when
    // its state is not done.
    return AItem.GetAttachmentSendState(AIndex) == host::cisDone ||
           !host::StringDataToStr(AItem.GetAttachmentExternalIdentifier(AIndex), true).empty();
}

bool NeedsSending(const host::INxCommItemData& AItem, int AIndex) {
    // This check runs before the in-doubt check, so an in-doubt attachment that already has an
    // identifier or the done state is skipped without raising.
    if (WasSent(AItem, AIndex)) {
        return false;
    }
    if (AItem.GetAttachmentSendState(AIndex) == host::cisInDoubt) {
        throw EMediPortException(
            "This item's " + AttachmentLabel(AItem, AIndex) +
            " may already be at MediData: it went out earlier, and no answer said whether "
            "it was taken (the answer was lost, or was a server error). It is not sent "
            "again unasked; check first whether it arrived.");
    }
    return true;
}

void MarkItemSent(host::INxCommItemData& AItem, bool AUploaded) {
    // An item without attachments keeps its external identifier as it was.
    if (AItem.GetAttachmentCount() > 0) {
        AItem.SetExternalIdentifier(AItem.GetAttachmentExternalIdentifier(0));
    }
    AItem.SetSendState(host::cisDone);
    if (AUploaded) {
        AItem.SetSendTime(host::Now());
    }
}

void ApplyCombinedDeliveryState(host::INxCommItemData& AItem) {
    int combined = host::cisDone;
    // Trace for any other state X: done, unknown, X gives X; done, unknown, done gives unknown; no
    // attachments leave done.
    for (int index = 0; index < AItem.GetAttachmentCount(); ++index) {
        const int state = AItem.GetAttachmentDeliveryState(index);
        if (state == host::cisUnknown) {
            combined = host::cisUnknown;
        } else if (state != host::cisDone) {
            combined = state;
            break;
        }
    }
    if (AItem.GetDeliveryState() != combined) {
        AItem.SetDeliveryState(combined);
        AItem.SetDeliveryStateTime(host::Now());
    }
}

void AddBillAnswerValues(host::TNamedVariantList& AValues) {
    // A value of 0 or below leaves the key unset rather than writing it.
    if (const std::int64_t preset = dmMediPortMain->GetMediPortBillAnswereJournalTaskPresetDBID();
        preset > 0) {
        AValues.SetValue("taskpresetid", preset);
    }
    if (const std::int64_t actionType = dmMediPortMain->GetMediPortBillAnswereActionTypeDBID();
        actionType > 0) {
        AValues.SetValue("actiontypeid", actionType);
    }
}

} // namespace medidata
