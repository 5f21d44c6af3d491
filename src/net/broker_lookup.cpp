/*
 * Turns a host name into numeric addresses without tying the caller to a slow resolver. A numeric
 * host is returned at once; for a name, a detached thread fills a shared answer under its mutex
 * and then wakes the caller. The caller meanwhile checks the answer, the stop and the deadline, in
 * that order, between short sleeps. Either side may finish first, since the shared pointer keeps
 * the answer alive for the other.
 */
#include "net/broker_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

bool isNumeric(const QString& host)
{
    // inet_pton takes only full dotted IPv4, so 10.1 counts as a name and goes to the resolver.
    const QByteArray text = host.toLatin1();
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, text.constData(), buffer) == 1 ||
           ::inet_pton(AF_INET6, text.constData(), buffer) == 1;
}

// The answer, shared by the looking thread and the one waiting for it.
struct Answer {
    std::mutex mutex;
    bool done = false;
    QStringList addresses;
    QString error;
};

} // namespace

QStringList BrokerLookup::systemResolve(const QString& host, QString& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list an address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    // Leaves out a family for which this machine has no address configured.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (rc != 0) {
        error = QStringLiteral("the broker's name %1 does not resolve: %2")
                    .arg(host, QString::fromLocal8Bit(::gai_strerror(rc)));
        return {};
    }
    QStringList out;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address =
            a->ai_family == AF_INET6
                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr)
                : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
        // A repeated address keeps its first place, so the resolver's order of preference
        // survives.
        if (::inet_ntop(a->ai_family, address, text, sizeof text) &&
            !out.contains(QLatin1String(text)))
            out << QString::fromLatin1(text);
    }
    ::freeaddrinfo(found);
    if (out.isEmpty())
        error = QStringLiteral("the broker's name %1 has no address").arg(host);
    return out;
}

BrokerLookup::Result
BrokerLookup::resolve(const QString& host, const BrokerResolver& resolver,
                      std::function<void()> wake, const std::function<bool()>& stopping,
                      const std::function<void(std::chrono::milliseconds)>& sleep,
                      std::chrono::milliseconds timeout)
{
    Result out;
    if (isNumeric(host)) {
        out.addresses << host;
        return out;
    }
    auto answer = std::make_shared<Answer>();
    // Starting a thread throws when the system has none to give; that becomes an ordinary lookup
    // failure.
    try {
        // Owns its inputs: it may outlive the publisher that asked.
        std::thread([answer, host, resolver, wake = std::move(wake)] {
            QString error;
            QStringList addresses =
                resolver ? resolver(host, error) : BrokerLookup::systemResolve(host, error);
            {
                // The lock ends before wake(), so the woken caller does not find the mutex still
                // held.
                std::lock_guard lock(answer->mutex);
                answer->addresses = std::move(addresses);
                answer->error = std::move(error);
                answer->done = true;
            }
            wake();
        }).detach();
    } catch (const std::system_error& e) {
        out.error = QStringLiteral("cannot look up the broker's name: %1")
                        .arg(QString::fromLocal8Bit(e.what()));
        return out;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            // Looked at before the stop and the deadline: an answer that came during the last
            // sleep still counts.
            std::lock_guard lock(answer->mutex);
            if (answer->done) {
                out.addresses = answer->addresses;
                // A resolver passed in may return nothing and give no reason, so one is supplied
                // here.
                out.error = answer->addresses.isEmpty() && answer->error.isEmpty()
                                ? QStringLiteral("the broker's name %1 has no address").arg(host)
                                : answer->error;
                return out;
            }
        }
        if (stopping()) {
            out.stopped = true;
            return out;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            out.error = QStringLiteral("the broker's name %1 did not resolve within %2 s")
                            .arg(host)
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
            return out;
        }
        // The wake-up normally ends this early; otherwise a stop is noticed after about this long.
        sleep(std::chrono::milliseconds(100));
    }
}
