/*
 * Supplies the building blocks from which panes assemble their forms: labels, separators, rows and
 * tints. The widgets are returned without a parent, so the caller must place them in a layout or
 * otherwise own them. Colours are derived from the palette in use, with separate fixed shades for
 * dark and light backgrounds.
 */
#include "Velloby/preferences/FormLayout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace FormLayout {

namespace {
// Lightness runs from 0 to 255, so 128 splits the range in the middle.
bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

// delta is in points and is added to the default font's size. A font sized in pixels reports -1
// and changes only in weight.
QFont scaledFont(qreal delta, QFont::Weight weight)
{
    QFont font;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + delta);
    font.setWeight(weight);
    return font;
}
} // namespace

QLabel* sectionTitle(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(scaledFont(1, QFont::DemiBold));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* separatorLine()
{
    // One quiet pixel in a blend of text and background, right in light and dark palettes.
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    const QPalette palette = line->palette();
    const QColor fg = palette.color(QPalette::WindowText);
    const QColor bg = palette.color(QPalette::Window);
    QPalette tinted = palette;
    // One part text to four parts background: black on white gives (0 + 255 * 4) / 5 = 204, a
    // light grey.
    tinted.setColor(QPalette::WindowText,
                    QColor((fg.red() + bg.red() * 4) / 5, (fg.green() + bg.green() * 4) / 5,
                           (fg.blue() + bg.blue() * 4) / 5));
    line->setPalette(tinted);
    return line;
}

QLabel* noteLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(scaledFont(-1, QFont::Normal));
    setTint(label, Tint::Secondary);
    return label;
}

QLabel* fieldLabel(const QString& text, int width)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(width);
    return label;
}

// The row's layout makes the row the parent of the views, so deleting the row deletes them too.
QWidget* formRow(const QList<QWidget*>& views, int spacing)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views)
        layout->addWidget(view);
    return row;
}

// A null widget falls back to the application's default palette.
QColor tintColor(Tint tint, const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    const bool dark = isDark(palette);
    switch (tint) {
    case Tint::Secondary: {
        // Halfway between the text and the window background, like a secondary label.
        const QColor fg = palette.color(QPalette::WindowText);
        const QColor bg = palette.color(QPalette::Window);
        // Three parts text to two parts background: black on white gives (0 * 3 + 255 * 2) / 5 =
        // 102.
        return QColor((fg.red() * 3 + bg.red() * 2) / 5, (fg.green() * 3 + bg.green() * 2) / 5,
                      (fg.blue() * 3 + bg.blue() * 2) / 5);
    }
    case Tint::Green:
        return dark ? QColor(0x4c, 0xd9, 0x64) : QColor(0x1f, 0x8a, 0x3a);
    case Tint::Orange:
        return dark ? QColor(0xff, 0xa0, 0x2e) : QColor(0xc2, 0x5e, 0x00);
    case Tint::Red:
        return dark ? QColor(0xff, 0x6b, 0x60) : QColor(0xd0, 0x21, 0x1c);
    }
    // Reached only for a value outside the enumerators handled above; it yields the ordinary text
    // colour.
    return palette.color(QPalette::WindowText);
}

void setTint(QLabel* label, Tint tint)
{
    // Kept as a property so a palette change (light ↔ dark) can recompute the colour.
    label->setProperty("vellobyTint", static_cast<int>(tint));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tintColor(tint, label));
    label->setPalette(palette);
}

} // namespace FormLayout
