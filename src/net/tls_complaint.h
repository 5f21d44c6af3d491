#pragma once

// Why the broker's certificate was not trusted, in OpenSSL's words ("unable to
// get local issuer certificate", "certificate has expired"): the library's own
// log says only "certificate verify failed".

#include <QString>

// `ssl` is the connection's OpenSSL object (mosquitto_ssl_get); empty when the
// check passed or OpenSSL is not loaded. OpenSSL is looked up among the
// libraries already loaded (libmosquitto brings it), never loaded for this.
QString tlsVerifyComplaint(void* ssl);
