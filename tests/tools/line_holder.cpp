// A program using a serial line the way a terminal program does, without a lock:
// opens PATH at 9600 baud, raw, says "ready", reads whatever arrives for SECONDS,
// then prints the count of bytes it got and whether its line is still at 9600.
//
// Usage: line_holder PATH SECONDS

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 1;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    ::tcsetattr(fd, TCSANOW, &tio);
    std::puts("ready");
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(long(std::atof(argv[2]) * 1000));
    long got = 0;
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (::poll(&p, 1, int(left > 0 ? left : 0)) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got += n;
    }
    termios now{};
    ::tcgetattr(fd, &now);
    std::printf("%ld %d\n", got, ::cfgetispeed(&now) == B9600 && ::cfgetospeed(&now) == B9600);
    return 0;
}
