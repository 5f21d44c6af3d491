#pragma once

#include <string>
#include <system_error>

// A line for the user: why a port could not be opened.
std::string describeOpenError(const std::error_code& error, const std::string& path);
