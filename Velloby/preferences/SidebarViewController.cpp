#include "SidebarViewController.h"

#include "FormLayout.h"
#include "shell/SymbolImage.h"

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
    // A sidebar sits on the window colour, not on the white of an item view.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    for (const Row& row : rows()) {
        auto* item = new QListWidgetItem(row.title, this);
        item->setIcon(SymbolImage::icon(
            row.icon, FormLayout::tintColor(FormLayout::Tint::Secondary, this), 18));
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
        m_suppress = true;
        setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
        m_suppress = false;
        return;
    }
}

std::optional<PrefPane> SidebarViewController::selectedPane() const
{
    const int row = currentRow();
    if (row < 0 || row >= rows().size())
        return std::nullopt;
    return rows()[row].pane;
}

void SidebarViewController::selectionChanged(int row)
{
    if (m_suppress || row < 0 || row >= rows().size() || !onSelect)
        return;
    onSelect(rows()[row].pane);
}
