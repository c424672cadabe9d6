#pragma once

#include <curl/curl.h>

namespace hostapp {

// The functions of libcurl that the e-mail alerts use. libcurl and what it needs (GnuTLS, Kerberos, LDAP, SSH
// and more, about thirty libraries) cost every process several milliseconds to load and start, and only
// the commands and the service that mail or check a mail server's address use it: it is loaded then.
struct TCurlLibrary {
    decltype(&curl_easy_init) EasyInit;
    decltype(&curl_easy_setopt) EasySetopt;
    decltype(&curl_easy_perform) EasyPerform;
    decltype(&curl_easy_cleanup) EasyCleanup;
    decltype(&curl_easy_strerror) EasyStrerror;
    decltype(&curl_slist_append) SlistAppend;
    decltype(&curl_slist_free_all) SlistFreeAll;
    decltype(&curl_url) Url;
    decltype(&curl_url_cleanup) UrlCleanup;
    decltype(&curl_url_get) UrlGet;
    decltype(&curl_url_set) UrlSet;
    decltype(&curl_free) Free;
};

// libcurl, loaded and initialised on the first call and kept for the life of the process; raises
// host::Exception when it cannot be loaded.
const TCurlLibrary& Curl();

} // namespace hostapp
