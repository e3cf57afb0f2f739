/*
 * Builds the form for the tray icon, the update check and the result mode, and writes a change to
 * AppSettings as soon as the control reports it; there is no save step. The constructor loads the
 * stored values without running the change handlers. The input-access line is polled instead:
 * refreshInputAccessStatus asks KeySender again on a click and, while the pane is shown, from a
 * timer that showEvent starts and hideEvent stops. The services are held as references, so the
 * objects behind them have to outlive the pane.
 */
#include "Velloby/preferences/GeneralPane.h"

#include "Velloby/preferences/FormLayout.h"
#include "Platform/KeySender.h"
#include "Platform/NotificationCenter.h"
#include "Velloby/common/AppSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace FormLayout;

GeneralPane::GeneralPane(PaneServices services, QWidget* parent)
    : BasePane(parent), m_services(services)
{
    AppSettings& s = m_services.settings;

    m_menuBar = new QCheckBox(QStringLiteral("Show tray icon"));
    // Set before the connection below, so loading the stored value does not run menuBarChanged,
    // which would store it again and post a notification.
    m_menuBar->setChecked(s.showMenuBarIcon());
    connect(m_menuBar, &QCheckBox::toggled, this, &GeneralPane::menuBarChanged);

    m_updates = new QCheckBox(QStringLiteral("Check for updates automatically"));
    m_updates->setChecked(s.autoCheckUpdates());
    connect(m_updates, &QCheckBox::toggled, this, &GeneralPane::updatesChanged);

    m_resultMode = new QComboBox;
    m_resultMode->addItem(QStringLiteral("Replace the selected text right away"));
    m_resultMode->addItem(QStringLiteral("Show a preview first"));
    // The item order is a contract with resultModeChanged: 0 replaces at once, 1 previews first.
    // Adding or moving an item means changing both places.
    m_resultMode->setCurrentIndex(s.resultMode() == ResultMode::PreviewFirst ? 1 : 0);
    // activated reports a user's choice, unlike currentIndexChanged, which also fires when code
    // sets the index.
    connect(m_resultMode, &QComboBox::activated, this, &GeneralPane::resultModeChanged);

    m_axStatus = new QLabel;
    m_axStatus->setTextFormat(Qt::PlainText);
    // X11 has nothing to grant: the button only looks again, e.g. after the X server changed.
    m_axButton = new QPushButton(QStringLiteral("Check Again"));
    connect(m_axButton, &QPushButton::clicked, this, &GeneralPane::refreshInputAccessStatus);
    QWidget* accessRow = formRow({m_axStatus, m_axButton}, 10);

    refreshInputAccessStatus();
    m_axTimer = new QTimer(this);
    m_axTimer->setInterval(2000);
    connect(m_axTimer, &QTimer::timeout, this, &GeneralPane::refreshInputAccessStatus);

    installForm({sectionTitle(QStringLiteral("General")), separatorLine(), m_menuBar, m_updates,
                 separatorLine(), sectionTitle(QStringLiteral("After improving")), m_resultMode,
                 noteLabel(QStringLiteral("Preview shows the original and the improved text side "
                                          "by side, with changes highlighted.")),
                 separatorLine(), sectionTitle(QStringLiteral("Permissions")), accessRow,
                 noteLabel(QStringLiteral("Input access is needed to read the selected text and "
                                          "paste the improved text back.")),
                 desktopSupportNote(m_services.desktop), separatorLine(), sectionTitle(QStringLiteral("Privacy")),
                 noteLabel(privacyText())},
                10);
}

QLabel* GeneralPane::desktopSupportNote(const DesktopSupport& desktop)
{
    // With "a" and "b" available and nothing missing the text is "This desktop offers: a; b."; if
    // something is missing too, that sentence follows on a second line.
    QStringList lines;
    if (!desktop.available.isEmpty())
        lines << QStringLiteral("This desktop offers: ") + desktop.available.join(QStringLiteral("; ")) +
                     u'.';
    if (!desktop.missing.isEmpty())
        lines << QStringLiteral("Missing here: ") + desktop.missing.join(QStringLiteral("; ")) + u'.';
    QLabel* note = noteLabel(lines.join(u'\n'));
    note->setObjectName(QStringLiteral("desktopSupport"));
    note->setVisible(!lines.isEmpty());
    return note;
}

QString GeneralPane::privacyText()
{
    return QStringLiteral(
        "The selected text is sent directly from this computer to the AI provider you chose in "
        "Preferences → AI, using your own API key. It never passes through Quorvane servers. "
        "Velloby contacts the Quorvane web site only to check for updates.");
}

bool GeneralPane::isRefreshingInputAccess() const
{
    return m_axTimer->isActive();
}

// Text, colour and button are set together in both branches, because the previous call may have
// left the opposite state.
void GeneralPane::refreshInputAccessStatus()
{
    if (m_services.keys.hasInputAccess()) {
        m_axStatus->setText(QStringLiteral("✓ Input access granted"));
        setTint(m_axStatus, Tint::Green);
        m_axButton->setVisible(false);
    } else {
        m_axStatus->setText(QStringLiteral("Input access not granted"));
        setTint(m_axStatus, Tint::Orange);
        m_axButton->setVisible(true);
    }
}

void GeneralPane::showEvent(QShowEvent* event)
{
    BasePane::showEvent(event);
    // Looked at only while someone can see it.
    refreshInputAccessStatus();
    // The first timeout comes 2 s after this, hence the direct refresh before it.
    m_axTimer->start();
}

void GeneralPane::hideEvent(QHideEvent* event)
{
    m_axTimer->stop();
    BasePane::hideEvent(event);
}

void GeneralPane::menuBarChanged(bool checked)
{
    m_services.settings.setShowMenuBarIcon(checked);
    // Posted after the store, so a listener that reads the setting finds the new value. The other
    // two handlers post nothing.
    m_services.notifications.post(AppSettings::settingsChangedNotification());
}

void GeneralPane::updatesChanged(bool checked)
{
    m_services.settings.setAutoCheckUpdates(checked);
}

void GeneralPane::resultModeChanged(int index)
{
    m_services.settings.setResultMode(index == 1 ? ResultMode::PreviewFirst
                                                 : ResultMode::ReplaceAtOnce);
}
