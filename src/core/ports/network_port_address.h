#pragma once

// A network serial server named as a port: "tcp://HOST:PORT", the host a name,
// an IPv4 address or an IPv6 address in brackets ("tcp://[::1]:4001"). The
// server passes the meter's bytes through raw.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view NetworkPortScheme = "tcp://";

struct NetworkPortAddress {
    std::string host; // without the brackets of an IPv6 address
    std::uint16_t port = 0;

    friend bool operator==(const NetworkPortAddress&, const NetworkPortAddress&) = default;
};

// The name means a network serial server (whether or not the rest is well formed).
bool isNetworkPortName(std::string_view name);

// The host and port of a well-formed name; none for anything else (no port, a
// port of 0 or above 65535, an empty host, an IPv6 address without brackets,
// anything after the port).
std::optional<NetworkPortAddress> parseNetworkPortAddress(std::string_view name);
