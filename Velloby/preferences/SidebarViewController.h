#pragma once
// The sidebar of the Preferences window: one row per pane with its icon and title. A row the
// user selects is reported through onSelect; selecting a row from code reports nothing.

#include "Velloby/preferences/PrefPane.h"

#include <QListWidget>
#include <QString>
#include <functional>

class SidebarViewController : public QListWidget {
    Q_OBJECT
public:
    struct Row {
        QString title;
        QString icon; // symbol name of the row's icon
        PrefPane pane;
    };
    static const QList<Row>& rows();

    explicit SidebarViewController(QWidget* parent = nullptr);

    // Called when the user selects a row.
    std::function<void(PrefPane)> onSelect;

    // Selects the row of pane without calling onSelect.
    void select(PrefPane pane);
    // The pane of the selected row, if any.
    std::optional<PrefPane> selectedPane() const;

private:
    void selectionChanged(int row);

    bool m_suppress = false;
};
