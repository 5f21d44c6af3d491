/*
 * Reads cell names and typed numbers by walking the text once from left to right with an index.
 * Both parsers demand that the index ends exactly at the end of the text, so blanks or trailing
 * characters give nothing rather than a partial result.
 */
#include "workbook/cell_rules.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr int LettersInAlphabet = 26;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<CellPosition> parseCellName(QStringView name)
{
    qsizetype i = 0;
    if (i < name.size() && name[i] == u'$')
        ++i;
    std::int64_t column = 0;
    const qsizetype lettersStart = i;
    // Letters count in base 26 without a zero: "AB" is 1 * 26 + 2 = 28. Checking the limit at each
    // letter keeps a long name from overflowing: "XFD" gives 16384 and passes, "XFE" is refused.
    for (; i < name.size() && name[i].isLetter() && name[i].unicode() < 0x80; ++i) {
        column = column * LettersInAlphabet + (name[i].toUpper().unicode() - u'A' + 1);
        if (column > SheetColumns)
            return std::nullopt;
    }
    if (i == lettersStart)
        return std::nullopt;
    if (i < name.size() && name[i] == u'$')
        ++i;
    const qsizetype digitsStart = i;
    std::int64_t row = 0;
    for (; i < name.size() && isDigit(name[i]); ++i) {
        row = row * 10 + (name[i].unicode() - u'0');
        if (row > SheetRows)
            return std::nullopt;
    }
    // Refuses a name without digits, one with something after them, and row 0; leading zeros pass,
    // so "A01" is A1.
    if (i == digitsStart || i != name.size() || row < 1)
        return std::nullopt;
    return CellPosition{std::int32_t(row), std::int32_t(column)};
}

std::optional<double> numberFromText(QStringView text)
{
    // Checked by hand first: from_chars alone would also take "inf" and "nan".
    qsizetype i = 0;
    // Steps over a run of digits and returns its length, which may be 0.
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype mantissaDigits = digits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        mantissaDigits += digits();
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "+" do not.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    // All ASCII by now; from_chars takes no leading plus.
    std::string ascii;
    ascii.reserve(std::size_t(text.size()));
    // front() needs a text that is not empty, which the digit count above has ensured.
    for (const QChar c : text.mid(text.front() == u'+' ? 1 : 0))
        ascii.push_back(char(c.unicode()));
    double value = 0.0;
    const char* end = ascii.data() + ascii.size();
    const auto [stop, error] = std::from_chars(ascii.data(), end, value);
    // A well-formed text can still be too large for a double, such as "1e999", and is then no
    // number.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}
