#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"
#include "host/core/Clock.hpp"
#include "host/core/Interface.hpp"
#include "host/core/NamedVariantList.hpp"
#include "host/core/Stream.hpp"
#include "host/core/StringData.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Send and delivery states of items and attachments. 1 to 3 are the states every host knows; 4 and 5 are
// extensions (see "Extensions of the host contract" in the README), written through the same setters.
// An attachment is in doubt (send state) while its upload is under way and after an upload that went out
// without an answer that decides it: the network may hold it, so it must not go out again unasked. Its
// delivery is unknown when the network took it without a reference to ask about it by: it is neither done
// nor failed, and nobody can ask.
enum : int { cisNone = 0, cisInProgress = 1, cisDone = 2, cisFailed = 3, cisInDoubt = 4, cisUnknown = 5 };

// Body formats of an item.
enum : int { cbfPlainText = 0, cbfHTML = 5 };

// One communication item as a provider sees it: what to send, where to, and what became of it. Identifiers
// and addresses cross this interface in string-data form. Indexes run from 0; an index out of range raises
// host::Exception.
class HOST_API INxCommItemData {
public:
    virtual ~INxCommItemData();

    // The operations every host offers, in the order of its interface: a module calls them by their place.
    virtual void SetSendState(int state) = 0;
    virtual void SetExternalIdentifier(const TStringData& identifier) = 0;
    virtual void SetSendTime(TDateTime moment) = 0;

    virtual int GetAttachmentCount() const = 0;
    // Writes the attachment's bytes to `content` and returns its reference and its file name.
    virtual void GetAttachmentContent(int index, TStream& content, TStringData& reference,
                                      TStringData& fileName) const = 0;
    // The attachment's meta values: a serialised TNamedVariantList (empty when it has none).
    virtual TBytes GetAttachmentMetaValues(int index) const = 0;
    virtual TStringData GetAttachmentExternalIdentifier(int index) const = 0;
    virtual void SetAttachmentExternalIdentifier(int index, const TStringData& identifier) = 0;
    virtual int GetAttachmentDeliveryState(int index) const = 0;
    virtual void SetAttachmentSendState(int index, int state) = 0;
    virtual void SetAttachmentDeliveryState(int index, int state) = 0;

    virtual int GetRecipientCount() const = 0;
    virtual TStringData GetRecipientAddress(int index) const = 0;

    virtual int GetDeliveryState() const = 0;
    virtual void SetDeliveryState(int state) = 0;
    virtual void SetDeliveryStateTime(TDateTime moment) = 0;

    // An object the provider keeps with the item until the host has stored it.
    virtual std::shared_ptr<IInterface> GetSource() const = 0;
    virtual void SetSource(std::shared_ptr<IInterface> source) = 0;

    // Extensions of this host, after the operations above so that their places stay where every host has
    // them. Each has a default that keeps a host without it working.

    // The item's external identifier. Default: empty, which a provider takes for an item it did not make.
    virtual TStringData GetExternalIdentifier() const;
    // The attachment's send state. Default: cisNone, so that a provider goes by the external identifier
    // alone to tell what went out.
    virtual int GetAttachmentSendState(int index) const;
    // Writes the attachment's send state and external identifier to lasting storage before the provider goes
    // on: the in-doubt mark set just before an upload must survive a process that dies during it. Default:
    // nothing; the host then keeps what it stores after the operation.
    virtual void WriteAttachmentStateThrough(int index);
};

class HOST_API INxCommItemDataList {
public:
    virtual ~INxCommItemDataList();
    virtual int Count() const = 0;
    virtual std::shared_ptr<INxCommItemData> Item(int index) const = 0;
};

class HOST_API TAttachement {
public:
    TAttachement();
    ~TAttachement();

    const std::string& FileName() const noexcept { return FFileName; }
    void SetFileName(std::string fileName) { FFileName = std::move(fileName); }
    // The attachment's content, written and read in place.
    TMemoryStream& GetData() noexcept { return FData; }
    const TMemoryStream& GetData() const noexcept { return FData; }

    std::string Reference;
    TBytes MetaValues;
    std::string ExternalIdentifier;
    int SendState = cisNone;
    int DeliveryState = cisNone;

private:
    std::string FFileName;
    TMemoryStream FData;
};

class HOST_API TAttachementList {
public:
    TAttachementList();
    ~TAttachementList();
    TAttachement& Add();
    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    TAttachement& Item(int index);
    const TAttachement& Item(int index) const;

private:
    std::vector<std::unique_ptr<TAttachement>> FItems;
};

class HOST_API TRecipient {
public:
    const std::string& Address() const noexcept { return FAddress; }
    void SetAddress(std::string address) { FAddress = std::move(address); }

private:
    std::string FAddress;
};

class HOST_API TRecipientList {
public:
    TRecipientList();
    ~TRecipientList();
    TRecipient& Add();
    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    TRecipient& Item(int index);
    const TRecipient& Item(int index) const;

private:
    std::vector<std::unique_ptr<TRecipient>> FItems;
};

// The host's item: the interface above plus the values that retrieval fills in. Texts are kept plain here and
// converted at the interface.
class TCommItemData;

// The host, told of an attachment state a provider asks to have written through at once (before it goes on,
// so that a process that dies meanwhile leaves the state on record).
class HOST_API IAttachmentObserver {
public:
    virtual ~IAttachmentObserver();
    virtual void AttachmentChanged(const TCommItemData& item, int index) = 0;
};

class HOST_API TCommItemData : public INxCommItemData {
public:
    TCommItemData();
    ~TCommItemData() override;

    void SetSendState(int state) override { SendState = state; }
    void SetExternalIdentifier(const TStringData& identifier) override;
    void SetSendTime(TDateTime moment) override { SendTime = moment; }
    int GetAttachmentCount() const override { return Attachements.Count(); }
    void GetAttachmentContent(int index, TStream& content, TStringData& reference,
                              TStringData& fileName) const override;
    TBytes GetAttachmentMetaValues(int index) const override;
    TStringData GetAttachmentExternalIdentifier(int index) const override;
    void SetAttachmentExternalIdentifier(int index, const TStringData& identifier) override;
    int GetAttachmentDeliveryState(int index) const override;
    void SetAttachmentSendState(int index, int state) override;
    void SetAttachmentDeliveryState(int index, int state) override;
    int GetRecipientCount() const override { return Recipients.Count(); }
    TStringData GetRecipientAddress(int index) const override;
    int GetDeliveryState() const override { return DeliveryState; }
    void SetDeliveryState(int state) override { DeliveryState = state; }
    void SetDeliveryStateTime(TDateTime moment) override { DeliveryStateTime = moment; }
    std::shared_ptr<IInterface> GetSource() const override { return FSource; }
    void SetSource(std::shared_ptr<IInterface> source) override { FSource = std::move(source); }
    TStringData GetExternalIdentifier() const override;
    int GetAttachmentSendState(int index) const override;
    void WriteAttachmentStateThrough(int index) override;

    // Values that the host keeps for processing a retrieved item (bill, owner, task preset, action type).
    TNamedVariantList& GetMetaProcessingValues() noexcept { return FMetaProcessingValues; }
    const TNamedVariantList& GetMetaProcessingValues() const noexcept { return FMetaProcessingValues; }

    std::optional<TDateTime> Date;
    std::string IdentifierText;
    std::string Subject;
    std::string SenderAddress;
    std::string Body;
    int BodyFormat = cbfPlainText;
    TBytes MetaData;
    TRecipientList Recipients;
    TAttachementList Attachements;
    int SendState = cisNone;
    std::optional<TDateTime> SendTime;
    int DeliveryState = cisNone;
    std::optional<TDateTime> DeliveryStateTime;
    // Tells `observer` of every attachment state a provider asks to have written through, until it is set to
    // nothing; the host keeps the observer alive meanwhile (see TItemStore::WriteAttachmentChangesThrough).
    void SetAttachmentObserver(IAttachmentObserver* observer) noexcept { FObserver = observer; }

private:
    IAttachmentObserver* FObserver = nullptr;
    TNamedVariantList FMetaProcessingValues;
    std::shared_ptr<IInterface> FSource;
};

class HOST_API TCommItemDataList : public INxCommItemDataList {
public:
    TCommItemDataList();
    ~TCommItemDataList() override;

    int Count() const override { return static_cast<int>(FItems.size()); }
    std::shared_ptr<INxCommItemData> Item(int index) const override;
    std::shared_ptr<TCommItemData> ItemData(int index) const;

    // Appends a new, empty item and returns it.
    std::shared_ptr<TCommItemData> Add();
    void Add(std::shared_ptr<TCommItemData> item);
    void Delete(int index);

private:
    std::vector<std::shared_ptr<TCommItemData>> FItems;
};

} // namespace host
