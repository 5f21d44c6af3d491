#include "core/meter/scaled_count.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<double, 16> ExactPowers = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

} // namespace

double exactPowerOfTen(int power)
{
    return ExactPowers[std::size_t(std::clamp(power, 0, int(ExactPowers.size()) - 1))];
}

double countValue(std::int64_t count, int decimals)
{
    return double(count) / exactPowerOfTen(decimals);
}

double scaledByPowerOfTen(double value, int power)
{
    return power < 0 ? value / exactPowerOfTen(-power) : value * exactPowerOfTen(power);
}
