#pragma once

// Decimal scaling done exactly: a meter shows whole digits and a decimal point,
// and the value they stand for is the count divided by a power of ten. Dividing
// once by the exact power (100, not 10 twice, and never times 0.01) rounds once,
// so 7 at 2 decimals is 0.07, the same double the text "0.07" reads as.

#include <cstdint>

// 10^power for 0 <= power <= 15, exact in a double; a larger power gives 10^15.
double exactPowerOfTen(int power);

// `count` shown with `decimals` digits after the point (0..15): 7 at 2 -> 0.07.
double countValue(std::int64_t count, int decimals);

// `value` scaled by 10^power, by one exact multiplication or division.
double scaledByPowerOfTen(double value, int power);
