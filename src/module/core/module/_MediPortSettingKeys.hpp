#pragma once

// The keys under which the module's settings are stored, all in the section "MediPort". Stored data depends
// on them: never rename one.
namespace medidata {

inline constexpr const char* KeyMode = "Mode";
inline constexpr const char* KeyBaseURL = "BaseURL";
inline constexpr const char* KeyUsername = "MediDataUsername";
inline constexpr const char* KeyPassword = "MediDataPassword";
inline constexpr const char* KeyClientID = "ClientID";
inline constexpr const char* KeyCertPassword = "CertPassword";
inline constexpr const char* KeyCertRelease = "CertRelease";
inline constexpr const char* KeyTestMode = "TestMode";
inline constexpr const char* KeyAutoEnablePrintCenter = "AutoEnablePrintCenter";
inline constexpr const char* KeyEnablePrintCenter = "EnablePrintCenter";
inline constexpr const char* KeyRetrMessages = "RetrMessages";
inline constexpr const char* KeyJournalTaskPreset = "JournalTaskPresetDBID";
inline constexpr const char* KeyActionType = "BillAnswereActionTypeDBID";
inline constexpr const char* KeyPartnerAssignment = "PartnerAssignmentID";
inline constexpr const char* KeyCertificateEan = "CertificateEan";
inline constexpr const char* KeySenderEan = "SenderEan";

} // namespace medidata
