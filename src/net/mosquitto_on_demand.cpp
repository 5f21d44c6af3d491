// The functions of libmosquitto this program calls, each passing the call on to
// the library, which is opened at the first call rather than when the program
// starts. Linked, it maps OpenSSL into every process (about 1.7 MB resident and
// its relocations at every start-up), while most runs publish nothing.
//
// When the library cannot be opened, mosquitto_new() fails with ELIBACC and the
// publisher says it cannot make a client; nothing else is called then.

#include "core/system/on_demand_library.h"

#include <mosquitto.h>

#include <cerrno>

namespace {

// Built at the first call of any wrapper and shared by them all. Initialising a local static is
// thread-safe, so two threads arriving together still open the library once.
const OnDemandLibrary& library()
{
    // The name the build found the library under (see cmake/library_on_demand.cmake).
    static const OnDemandLibrary opened(ORVEX_MOSQUITTO_SONAME);
    return opened;
}

} // namespace

// Each resolves its function once; a null one answers as the library does for
// a call it cannot serve.
#define ORVEX_MOSQUITTO(name) static const auto real = library().find<decltype(&::name)>(#name)

extern "C" {

// These definitions have the names and signatures of mosquitto.h, so callers use the library as if
// it were linked. A signature that differs from the header's does not compile.
int mosquitto_lib_init(void)
{
    // The pointer is a static of this function: it is looked up at the first call, and the result,
    // null included, holds until the process ends.
    ORVEX_MOSQUITTO(mosquitto_lib_init);
    return real ? real() : MOSQ_ERR_NOT_SUPPORTED;
}

// The first call whose failure the caller must heed: without a client there is nothing to hand to
// the other functions.
struct mosquitto* mosquitto_new(const char* id, bool clean_session, void* obj)
{
    ORVEX_MOSQUITTO(mosquitto_new);
    if (!real) {
        // The library also reports a failed mosquitto_new() through errno; this value lets the
        // caller tell a library that did not load from a client that was refused.
        errno = ELIBACC;
        return nullptr;
    }
    return real(id, clean_session, obj);
}

// Without the function there is nothing to free, since mosquitto_new() gave no client either.
void mosquitto_destroy(struct mosquitto* mosq)
{
    ORVEX_MOSQUITTO(mosquitto_destroy);
    if (real)
        real(mosq);
}

// The fallback ignores the code and names the real cause. It is a literal, which the caller must
// not free, like the library's own texts.
const char* mosquitto_strerror(int mosq_errno)
{
    ORVEX_MOSQUITTO(mosquitto_strerror);
    return real ? real(mosq_errno) : "libmosquitto.so.1 cannot be loaded";
}

// For the codes of an MQTT 3.1.1 CONNACK; MQTT 5 reason codes are a separate set and go to
// mosquitto_reason_string().
const char* mosquitto_connack_string(int connack_code)
{
    ORVEX_MOSQUITTO(mosquitto_connack_string);
    return real ? real(connack_code) : "libmosquitto.so.1 cannot be loaded";
}

const char* mosquitto_reason_string(int reason_code)
{
    ORVEX_MOSQUITTO(mosquitto_reason_string);
    return real ? real(reason_code) : "libmosquitto.so.1 cannot be loaded";
}

// The refusal is an error code like the library's own, so a caller that checks for
// MOSQ_ERR_SUCCESS needs no special case.
int mosquitto_int_option(struct mosquitto* mosq, enum mosq_opt_t option, int value)
{
    ORVEX_MOSQUITTO(mosquitto_int_option);
    return real ? real(mosq, option, value) : MOSQ_ERR_NOT_SUPPORTED;
}

int mosquitto_max_inflight_messages_set(struct mosquitto* mosq, unsigned int max_inflight_messages)
{
    ORVEX_MOSQUITTO(mosquitto_max_inflight_messages_set);
    return real ? real(mosq, max_inflight_messages) : MOSQ_ERR_NOT_SUPPORTED;
}

// Returns nothing, so a missing function leaves the callback unset without telling the caller.
// Each name is looked up separately: one can be missing even where mosquitto_new() works.
void mosquitto_connect_callback_set(struct mosquitto* mosq,
                                    void (*on_connect)(struct mosquitto*, void*, int))
{
    ORVEX_MOSQUITTO(mosquitto_connect_callback_set);
    if (real)
        real(mosq, on_connect);
}

void mosquitto_publish_callback_set(struct mosquitto* mosq,
                                    void (*on_publish)(struct mosquitto*, void*, int))
{
    ORVEX_MOSQUITTO(mosquitto_publish_callback_set);
    if (real)
        real(mosq, on_publish);
}

// Unlike the plain callback, this one also receives the connect flags and the MQTT 5 properties.
void mosquitto_connect_v5_callback_set(struct mosquitto* mosq,
                                       void (*on_connect)(struct mosquitto*, void*, int, int,
                                                          const mosquitto_property*))
{
    ORVEX_MOSQUITTO(mosquitto_connect_v5_callback_set);
    if (real)
        real(mosq, on_connect);
}

void mosquitto_publish_v5_callback_set(struct mosquitto* mosq,
                                       void (*on_publish)(struct mosquitto*, void*, int, int,
                                                          const mosquitto_property*))
{
    ORVEX_MOSQUITTO(mosquitto_publish_v5_callback_set);
    if (real)
        real(mosq, on_publish);
}

void mosquitto_disconnect_v5_callback_set(struct mosquitto* mosq,
                                          void (*on_disconnect)(struct mosquitto*, void*, int,
                                                                const mosquitto_property*))
{
    ORVEX_MOSQUITTO(mosquitto_disconnect_v5_callback_set);
    if (real)
        real(mosq, on_disconnect);
}

void mosquitto_log_callback_set(struct mosquitto* mosq,
                                void (*on_log)(struct mosquitto*, void*, int, const char*))
{
    ORVEX_MOSQUITTO(mosquitto_log_callback_set);
    if (real)
        real(mosq, on_log);
}

// The will travels in the CONNECT packet, so it has to be set before connecting.
int mosquitto_will_set(struct mosquitto* mosq, const char* topic, int payloadlen,
                       const void* payload, int qos, bool retain)
{
    ORVEX_MOSQUITTO(mosquitto_will_set);
    return real ? real(mosq, topic, payloadlen, payload, qos, retain) : MOSQ_ERR_NOT_SUPPORTED;
}

// Sent in the CONNECT packet too, and so needed before the connection is made.
int mosquitto_username_pw_set(struct mosquitto* mosq, const char* username, const char* password)
{
    ORVEX_MOSQUITTO(mosquitto_username_pw_set);
    return real ? real(mosq, username, password) : MOSQ_ERR_NOT_SUPPORTED;
}

// The result matters: a caller that went on after a failure would connect without TLS.
int mosquitto_tls_set(struct mosquitto* mosq, const char* cafile, const char* capath,
                      const char* certfile, const char* keyfile,
                      int (*pw_callback)(char* buf, int size, int rwflag, void* userdata))
{
    ORVEX_MOSQUITTO(mosquitto_tls_set);
    return real ? real(mosq, cafile, capath, certfile, keyfile, pw_callback)
                : MOSQ_ERR_NOT_SUPPORTED;
}

// cert_reqs decides whether the broker's certificate is verified, so a failure here must not be
// passed over either.
int mosquitto_tls_opts_set(struct mosquitto* mosq, int cert_reqs, const char* tls_version,
                           const char* ciphers)
{
    ORVEX_MOSQUITTO(mosquitto_tls_opts_set);
    return real ? real(mosq, cert_reqs, tls_version, ciphers) : MOSQ_ERR_NOT_SUPPORTED;
}

// Success means only that the attempt has begun; whether the broker accepts is told later through
// the connect callback.
int mosquitto_connect_async(struct mosquitto* mosq, const char* host, int port, int keepalive)
{
    ORVEX_MOSQUITTO(mosquitto_connect_async);
    return real ? real(mosq, host, port, keepalive) : MOSQ_ERR_NOT_SUPPORTED;
}

// Takes the CONNECT properties of MQTT 5, for which mosquitto_connect_async() has no parameter.
int mosquitto_connect_bind_v5(struct mosquitto* mosq, const char* host, int port, int keepalive,
                              const char* bind_address, const mosquitto_property* properties)
{
    ORVEX_MOSQUITTO(mosquitto_connect_bind_v5);
    return real ? real(mosq, host, port, keepalive, bind_address, properties)
                : MOSQ_ERR_NOT_SUPPORTED;
}

// The list starts as a null pointer and the library allocates its entries, so it is released with
// mosquitto_property_free_all(). Without the function the list is left as it was.
int mosquitto_property_add_int32(mosquitto_property** proplist, int identifier, uint32_t value)
{
    ORVEX_MOSQUITTO(mosquitto_property_add_int32);
    return real ? real(proplist, identifier, value) : MOSQ_ERR_NOT_SUPPORTED;
}

// Takes the address of the list because the library sets the pointer to null after freeing, which
// keeps it from being used again.
void mosquitto_property_free_all(mosquitto_property** properties)
{
    ORVEX_MOSQUITTO(mosquitto_property_free_all);
    if (real)
        real(properties);
}

int mosquitto_disconnect(struct mosquitto* mosq)
{
    ORVEX_MOSQUITTO(mosquitto_disconnect);
    return real ? real(mosq) : MOSQ_ERR_NOT_SUPPORTED;
}

// Null is also the library's answer for a client without TLS, so the caller cannot tell the two
// apart here.
void* mosquitto_ssl_get(struct mosquitto* mosq)
{
    ORVEX_MOSQUITTO(mosquitto_ssl_get);
    return real ? real(mosq) : nullptr;
}

// The library, too, gives -1 for a client that has no socket.
int mosquitto_socket(struct mosquitto* mosq)
{
    ORVEX_MOSQUITTO(mosquitto_socket);
    return real ? real(mosq) : -1;
}

// False means nothing waits to be sent, so a polling caller does not wait for a writable socket.
bool mosquitto_want_write(struct mosquitto* mosq)
{
    ORVEX_MOSQUITTO(mosquitto_want_write);
    return real ? real(mosq) : false;
}

// The fallback is not MOSQ_ERR_SUCCESS, so a loop that checks the result ends instead of spinning.
int mosquitto_loop_read(struct mosquitto* mosq, int max_packets)
{
    ORVEX_MOSQUITTO(mosquitto_loop_read);
    return real ? real(mosq, max_packets) : MOSQ_ERR_NOT_SUPPORTED;
}

int mosquitto_loop_write(struct mosquitto* mosq, int max_packets)
{
    ORVEX_MOSQUITTO(mosquitto_loop_write);
    return real ? real(mosq, max_packets) : MOSQ_ERR_NOT_SUPPORTED;
}

// Keepalive is handled in this call, so it has to be made regularly even when no bytes move.
int mosquitto_loop_misc(struct mosquitto* mosq)
{
    ORVEX_MOSQUITTO(mosquitto_loop_misc);
    return real ? real(mosq) : MOSQ_ERR_NOT_SUPPORTED;
}

// The library stores the message's id in mid, to be matched with the one the publish callback
// receives. The fallback leaves mid unwritten, so it is to be read only after success.
int mosquitto_publish(struct mosquitto* mosq, int* mid, const char* topic, int payloadlen,
                      const void* payload, int qos, bool retain)
{
    ORVEX_MOSQUITTO(mosquitto_publish);
    return real ? real(mosq, mid, topic, payloadlen, payload, qos, retain) : MOSQ_ERR_NOT_SUPPORTED;
}

} // extern "C"
