#pragma once

// The meter's pictures by id. The artwork draws them (art/picture_catalogue.h);
// the indicator table, the dial's scales and the panel layout refer to them.

enum class PictureId : int {
    None = 0, // a display bit without an indicator

    // The analogue dial faces, named by their full-scale number.
    Dial6Fine = 133, // 0.6 to 6 in steps of 0.6; its width sizes the dial's pane
    Dial6000 = 166,
    Dial4 = 167,
    Dial6 = 168,
    Dial10 = 169,
    Dial40 = 170,
    Dial60 = 171,
    Dial100 = 172,
    Dial400 = 173,
    Dial600 = 174,
    Dial1000 = 175,
    Dial4000 = 176,

    // The front panel: its background, the digit pieces and the annunciators.
    Panel = 134,
    VerticalSegment = 135,
    HorizontalSegment = 136,
    Auto = 138,
    Micro = 139,
    Kilo = 140,
    Nano = 141,
    Volt = 142,
    Rel = 143,
    Ampere = 144,
    Celsius = 145,
    Fahrenheit = 146,
    Farad = 147,
    Ohm = 148,
    Link = 149,
    Mega = 150,
    Percent = 151,
    Sound = 152,
    Hertz = 153,
    Diode = 154,
    AC = 155,
    DC = 156,
    Battery = 157,
    HFE = 158,
    Milli = 159,
    Minus = 160,
    DecimalPoint = 161,
};
