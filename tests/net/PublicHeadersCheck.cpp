// Code that uses the host's HTTPS client sees none of the libraries it is built on: the public headers of the
// host's net layer pull in no Asio, Beast or OpenSSL header. Every header of those libraries includes its
// configuration header, whose guard would be defined here; the check fails the build, not a test run.
#include "host/net/HTTPMessages.hpp"
#include "host/net/HTTPUtils.hpp"
#include "host/net/MultiPartFormData.hpp"
#include "host/net/Pkcs12.hpp"
#include "host/net/SSLHTTP.hpp"
#include "host/net/TrustStore.hpp"

#if defined(BOOST_ASIO_DETAIL_CONFIG_HPP)
#error "A public header of host/net includes Asio"
#endif
#if defined(BOOST_BEAST_CORE_DETAIL_CONFIG_HPP)
#error "A public header of host/net includes Beast"
#endif
#if defined(OPENSSL_E_OS2_H)
#error "A public header of host/net includes OpenSSL"
#endif
