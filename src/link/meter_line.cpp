/*
 * Maps baud rates to termios speeds and back through one table, and builds the raw line settings
 * from it.
 */
#include "link/meter_line.h"

#include <array>
#include <utility>
#include <vector>

namespace {

constexpr std::array<std::pair<int, speed_t>, 8> Speeds{{
    {300, B300},
    {600, B600},
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
}};

} // namespace

speed_t speedForBaud(int baud)
{
    for (const auto& [rate, speed] : Speeds) {
        if (rate == baud)
            return speed;
    }
    // B0 doubles as "not found", which is how makeMeterLine() refuses a rate before it has changed
    // anything.
    return B0;
}

int baudForSpeed(speed_t speed)
{
    for (const auto& [rate, s] : Speeds) {
        if (s == speed)
            return rate;
    }
    return 0;
}

bool makeMeterLine(termios& settings, const LineSettings& line, bool markErrors)
{
    const speed_t speed = speedForBaud(line.baud);
    if (speed == B0)
        return false;
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    // cfmakeraw() leaves the stop bit, odd parity and hardware flow control flags alone, so they
    // are cleared here or they would carry over from the device's earlier settings.
    settings.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    // Seven data bits, odd parity and one stop bit end as CS7, PARENB and PARODD; any data bit
    // count but 7 gives CS8.
    settings.c_cflag |= (line.dataBits == 7 ? CS7 : CS8) | CLOCAL | CREAD;
    if (line.parity != Parity::None)
        settings.c_cflag |= PARENB | (line.parity == Parity::Odd ? PARODD : 0);
    if (line.stopBits == 2)
        settings.c_cflag |= CSTOPB;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    // PARMRK takes effect only with INPCK set and IGNPAR clear.
    if (markErrors)
        settings.c_iflag |= PARMRK | INPCK;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return true;
}

std::vector<int> lineBauds()
{
    std::vector<int> bauds;
    for (const auto& [rate, speed] : Speeds)
        bauds.push_back(rate);
    return bauds;
}
