// Preloaded into the reference logger (sigrok-cli) by bench/wakeups.sh: a
// pseudo-terminal has no modem lines, and the serial library that logger uses
// refuses a port whose modem-line ioctls fail. Here they succeed on a terminal
// that lacks them, with no line raised, as on a cable that wires none.

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sys/ioctl.h>

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    using Ioctl = int (*)(int, unsigned long, ...);
    static const auto real = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    const int result = real(fd, request, arg);
    const bool modemLines =
        request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (result < 0 && errno == ENOTTY && modemLines) {
        if (request == TIOCMGET)
            *static_cast<int*>(arg) = 0;
        return 0;
    }
    return result;
}
