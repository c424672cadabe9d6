/*
 * Turns a participant's JSON record into the answering insurer's TResponder, and hands the
 * building of the response to the 4.5 or the 5.0 builder according to the request's version.
 */
#include "simcommon/InvoiceResponse.hpp"

namespace simcommon {

namespace {

std::string Member(const boost::json::object& record, const char* key) {
    const boost::json::value* value = record.if_contains(key);
    // A missing or non-string member yields an empty string instead of throwing.
    return value && value->is_string() ? std::string(value->as_string()) : std::string{};
}

} // namespace

TResponder ResponderOf(const boost::json::object& participant) {
    return {Member(participant, "glnReceiver"), Member(participant, "name"), Member(participant, "street"),
            Member(participant, "zipCode"), Member(participant, "town")};
}

std::string MakeInvoiceResponse(const TRequestFacts& request, TAnswer answer, const TResponder& responder) {
    // Any version other than V500 gets the 4.5 answer.
    return request.Version == TInvoiceVersion::V500 ? MakeResponse500(request, answer, responder)
                                                    : MakeResponse450(request, answer, responder);
}

} // namespace simcommon
