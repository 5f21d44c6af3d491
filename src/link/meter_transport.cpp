#include "link/meter_transport.h"

#include "link/tty_transport.h"

std::unique_ptr<MeterTransport> makeTransport(const std::string& port)
{
    return std::make_unique<TtyTransport>(port);
}
