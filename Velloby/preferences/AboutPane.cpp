/*
 * Builds the About pane once, in its constructor, as a column of icon, texts and link button held
 * in the middle by equal stretches. The icon, the version and the link configuration each have a
 * fallback, so the pane can also be built when the application has not set them. A click on the
 * button opens the computed address through the workspace service.
 */
#include "Velloby/preferences/AboutPane.h"

#include "Velloby/preferences/FormLayout.h"
#include "QuorKit/QuorApp.h"
#include "Platform/Workspace.h"
#include "Velloby/shell/SymbolImage.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace FormLayout;

namespace {
// Plain text keeps Qt from interpreting markup in the string. The label has no parent until the
// layout adopts it.
QLabel* centredLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}
} // namespace

AboutPane::AboutPane(PaneServices services, QWidget* parent)
    : BasePane(parent), m_services(services)
{
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(96, 96);
    icon->setAlignment(Qt::AlignCenter);
    // Tries the themed icon, then the application's window icon, and finally a drawn symbol in the
    // highlight colour.
    QIcon appIcon = QIcon::fromTheme(QStringLiteral(VELLOBY_APP_ID));
    if (appIcon.isNull())
        appIcon = QApplication::windowIcon();
    // The device pixel ratio keeps the icon sharp on dense screens: at ratio 2, the 96-unit icon
    // may use up to 192 pixels per side.
    if (!appIcon.isNull())
        icon->setPixmap(appIcon.pixmap(QSize(96, 96), devicePixelRatioF()));
    else
        icon->setPixmap(SymbolImage::pixmap(QStringLiteral("wand.and.stars"),
                                            palette().color(QPalette::Highlight), 96,
                                            devicePixelRatioF()));

    auto* name = centredLabel(nameAndVersion());
    name->setObjectName(QStringLiteral("nameAndVersion"));
    QFont nameFont = name->font();
    // A font sized in pixels reports -1 here and keeps its size. Otherwise the name grows in
    // proportion: 13 pt becomes 18 pt and 10 pt about 13.8 pt.
    if (nameFont.pointSizeF() > 0)
        nameFont.setPointSizeF(nameFont.pointSizeF() * 18.0 / 13.0);
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);

    auto* tagLine = centredLabel(QStringLiteral("Select text anywhere, press a key — fixed."));
    setTint(tagLine, Tint::Secondary);
    auto* copyright = centredLabel(QStringLiteral("© 2026 Quorvane. All rights reserved."));
    setTint(copyright, Tint::Secondary);

    m_moreApps = new QPushButton(QStringLiteral("More from Quorvane"));
    m_moreApps->setFlat(true);
    m_moreApps->setCursor(Qt::PointingHandCursor);
    m_moreApps->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; "
                                             "padding: 2px 6px; }"));
    connect(m_moreApps, &QPushButton::clicked, this, &AboutPane::moreApps);

    // A centred column that stays in the middle of the pane whatever the window size.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch(1);
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* view :
         {static_cast<QWidget*>(icon), static_cast<QWidget*>(name), static_cast<QWidget*>(tagLine),
          static_cast<QWidget*>(copyright), static_cast<QWidget*>(m_moreApps)})
        layout->addWidget(view, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QString AboutPane::nameAndVersion()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("1.0");
    return QStringLiteral("Velloby ") + version;
}

QUrl AboutPane::moreAppsURL()
{
    // The kit's configuration when the application has given it, else the same identity.
    const QuorAppConfig config =
        QuorApp::isConfigured()
            ? QuorApp::currentConfig("AboutPane::moreAppsURL")
            : QuorAppConfig{QStringLiteral("velloby"), QStringLiteral("Velloby"),
                            QuorApp::defaultBaseURL()};
    // The leading :: selects the free function; the unqualified name would find this static
    // member, which takes no argument.
    return ::moreAppsURL(config);
}

void AboutPane::moreApps()
{
    m_services.workspace.openURL(moreAppsURL());
}
