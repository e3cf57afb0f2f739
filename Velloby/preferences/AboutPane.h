#pragma once
// The About pane: the application icon, name and version, the tag line, the copyright line and
// a link to the maker's other applications, in a centred column.

#include "Velloby/preferences/BasePane.h"
#include "Velloby/preferences/PaneServices.h"

#include <QUrl>

class QLabel;
class QPushButton;

class AboutPane : public BasePane {
    Q_OBJECT
public:
    explicit AboutPane(PaneServices services, QWidget* parent = nullptr);

    // "Velloby " + the version, "1.0" when the application has none.
    static QString nameAndVersion();
    // The maker's page of applications, with this application as the referrer.
    static QUrl moreAppsURL();

    QPushButton* moreAppsButton() const { return m_moreApps; }

private:
    void moreApps();

    PaneServices m_services;
    QPushButton* m_moreApps = nullptr;
};
