#include "core/meter/unit_marks.h"

void markUnitOf(LcdDisplay& lcd, ModeIndex mode)
{
    using A = Annunciator;
    switch (mode) {
    case Mode::DcMillivolt:
    case Mode::AcMillivolt:
        lcd.with(A::Milli).with(A::Volt);
        break;
    case Mode::DcVolt:
    case Mode::AcVolt:
        lcd.with(A::Volt);
        break;
    case Mode::Diode:
        lcd.with(A::Diode).with(A::Volt);
        break;
    case Mode::Ohm:
        lcd.with(A::Ohm);
        break;
    case Mode::Kiloohm:
        lcd.with(A::Kilo).with(A::Ohm);
        break;
    case Mode::Megohm:
        lcd.with(A::Mega).with(A::Ohm);
        break;
    case Mode::SecondOhm:
        lcd.with(A::Sound).with(A::Ohm);
        break;
    case Mode::Nanofarad:
        lcd.with(A::Nano).with(A::Farad);
        break;
    case Mode::Microfarad:
        lcd.with(A::Micro).with(A::Farad);
        break;
    case Mode::Millifarad:
        lcd.with(A::Milli).with(A::Farad);
        break;
    case Mode::DcMicroampere:
    case Mode::AcMicroampere:
        lcd.with(A::Micro).with(A::Ampere);
        break;
    case Mode::DcMilliampere:
    case Mode::AcMilliampere:
        lcd.with(A::Milli).with(A::Ampere);
        break;
    case Mode::DcAmpere:
    case Mode::AcAmpere:
        lcd.with(A::Ampere);
        break;
    case Mode::Hertz:
        lcd.with(A::Hertz);
        break;
    case Mode::Kilohertz:
        lcd.with(A::Kilo).with(A::Hertz);
        break;
    case Mode::Megahertz:
        lcd.with(A::Mega).with(A::Hertz);
        break;
    case Mode::Duty:
    case Mode::LoopPercent:
        lcd.with(A::Percent);
        break;
    case Mode::Celsius:
        lcd.with(A::Celsius);
        break;
    case Mode::Fahrenheit:
        lcd.with(A::Fahrenheit);
        break;
    case Mode::TransistorGain:
        lcd.with(A::HFE);
        break;
    default:
        break;
    }
}
