/*
 * Fills a list widget with the pane rows and translates between row numbers and PrefPane values.
 * rows() is the single table for this: the constructor adds its entries in order, so a row number
 * in the list is also an index into the table, and select, selectedPane and selectionChanged rely
 * on that. A new current row arrives through currentRowChanged in selectionChanged and goes on to
 * onSelect, unless select has raised m_suppress.
 */
#include "Velloby/preferences/SidebarViewController.h"

#include "Velloby/preferences/FormLayout.h"
#include "Velloby/shell/SymbolImage.h"

#include <QListWidgetItem>

const QList<SidebarViewController::Row>& SidebarViewController::rows()
{
    static const QList<Row> table{
        {QStringLiteral("General"), QStringLiteral("gearshape"), PrefPane::General},
        {QStringLiteral("AI"), QStringLiteral("sparkles"), PrefPane::AI},
        {QStringLiteral("Prompts"), QStringLiteral("text.bubble"), PrefPane::Prompts},
        {QStringLiteral("Shortcuts"), QStringLiteral("keyboard"), PrefPane::Shortcuts},
        {QStringLiteral("About"), QStringLiteral("info.circle"), PrefPane::About},
    };
    return table;
}

SidebarViewController::SidebarViewController(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIconSize(QSize(18, 18));
    setUniformItemSizes(true);
    setSpacing(0);
    // A source list: a slightly shaded column with rounded, inset selections, instead of the
    // white of an item view with full-width bars.
    const QPalette pal = palette();
    const QColor window = pal.color(QPalette::Window);
    const QColor text = pal.color(QPalette::WindowText);
    // Moves colour a towards b by the share t, channel by channel: with a white window and black
    // text, 0.05 gives 0.95 per channel for the background and 0.16 gives 0.84 for the border.
    auto mix = [](const QColor& a, const QColor& b, qreal t) {
        return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t,
                                a.greenF() * (1 - t) + b.greenF() * t,
                                a.blueF() * (1 - t) + b.blueF() * t);
    };
    setStyleSheet(
        QStringLiteral(
            "QListWidget#sidebar { background: %1; border: none; border-right: 1px solid %2;"
            " padding: 8px 6px; outline: 0; }"
            "QListWidget#sidebar::item { border-radius: 6px; padding-left: 6px; color: %3; }"
            "QListWidget#sidebar::item:selected { background: %4; color: %5; }")
            .arg(mix(window, text, 0.05).name(), mix(window, text, 0.16).name(), text.name(),
                 pal.color(QPalette::Highlight).name(),
                 pal.color(QPalette::HighlightedText).name()));
    for (const Row& row : rows()) {
        auto* item = new QListWidgetItem(row.title, this);
        // Secondary grey at rest, the highlighted-text colour on the selection.
        QIcon icon;
        icon.addPixmap(SymbolImage::pixmap(row.icon,
                                           FormLayout::tintColor(FormLayout::Tint::Secondary, this),
                                           18, devicePixelRatioF()),
                       QIcon::Normal);
        icon.addPixmap(SymbolImage::pixmap(row.icon, pal.color(QPalette::HighlightedText), 18,
                                           devicePixelRatioF()),
                       QIcon::Selected);
        item->setIcon(icon);
        // Sets the row height; width 0 asks for no horizontal room.
        item->setSizeHint(QSize(0, 34));
        item->setData(Qt::UserRole, static_cast<int>(row.pane));
    }
    connect(this, &QListWidget::currentRowChanged, this, &SidebarViewController::selectionChanged);
}

void SidebarViewController::select(PrefPane pane)
{
    const auto& table = rows();
    for (int i = 0; i < table.size(); ++i) {
        if (table[i].pane != pane)
            continue;
        // setCurrentRow emits currentRowChanged before it returns, so the flag needs to be up just
        // for this call. Calling setCurrentRow directly instead of select would be reported like a
        // click.
        m_suppress = true;
        setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
        m_suppress = false;
        return;
    }
}

std::optional<PrefPane> SidebarViewController::selectedPane() const
{
    const int row = currentRow();
    // currentRow is -1 when there is no current item.
    if (row < 0 || row >= rows().size())
        return std::nullopt;
    return rows()[row].pane;
}

void SidebarViewController::selectionChanged(int row)
{
    // Calling an empty std::function throws, so changes that come before onSelect is assigned are
    // dropped.
    if (m_suppress || row < 0 || row >= rows().size() || !onSelect)
        return;
    onSelect(rows()[row].pane);
}
