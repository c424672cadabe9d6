#pragma once

#include <libpq-fe.h>

namespace host::db {

// The functions of libpq that the PostgreSQL back end uses. libpq and what it needs (Kerberos, LDAP, GnuTLS,
// SASL and more, about twenty libraries) cost every process a few milliseconds to load and start, and a
// practice on SQLite never uses it: it is loaded when a PostgreSQL database is first opened.
struct TLibpq {
    decltype(&PQclear) Clear;
    decltype(&PQconnectdb) Connectdb;
    decltype(&PQconninfoFree) ConninfoFree;
    decltype(&PQconninfoParse) ConninfoParse;
    decltype(&PQconsumeInput) ConsumeInput;
    decltype(&PQerrorMessage) ErrorMessage;
    decltype(&PQexec) Exec;
    decltype(&PQexecParams) ExecParams;
    decltype(&PQexecPrepared) ExecPrepared;
    decltype(&PQfinish) Finish;
    decltype(&PQfreemem) Freemem;
    decltype(&PQftype) Ftype;
    decltype(&PQgetisnull) Getisnull;
    decltype(&PQgetlength) Getlength;
    decltype(&PQgetvalue) Getvalue;
    decltype(&PQnfields) Nfields;
    decltype(&PQnotifies) Notifies;
    decltype(&PQntuples) Ntuples;
    decltype(&PQprepare) Prepare;
    decltype(&PQreset) Reset;
    decltype(&PQresultErrorField) ResultErrorField;
    decltype(&PQresultErrorMessage) ResultErrorMessage;
    decltype(&PQresultStatus) ResultStatus;
    decltype(&PQsocket) Socket;
    decltype(&PQstatus) Status;
    decltype(&PQtransactionStatus) TransactionStatus;
    decltype(&PQunescapeBytea) UnescapeBytea;
};

// libpq, loaded on the first call and kept for the life of the process; raises host::Exception when it
// cannot be loaded.
const TLibpq& Libpq();

} // namespace host::db
