/*
 * Holds one compile-time table that ties each picture id to its size, label, kind and drawing
 * function, and answers lookups in it. Function templates turn sign texts and dial scales into
 * plain functions of a size, so an entry can store a bare pointer. pictureSize() and drawPicture()
 * both go through findPicture(), whose binary search relies on the id order that a static_assert
 * checks at build time.
 */
#include "art/picture_catalogue.h"

#include "art/dial_pictures.h"
#include "art/lcd_pictures.h"

#include <algorithm>

namespace {

using enum PictureId;
using enum PictureKind;

// A dial face is 208 pixels high; its width varies a little from scale to scale.
constexpr int DialHeight = 208;

// A string literal as a template argument, so that each annunciator's drawing
// is a plain function the table can point to.
template <std::size_t N> struct Text {
    // N counts the terminating zero, so "AUTO" gives N = 5 and the array reads as a C string. It
    // has to stay public: a class type can be a template argument only if its members are.
    char utf8[N];
    // Left implicit so that letters<"AUTO"> can convert the literal and deduce N; a string literal
    // cannot be a template argument by itself.
    constexpr Text(const char (&text)[N]) { std::copy_n(text, N, utf8); }
};

// Each text makes its own instantiation, whose address has the type that PictureEntry::draw holds.
// The bytes are decoded as UTF-8, which the micro and ohm signs need, as they lie outside ASCII.
template <Text T> QImage letters(QSize size)
{
    return drawAnnunciator(size, QString::fromUtf8(T.utf8));
}

// Works as letters() does, but drawDegrees() keeps the left five columns for the ring, so in a box
// 15 wide the letter is fitted to the remaining 10.
template <Text T> QImage degrees(QSize size)
{
    return drawDegrees(size, QString::fromUtf8(T.utf8));
}

// Numbers every `Step` tenths, `Count` on each side of the zero, `Subdivide`
// minor intervals between two numbers.
template <int Step, int Count, int Subdivide> QImage dial(QSize size)
{
    // The braces fill DialMarks in its declared order. Step is in tenths: dial<6, 10, 2> puts 0.6
    // to 6 on each side with 10 * 2 = 20 minor intervals, and dial<10000, 6, 5> puts 1000 to 6000
    // with 30.
    return drawDialFace(size, {Step, Count, Subdivide});
}

// clang-format off
constexpr PictureEntry Catalogue[] = {
    {Dial6Fine,         {409, DialHeight}, "dial 0.6-6",         Dial,        dial<6, 10, 2>},
    {Panel,             {347, 152},        "panel",              Background,  drawPanel},
    {VerticalSegment,   {9, 49},           "vertical segment",   Segment,     drawSegment},
    {HorizontalSegment, {40, 9},           "horizontal segment", Segment,     drawSegment},
    {Auto,              {40, 15},          "AUTO",               Annunciator, letters<"AUTO">},
    {Micro,             {10, 13},          "micro",              Annunciator, letters<"μ">},
    {Kilo,              {12, 18},          "K",                  Annunciator, letters<"K">},
    {Nano,              {10, 13},          "n",                  Annunciator, letters<"n">},
    {Volt,              {13, 18},          "V",                  Annunciator, letters<"V">},
    {Rel,               {29, 14},          "REL",                Annunciator, letters<"REL">},
    {Ampere,            {14, 18},          "A",                  Annunciator, letters<"A">},
    {Celsius,           {15, 18},          "degrees C",          Annunciator, degrees<"C">},
    {Fahrenheit,        {15, 18},          "degrees F",          Annunciator, degrees<"F">},
    {Farad,             {10, 18},          "F",                  Annunciator, letters<"F">},
    {Ohm,               {15, 18},          "ohm",                Annunciator, letters<"Ω">},
    {Link,              {57, 14},          "link mark",          Annunciator, letters<"TAVRIN">},
    {Mega,              {16, 18},          "M",                  Annunciator, letters<"M">},
    {Percent,           {18, 18},          "percent",            Annunciator, letters<"%">},
    {Sound,             {16, 12},          "loudspeaker",        Annunciator, drawLoudspeaker},
    {Hertz,             {23, 18},          "Hz",                 Annunciator, letters<"Hz">},
    {Diode,             {16, 13},          "diode",              Annunciator, drawDiode},
    {AC,                {21, 15},          "AC",                 Annunciator, letters<"AC">},
    {DC,                {21, 14},          "DC",                 Annunciator, letters<"DC">},
    {Battery,           {25, 15},          "battery",            Annunciator, drawBattery},
    {HFE,               {30, 14},          "hFE",                Annunciator, letters<"hFE">},
    {Milli,             {16, 13},          "m",                  Annunciator, letters<"m">},
    {Minus,             {25, 5},           "minus",              Segment,     drawSegment},
    {DecimalPoint,      {9, 9},            "decimal point",      Segment,     drawDecimalPoint},
    {Dial6000,          {410, DialHeight}, "dial 1000-6000",     Dial,        dial<10000, 6, 5>},
    {Dial4,             {410, DialHeight}, "dial 1-4",           Dial,        dial<10, 4, 10>},
    {Dial6,             {410, DialHeight}, "dial 1-6",           Dial,        dial<10, 6, 5>},
    {Dial10,            {407, DialHeight}, "dial 1-10",          Dial,        dial<10, 10, 2>},
    {Dial40,            {409, DialHeight}, "dial 10-40",         Dial,        dial<100, 4, 10>},
    {Dial60,            {410, DialHeight}, "dial 10-60",         Dial,        dial<100, 6, 5>},
    {Dial100,           {407, DialHeight}, "dial 10-100",        Dial,        dial<100, 10, 2>},
    {Dial400,           {410, DialHeight}, "dial 100-400",       Dial,        dial<1000, 4, 10>},
    {Dial600,           {410, DialHeight}, "dial 100-600",       Dial,        dial<1000, 6, 5>},
    {Dial1000,          {408, DialHeight}, "dial 100-1000",      Dial,        dial<1000, 10, 2>},
    {Dial4000,          {410, DialHeight}, "dial 1000-4000",     Dial,        dial<10000, 4, 10>},
};
// clang-format on

static_assert(std::is_sorted(std::begin(Catalogue), std::end(Catalogue),
                             [](const PictureEntry& a, const PictureEntry& b) {
                                 // Two neighbours with the same id would pass this check, and
                                 // findPicture() would then return the first of them.
                                 return a.id < b.id;
                             }),
              "the catalogue is kept in ascending id order");

} // namespace

// The span views a static table, so it and its entries stay valid for the whole run.
std::span<const PictureEntry> pictureCatalogue()
{
    return Catalogue;
}

const PictureEntry* findPicture(PictureId id)
{
    const auto it = std::lower_bound(std::begin(Catalogue), std::end(Catalogue), id,
                                     [](const PictureEntry& e, PictureId i) { return e.id < i; });
    // An id past the last entry gives the end, and an id in a gap gives the next higher entry;
    // both must become null. The end is tested first because it cannot be dereferenced.
    return it != std::end(Catalogue) && it->id == id ? &*it : nullptr;
}

QSize pictureSize(PictureId id)
{
    const PictureEntry* entry = findPicture(id);
    // A default QSize is -1 by -1, so isValid() tells an unknown id from a real size.
    return entry ? entry->size : QSize();
}

QImage drawPicture(PictureId id)
{
    const PictureEntry* entry = findPicture(id);
    // Passes the entry's own size and draws afresh on each call; PictureTable is what keeps the
    // results.
    return entry ? entry->draw(entry->size) : QImage();
}
