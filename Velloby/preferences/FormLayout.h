#pragma once
// The small set of widgets every Preferences pane builds its form from: titles, rules, notes,
// right-aligned field labels and horizontal rows, plus the few semantic colours they use.

#include <QColor>
#include <QList>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace FormLayout {
// A wrapping label in a semibold, slightly larger font.
QLabel* sectionTitle(const QString& text);
// A thin horizontal rule.
QFrame* separatorLine();
// A wrapping label in a smaller font and the secondary text colour.
QLabel* noteLabel(const QString& text);
// A one-line, right-aligned label of a fixed width, so the controls after it line up.
QLabel* fieldLabel(const QString& text, int width);
// A row of the given widgets, left to right, with the given spacing.
QWidget* formRow(const QList<QWidget*>& views, int spacing);

enum class Tint { Secondary, Green, Orange, Red };
// A text colour that reads well on the widget's current palette (light or dark).
QColor tintColor(Tint tint, const QWidget* widget);
// Sets a label's text colour.
void setTint(QLabel* label, Tint tint);
} // namespace FormLayout
