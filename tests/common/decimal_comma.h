#pragma once

// ctest runs the tables of number texts a second time under a locale with a
// decimal comma (orvex_run_under_comma_locale in tests/CMakeLists.txt); the Qt
// application object takes it from LC_ALL. That run proves nothing if the
// locale did not load and the C library quietly kept "C", so each such test
// calls this from initTestCase.

#include <QString>
#include <QtGlobal>

#include <clocale>
#include <cstdio>
#include <cstring>

// Empty when the run is what it was started as: in the comma locale when
// ORVEX_DECIMAL_COMMA is set (checked through the C library's own formatting),
// anything otherwise.
inline QString decimalCommaProblem()
{
    if (!qEnvironmentVariableIsSet("ORVEX_DECIMAL_COMMA"))
        return {};
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5); // as the formatting this guards against
    if (std::strcmp(text, "1,5") == 0)
        return {};
    return QStringLiteral("the locale %1 did not load from LOCPATH=%2: the C library writes %3")
        .arg(qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LOCPATH"),
             QString::fromLatin1(text));
}
