#pragma once

#include "host/com/ComRuntime.hpp"
#include "host/core/Clock.hpp"

#include <cstdint>
#include <memory>
#include <string>

// The automation interface of MediData's MediPort client as the module uses it: a mailbox that logs a
// practice on, sends and receives documents; documents with their properties; collections of received
// documents, of schemas and of partners. Every method returns a COM status; values come back through
// reference parameters.
namespace medidata::mediport {

using host::com::HRESULT;
using host::com::WordBool;

inline constexpr const char* CLASS_COMMailbox = "{92D2806C-15D3-4FD7-8946-209A0364B91D}";
inline constexpr const char* CLASS_COMDocumentCollection = "{76EE8477-C7D6-4563-A9DB-7861BE0151BC}";
inline constexpr const char* CLASS_COMDocument = "{4670E53A-88B5-4270-8EF8-5ABFD9E3D895}";
inline constexpr const char* IID_ICOMMailbox = "{B9FAE698-AAC1-33EB-8155-F73421D7E4F5}";
inline constexpr const char* IID_ICOMDocumentCollection = "{403002AC-566A-3039-98B8-93A30A14C6D2}";
inline constexpr const char* IID_ICOMDocument = "{F94E4624-3785-3B5B-A6D2-5984759CEC69}";

// The languages a document can be printed in (ICOMDocument::PrintLanguage): Windows primary language
// identifiers.
enum TPrintLanguage : std::int32_t {
    plGerman = 7,
    plEnglish = 9,
    plFrench = 12,
    plItalian = 16,
};

// A document's TransferStatus is a single bit. These bits tell that its transfer is done, and these that it
// failed; the others tell nothing the host keeps.
inline constexpr std::int32_t TransferStatusesDone =
    2 | 8 | 16 | 32 | 64 | 128 | 256 | 512 | 1024 | 4096 | 8192 | 16384 | 4194304;
inline constexpr std::int32_t TransferStatusesFailed = 4 | 2048 | 32768 | 65536 | 131072 | 262144 | 524288;

// Schemas the client knows; only passed back to it.
class ICOMSchemaCollection : public host::com::IUnknown {};

class ICOMPartner : public host::com::IUnknown {
public:
    virtual HRESULT get_Ean(std::string& value) = 0;
};

class ICOMPartnerCollection : public host::com::IUnknown {
public:
    // The partner with the EAN; S_OK with no partner when there is none.
    virtual HRESULT Item(const std::string& ean, std::shared_ptr<ICOMPartner>& partner) = 0;
};

class ICOMDocument : public host::com::IUnknown {
public:
    virtual HRESULT get_XmlContent(std::string& value) = 0;
    virtual HRESULT set_XmlContent(const std::string& value) = 0;
    virtual HRESULT get_ReceiverEan(std::string& value) = 0;
    virtual HRESULT set_ReceiverEan(const std::string& value) = 0;
    virtual HRESULT get_senderDocID(std::string& value) = 0;
    virtual HRESULT set_senderDocID(const std::string& value) = 0;
    virtual HRESULT get_PrintCenter(WordBool& value) = 0;
    virtual HRESULT set_PrintCenter(WordBool value) = 0;
    // One of TPrintLanguage.
    virtual HRESULT get_PrintLanguage(std::int32_t& value) = 0;
    virtual HRESULT set_PrintLanguage(std::int32_t value) = 0;
    virtual HRESULT get_mdid(std::int32_t& value) = 0;
    virtual HRESULT set_mdid(std::int32_t value) = 0;
    virtual HRESULT get_MdidExists(WordBool& value) = 0;
    virtual HRESULT get_TransferStatus(std::int32_t& value) = 0;
    virtual HRESULT get_DateReceived(host::TDateTime& value) = 0;
    virtual HRESULT get_senderEan(std::string& value) = 0;
    virtual HRESULT get_Subject(std::string& value) = 0;
    // Fills the properties from XmlContent.
    virtual HRESULT ExtractValuesFromXml(const std::shared_ptr<ICOMSchemaCollection>& schemas) = 0;
};

class ICOMDocumentCollection : public host::com::IUnknown {
public:
    virtual HRESULT get_Count(std::int32_t& value) = 0;
    virtual HRESULT Item(std::int32_t index, std::shared_ptr<ICOMDocument>& document) = 0;
};

class ICOMMailbox : public host::com::IUnknown {
public:
    virtual HRESULT get_IsConnected(WordBool& value) = 0;
    virtual HRESULT Connect1(const std::string& application, const std::string& senderEan,
                             const std::string& certificateEan, WordBool test, std::int32_t timeout) = 0;
    virtual HRESULT Disconnect1() = 0;
    virtual HRESULT get_Schemas(std::shared_ptr<ICOMSchemaCollection>& value) = 0;
    virtual HRESULT get_Partners(std::shared_ptr<ICOMPartnerCollection>& value) = 0;
    virtual HRESULT SendDocument(const std::shared_ptr<ICOMDocument>& document, std::int32_t timeout) = 0;
    virtual HRESULT UpdateDocumentStatus(const std::shared_ptr<ICOMDocument>& document,
                                         std::int32_t timeout) = 0;
    virtual HRESULT GetReceivedDocumentList(std::int32_t timeout,
                                            std::shared_ptr<ICOMDocumentCollection>& documents) = 0;
    virtual HRESULT GetDocumentContent(const std::shared_ptr<ICOMDocument>& document,
                                       std::int32_t timeout) = 0;
    virtual HRESULT AcknowledgeDocument(const std::shared_ptr<ICOMDocument>& document,
                                        std::int32_t timeout) = 0;
};

} // namespace medidata::mediport
