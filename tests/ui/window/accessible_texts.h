#pragma once

// What the accessibility bus carries for a widget, read as a screen reader reads
// it: through Qt's accessibility interface, not the widget's own getters.

#include <QAccessible>
#include <QWidget>

#include <vector>

struct SpokenText {
    QString name;
    QString description;
    QString value;
};

inline SpokenText spokenText(QAccessibleInterface* face)
{
    if (!face)
        return {};
    return {face->text(QAccessible::Name), face->text(QAccessible::Description),
            face->text(QAccessible::Value)};
}

inline SpokenText spokenText(QWidget* widget)
{
    return spokenText(QAccessible::queryAccessibleInterface(widget));
}

// The widget's accessible children, in the order the bus lists them.
inline std::vector<SpokenText> spokenChildren(QWidget* widget)
{
    std::vector<SpokenText> out;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    for (int i = 0; face && i < face->childCount(); ++i)
        out.push_back(spokenText(face->child(i)));
    return out;
}
