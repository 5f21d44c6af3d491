#include "core/ports/network_port_address.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr unsigned long HighestPort = 65535;

bool isNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool isIpv6Character(char c)
{
    // Hex digits and colons, a dotted IPv4 tail, a zone after '%'.
    return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '.' || c == '%';
}

std::optional<std::uint16_t> portNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 5 ||
        !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned long value = 0;
    for (const char c : digits)
        value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value == 0 || value > HighestPort)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

bool isNetworkPortName(std::string_view name)
{
    return name.starts_with(NetworkPortScheme);
}

std::optional<NetworkPortAddress> parseNetworkPortAddress(std::string_view name)
{
    if (!isNetworkPortName(name))
        return std::nullopt;
    std::string_view rest = name.substr(NetworkPortScheme.size());
    std::string_view host;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = rest.substr(1, close - 1);
        if (host.find(':') == std::string_view::npos || !std::ranges::all_of(host, isIpv6Character))
            return std::nullopt;
        rest = rest.substr(close + 1);
        if (!rest.starts_with(':'))
            return std::nullopt;
        rest = rest.substr(1);
    } else {
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        host = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
        if (!std::ranges::all_of(host, isNameCharacter))
            return std::nullopt;
    }
    if (host.empty())
        return std::nullopt;
    const std::optional<std::uint16_t> port = portNumber(rest);
    if (!port)
        return std::nullopt;
    return NetworkPortAddress{std::string(host), *port};
}
