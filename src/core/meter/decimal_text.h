#pragma once

// Numbers as text with '.' as the decimal point in every locale. The C library's
// printf family follows LC_NUMERIC, which a Qt application takes from the user's
// environment: under a decimal comma it would write "1,234" into a CSV field, a
// JSON number or the list.

#include <QString>

// As "%.*f" writes in the C locale: rounded to `decimals` places (0 to 17), a
// negative zero keeping its sign ("-0.000", as the meter shows it).
QString fixedDecimalText(double value, int decimals);
