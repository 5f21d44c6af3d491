/*
 * Asks OpenSSL why a certificate check failed, through two functions found at run time, so this
 * code needs no OpenSSL headers or linking. The verify result comes from libssl and its wording
 * from libcrypto; if either function is missing, the answer is an empty string.
 */
#include "net/tls_complaint.h"

#include <dlfcn.h>

namespace {

// From a library already in the process, never opening one.
void* loadedSymbol(const char* const* sonames, const char* name)
{
    // Tried in order, the 3 series before 1.1; the list ends at its null entry.
    for (const char* const* soname = sonames; *soname; ++soname) {
        if (void* handle = ::dlopen(*soname, RTLD_NOW | RTLD_NOLOAD)) {
            void* symbol = ::dlsym(handle, name);
            ::dlclose(handle); // only the reference NOLOAD took
            if (symbol)
                return symbol;
        }
    }
    return nullptr;
}

constexpr const char* Ssl[] = {"libssl.so.3", "libssl.so.1.1", nullptr};
constexpr const char* Crypto[] = {"libcrypto.so.3", "libcrypto.so.1.1", nullptr};
constexpr long VerifyOk = 0; // X509_V_OK

} // namespace

QString tlsVerifyComplaint(void* ssl)
{
    if (!ssl)
        return {};
    using VerifyResult = long (*)(const void*);
    using ErrorString = const char* (*)(long);
    const auto result = reinterpret_cast<VerifyResult>(loadedSymbol(Ssl, "SSL_get_verify_result"));
    const auto words =
        reinterpret_cast<ErrorString>(loadedSymbol(Crypto, "X509_verify_cert_error_string"));
    if (!result || !words)
        return {};
    const long code = result(ssl);
    if (code == VerifyOk)
        return {};
    return QString::fromUtf8(words(code));
}
