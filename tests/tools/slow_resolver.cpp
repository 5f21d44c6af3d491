// Preloaded into a program under test: the system's name lookup, slowed for
// one host name, as a dead DNS server slows it. ORVEX_SLOW_RESOLVE=HOST:MS makes
// a lookup of HOST take MS milliseconds (-1: it never returns); every other
// name is looked up as usual.

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

// How long a lookup of `name` is held back; 0: not at all.
long long delayFor(const char* name)
{
    const char* setting = std::getenv("ORVEX_SLOW_RESOLVE");
    if (!setting || !name)
        return 0;
    const char* colon = std::strrchr(setting, ':');
    if (!colon || std::string(setting, colon) != name)
        return 0;
    return std::strtoll(colon + 1, nullptr, 10);
}

} // namespace

extern "C" int getaddrinfo(const char* name, const char* service, const addrinfo* hints,
                           addrinfo** found)
{
    const long long delay = delayFor(name);
    if (delay < 0) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    static const auto real = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(name, service, hints, found);
}
