#include "core/meter/indicator_table.h"

namespace {
using P = PictureId;
constexpr PictureId Vertical = PictureId::VerticalSegment;
constexpr PictureId Horizontal = PictureId::HorizontalSegment;
} // namespace

// clang-format off
const std::array<IndicatorEntry, IndicatorCount> IndicatorTable = {{
    // byte 1: AC, (none), AUTO, link mark
    {1037, P::AC}, {0, P::None}, {1036, P::Auto}, {1039, P::Link},
    // byte 2: minus, digit 1 e, f, a
    {1057, P::Minus}, {1033, Vertical}, {1034, Vertical}, {1029, Horizontal},
    // byte 3: digit 1 d, c, g, b
    {1032, Horizontal}, {1031, Vertical}, {1061, Horizontal}, {1030, Vertical},
    // byte 4: point after digit 1, digit 2 e, f, a
    {1058, P::DecimalPoint}, {1026, Vertical}, {1027, Vertical}, {1022, Horizontal},
    // byte 5: digit 2 d, c, g, b
    {1025, Horizontal}, {1024, Vertical}, {1028, Horizontal}, {1023, Vertical},
    // byte 6: point after digit 2, digit 3 e, f, a
    {1059, P::DecimalPoint}, {1019, Vertical}, {1020, Vertical}, {1015, Horizontal},
    // byte 7: digit 3 d, c, g, b
    {1018, Horizontal}, {1017, Vertical}, {1021, Horizontal}, {1016, Vertical},
    // byte 8: point after digit 3, digit 4 e, f, a
    {1060, P::DecimalPoint}, {1012, Vertical}, {1013, Vertical}, {1006, Horizontal},
    // byte 9: digit 4 d, c, g, b
    {1011, Horizontal}, {1010, Vertical}, {1014, Horizontal}, {1007, Vertical},
    // byte 10: micro, nano, kilo, diode
    {1048, P::Micro}, {1051, P::Nano}, {1053, P::Kilo}, {1038, P::Diode},
    // byte 11: milli, %, mega, sound
    {1047, P::Milli}, {1043, P::Percent}, {1054, P::Mega}, {1040, P::Sound},
    // byte 12: farad, ohm, REL, DC
    {1052, P::Farad}, {1055, P::Ohm}, {1042, P::Rel}, {1041, P::DC},
    // byte 13: ampere, volt, hertz, battery
    {1050, P::Ampere}, {1049, P::Volt}, {1056, P::Hertz}, {1062, P::Battery},
    // byte 14: Fahrenheit, Celsius, hFE, (none)
    {1044, P::Fahrenheit}, {1045, P::Celsius}, {1046, P::HFE}, {0, P::None},
}};
// clang-format on
