#include "host/db/Libpq.hpp"

#include "host/core/Exception.hpp"
#include "host/platform/Platform.hpp"

#include <string>

namespace host::db {

namespace {

// libpq's name as its Debian package installs it (the soname of its ABI).
constexpr const char* LibpqName = "libpq.so.5";

template <typename TFunction>
void Resolve(platform::TLibraryHandle library, const char* name, TFunction& function) {
    function = reinterpret_cast<TFunction>(platform::GetProcAddress(library, name));
    if (function == nullptr) {
        throw Exception(std::string(LibpqName) + " has no function " + name);
    }
}

TLibpq Load() {
    // Never unloaded: connections and results of libpq may live as long as the process.
    const platform::TLibraryHandle library = platform::LoadLibrary(LibpqName);
    TLibpq libpq{};
    Resolve(library, "PQclear", libpq.Clear);
    Resolve(library, "PQconnectdb", libpq.Connectdb);
    Resolve(library, "PQconninfoFree", libpq.ConninfoFree);
    Resolve(library, "PQconninfoParse", libpq.ConninfoParse);
    Resolve(library, "PQconsumeInput", libpq.ConsumeInput);
    Resolve(library, "PQerrorMessage", libpq.ErrorMessage);
    Resolve(library, "PQexec", libpq.Exec);
    Resolve(library, "PQexecParams", libpq.ExecParams);
    Resolve(library, "PQexecPrepared", libpq.ExecPrepared);
    Resolve(library, "PQfinish", libpq.Finish);
    Resolve(library, "PQfreemem", libpq.Freemem);
    Resolve(library, "PQftype", libpq.Ftype);
    Resolve(library, "PQgetisnull", libpq.Getisnull);
    Resolve(library, "PQgetlength", libpq.Getlength);
    Resolve(library, "PQgetvalue", libpq.Getvalue);
    Resolve(library, "PQnfields", libpq.Nfields);
    Resolve(library, "PQnotifies", libpq.Notifies);
    Resolve(library, "PQntuples", libpq.Ntuples);
    Resolve(library, "PQprepare", libpq.Prepare);
    Resolve(library, "PQreset", libpq.Reset);
    Resolve(library, "PQresultErrorField", libpq.ResultErrorField);
    Resolve(library, "PQresultErrorMessage", libpq.ResultErrorMessage);
    Resolve(library, "PQresultStatus", libpq.ResultStatus);
    Resolve(library, "PQsocket", libpq.Socket);
    Resolve(library, "PQstatus", libpq.Status);
    Resolve(library, "PQtransactionStatus", libpq.TransactionStatus);
    Resolve(library, "PQunescapeBytea", libpq.UnescapeBytea);
    return libpq;
}

} // namespace

const TLibpq& Libpq() {
    // A load that failed is tried again at the next call: the initialisation of a static that throws is.
    static const TLibpq libpq = Load();
    return libpq;
}

} // namespace host::db
