// A program using a serial line the way a terminal program does, without a lock:
// opens PATH at 9600 baud, raw, says "ready", reads whatever arrives until its
// standard input ends (and the line is then quiet for 300 ms) or SECONDS pass,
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
    bool inputOpen = true;
    while (inputOpen && Clock::now() < end) {
        pollfd p[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (::poll(p, 2, int(left > 0 ? left : 0)) <= 0)
            continue;
        char buffer[256];
        if (p[1].revents != 0 && ::read(0, buffer, sizeof buffer) <= 0)
            inputOpen = false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got += n;
    }
    // Bytes on their way through the line are read until it has been quiet a while.
    for (pollfd p{fd, POLLIN, 0}; !inputOpen && ::poll(&p, 1, 300) > 0;) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got += n;
    }
    termios now{};
    ::tcgetattr(fd, &now);
    std::printf("%ld %d\n", got, ::cfgetispeed(&now) == B9600 && ::cfgetospeed(&now) == B9600);
    return 0;
}
