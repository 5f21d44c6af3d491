#include "core/indicator_table.h"

// clang-format off
const std::array<IndicatorEntry, IndicatorCount> IndicatorTable = {{
    // byte 1: AC, (none), AUTO, link mark
    {1037, 155}, {0, 0}, {1036, 138}, {1039, 149},
    // byte 2: minus, digit 1 e, f, a
    {1057, 160}, {1033, 135}, {1034, 135}, {1029, 136},
    // byte 3: digit 1 d, c, g, b
    {1032, 136}, {1031, 135}, {1061, 136}, {1030, 135},
    // byte 4: point after digit 1, digit 2 e, f, a
    {1058, 161}, {1026, 135}, {1027, 135}, {1022, 136},
    // byte 5: digit 2 d, c, g, b
    {1025, 136}, {1024, 135}, {1028, 136}, {1023, 135},
    // byte 6: point after digit 2, digit 3 e, f, a
    {1059, 161}, {1019, 135}, {1020, 135}, {1015, 136},
    // byte 7: digit 3 d, c, g, b
    {1018, 136}, {1017, 135}, {1021, 136}, {1016, 135},
    // byte 8: point after digit 3, digit 4 e, f, a
    {1060, 161}, {1012, 135}, {1013, 135}, {1006, 136},
    // byte 9: digit 4 d, c, g, b
    {1011, 136}, {1010, 135}, {1014, 136}, {1007, 135},
    // byte 10: micro, nano, kilo, diode
    {1048, 139}, {1051, 141}, {1053, 140}, {1038, 154},
    // byte 11: milli, %, mega, sound
    {1047, 159}, {1043, 151}, {1054, 150}, {1040, 152},
    // byte 12: farad, ohm, REL, DC
    {1052, 147}, {1055, 148}, {1042, 143}, {1041, 156},
    // byte 13: ampere, volt, hertz, battery
    {1050, 144}, {1049, 142}, {1056, 153}, {1062, 157},
    // byte 14: Fahrenheit, Celsius, hFE, (none)
    {1044, 146}, {1045, 145}, {1046, 158}, {0, 0},
}};
// clang-format on
