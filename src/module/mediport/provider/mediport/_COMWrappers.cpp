/*
 * Turns each MediPort COM property or call into a plain C++ call that throws when the returned
 * status signals failure. TOleServer holds one interface. On the first DefaultInterface call it
 * creates the object through the COM run time from its class ID, unless ConnectTo has already
 * attached one. The typed wrappers forward to that interface. Reads go through Get, which starts
 * from a value-initialised out parameter, checks the status with OleCheck and then returns the
 * value. Mailbox calls that take a TCOMDocument pass that document's interface, creating a fresh
 * document object if the wrapper holds none.
 */
#include "mediport/_COMWrappers.hpp"

namespace medidata::mediport {

namespace {

using host::com::OleCheck;

// The value starts value-initialised, so an integer is 0 and a shared_ptr empty. OleCheck throws
// on a failing status before anything is returned, so callers never see a half-filled value.
template <typename TValue, typename TGetter> TValue Get(TGetter&& getter) {
    TValue value{};
    OleCheck(getter(value));
    return value;
}

} // namespace

// Creation is tried only while nothing is held. If the created object does not expose TInterface,
// the cast yields null, the assertion is raised, and nothing is kept, so the next call tries
// creation again.
template <typename TInterface> const std::shared_ptr<TInterface>& TOleServer<TInterface>::DefaultInterface() {
    if (!FDefaultInterface) {
        std::shared_ptr<host::com::IUnknown> object;
        OleCheck(host::com::CoCreateInstance(FClassID, object));
        FDefaultInterface = std::dynamic_pointer_cast<TInterface>(object);
    }
    // This test also catches a created object whose cast to TInterface failed, not just a failed
    // creation.
    if (!FDefaultInterface) {
        throw host::EAssertionFailed(
            "DefaultInterface ist NULL. Die Komponente ist nicht mit dem Server verbunden. "
            "Sie mÃ¼ssen vor dieser Operation \"Connect\" oder \"ConnectTo\" aufrufen");
    }
    return FDefaultInterface;
}

// The member template is defined in this file, so these three are the only instantiations other
// files can link against.
template class TOleServer<ICOMDocument>;
template class TOleServer<ICOMDocumentCollection>;
template class TOleServer<ICOMMailbox>;

std::string TCOMDocument::XmlContent() {
    return Get<std::string>([&](std::string& value) { return DefaultInterface()->get_XmlContent(value); });
}
void TCOMDocument::SetXmlContent(const std::string& value) {
    OleCheck(DefaultInterface()->set_XmlContent(value));
}
std::string TCOMDocument::ReceiverEan() {
    return Get<std::string>([&](std::string& value) { return DefaultInterface()->get_ReceiverEan(value); });
}
void TCOMDocument::SetReceiverEan(const std::string& value) {
    OleCheck(DefaultInterface()->set_ReceiverEan(value));
}
std::string TCOMDocument::SenderDocID() {
    return Get<std::string>([&](std::string& value) { return DefaultInterface()->get_senderDocID(value); });
}
void TCOMDocument::SetSenderDocID(const std::string& value) {
    OleCheck(DefaultInterface()->set_senderDocID(value));
}
void TCOMDocument::SetPrintCenter(WordBool value) {
    OleCheck(DefaultInterface()->set_PrintCenter(value));
}
void TCOMDocument::SetPrintLanguage(std::int32_t value) {
    OleCheck(DefaultInterface()->set_PrintLanguage(value));
}
std::int32_t TCOMDocument::Mdid() {
    return Get<std::int32_t>([&](std::int32_t& value) { return DefaultInterface()->get_mdid(value); });
}
void TCOMDocument::SetMdid(std::int32_t value) {
    OleCheck(DefaultInterface()->set_mdid(value));
}
// Any non-zero WordBool counts as true. Comparing against zero, rather than against one particular
// true value, accepts whichever non-zero value the server returns.
bool TCOMDocument::MdidExists() {
    return Get<WordBool>([&](WordBool& value) { return DefaultInterface()->get_MdidExists(value); }) != 0;
}
std::int32_t TCOMDocument::TransferStatus() {
    return Get<std::int32_t>(
        [&](std::int32_t& value) { return DefaultInterface()->get_TransferStatus(value); });
}
host::TDateTime TCOMDocument::DateReceived() {
    return Get<host::TDateTime>(
        [&](host::TDateTime& value) { return DefaultInterface()->get_DateReceived(value); });
}
std::string TCOMDocument::SenderEan() {
    return Get<std::string>([&](std::string& value) { return DefaultInterface()->get_senderEan(value); });
}
std::string TCOMDocument::Subject() {
    return Get<std::string>([&](std::string& value) { return DefaultInterface()->get_Subject(value); });
}
void TCOMDocument::ExtractValuesFromXml(const std::shared_ptr<ICOMSchemaCollection>& schemas) {
    OleCheck(DefaultInterface()->ExtractValuesFromXml(schemas));
}

std::int32_t TCOMDocumentCollection::Count() {
    return Get<std::int32_t>([&](std::int32_t& value) { return DefaultInterface()->get_Count(value); });
}
// The document comes back as a bare interface. To use the typed accessors, attach it to a
// TCOMDocument with ConnectTo, as retrieval does.
std::shared_ptr<ICOMDocument> TCOMDocumentCollection::Item(std::int32_t index) {
    return Get<std::shared_ptr<ICOMDocument>>(
        [&](std::shared_ptr<ICOMDocument>& value) { return DefaultInterface()->Item(index, value); });
}

bool TCOMMailbox::IsConnected() {
    return Get<WordBool>([&](WordBool& value) { return DefaultInterface()->get_IsConnected(value); }) != 0;
}
void TCOMMailbox::Connect1(const std::string& application, const std::string& senderEan,
                           const std::string& certificateEan, WordBool test, std::int32_t timeout) {
    OleCheck(DefaultInterface()->Connect1(application, senderEan, certificateEan, test, timeout));
}
void TCOMMailbox::Disconnect1() {
    OleCheck(DefaultInterface()->Disconnect1());
}
std::shared_ptr<ICOMSchemaCollection> TCOMMailbox::Schemas() {
    return Get<std::shared_ptr<ICOMSchemaCollection>>(
        [&](std::shared_ptr<ICOMSchemaCollection>& value) { return DefaultInterface()->get_Schemas(value); });
}
std::shared_ptr<ICOMPartnerCollection> TCOMMailbox::Partners() {
    return Get<std::shared_ptr<ICOMPartnerCollection>>([&](std::shared_ptr<ICOMPartnerCollection>& value) {
        return DefaultInterface()->get_Partners(value);
    });
}
// document.DefaultInterface() creates a new document object if the wrapper was never attached or
// filled, so the document must be prepared on the same wrapper.
void TCOMMailbox::SendDocument(TCOMDocument& document, std::int32_t timeout) {
    OleCheck(DefaultInterface()->SendDocument(document.DefaultInterface(), timeout));
}
void TCOMMailbox::UpdateDocumentStatus(TCOMDocument& document, std::int32_t timeout) {
    OleCheck(DefaultInterface()->UpdateDocumentStatus(document.DefaultInterface(), timeout));
}
std::shared_ptr<ICOMDocumentCollection> TCOMMailbox::GetReceivedDocumentList(std::int32_t timeout) {
    return Get<std::shared_ptr<ICOMDocumentCollection>>([&](std::shared_ptr<ICOMDocumentCollection>& value) {
        return DefaultInterface()->GetReceivedDocumentList(timeout, value);
    });
}
// Unlike the neighbouring calls, this one takes the bare interface, as it arrives from the
// received-document collection.
void TCOMMailbox::GetDocumentContent(const std::shared_ptr<ICOMDocument>& document, std::int32_t timeout) {
    OleCheck(DefaultInterface()->GetDocumentContent(document, timeout));
}
void TCOMMailbox::AcknowledgeDocument(TCOMDocument& document, std::int32_t timeout) {
    OleCheck(DefaultInterface()->AcknowledgeDocument(document.DefaultInterface(), timeout));
}

// An unknown EAN is reported as S_OK with an empty partner, so the answer comes from the pointer;
// only a failing status throws.
bool IsPartner(ICOMPartnerCollection& partners, const std::string& ean) {
    std::shared_ptr<ICOMPartner> partner;
    OleCheck(partners.Item(ean, partner));
    return partner != nullptr;
}

} // namespace medidata::mediport
