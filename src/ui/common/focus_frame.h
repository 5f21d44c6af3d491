#pragma once

// A focus indicator for views the style draws none for (the graph, the dial):
// a two-pixel frame in the highlight colour just inside the widget's edge,
// while the widget has the keyboard focus.

class QPainter;
class QWidget;

void paintFocusFrame(QPainter& painter, const QWidget& widget);
