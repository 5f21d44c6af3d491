#include "link/meter_transport.h"

#include "core/ports/hid_cable_name.h"
#include "core/ports/network_port_address.h"
#include "link/hid_cable_transport.h"
#include "link/tcp_transport.h"
#include "link/tty_transport.h"

std::unique_ptr<MeterTransport> makeTransport(const std::string& port)
{
    if (isNetworkPortName(port))
        return std::make_unique<TcpTransport>(port);
    if (isHidCableName(port))
        return makeHidCableTransport(port);
    return std::make_unique<TtyTransport>(port);
}
