/*
 * Shows the improved text above the original in a small floating window and reports one decision
 * to a callback. present cancels the panel still open, builds a new one and records it in
 * s_current. Buttons, the shortcut, Escape and the title bar's close button lead to finish, which
 * accepts the first decision, hides the panel, schedules its deletion and then calls onChoice.
 * Colours and both texts are set in applyPalette, which runs near the end of buildContent and
 * again when the palette changes.
 */
#include "Velloby/preview/PreviewPanel.h"

#include "Velloby/preview/WordDiff.h"
#include "Velloby/shell/HUD.h"
#include "Velloby/shell/SymbolImage.h"
#include "Velloby/shell/SystemFont.h"

#include "Platform/StickyWindows.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextEdit>
#include <QTextFrame>
#include <QVBoxLayout>

// A QPointer turns null by itself when the panel is deleted, so current() does not return a
// dangling pointer.
QPointer<PreviewPanel> PreviewPanel::s_current;
// Borrowed, not owned: with null, present skips the all-workspaces request, and a set object has
// to stay alive as long as previews are opened.
StickyWindows* PreviewPanel::s_sticky = nullptr;

namespace {

constexpr int symbolSize = 16;

// A rounded, slightly translucent well behind a read-only text view.
class TextWell : public QWidget {
public:
    explicit TextWell(QTextEdit* view, QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the view a child of the well, whatever parent it was created with.
        layout->addWidget(view);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Base);
        fill.setAlphaF(0.6f);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.10f);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        // Half a pixel in on each side: the 1 px outline is centred on the path, so it stays
        // inside the widget and falls on whole pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

QTextEdit* makeTextView(QWidget* parent)
{
    auto* view = new QTextEdit(parent);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    // Neither the view nor its viewport fills itself, so the well's translucent background shows
    // through.
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
    // Tab moves between the views and the buttons instead of being swallowed.
    view->setTabChangesFocus(true);
    return view;
}

// The well already draws the background; the view only insets its text 4 px across, 6 down.
void insetText(QTextEdit* view)
{
    QTextFrameFormat format = view->document()->rootFrame()->frameFormat();
    // setMargin also overwrites the four sides, so it has to come before them.
    format.setMargin(0);
    format.setLeftMargin(4);
    format.setRightMargin(4);
    format.setTopMargin(6);
    format.setBottomMargin(6);
    view->document()->rootFrame()->setFrameFormat(format);
}

QColor secondaryColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.62f);
    return color;
}

// Gives the static present() the PreviewPresenter interface, so callers can hold the interface
// instead of the panel class. The returned panel pointer is dropped.
class Presenter : public PreviewPresenter {
public:
    void present(const QString& original, const QString& improved, VellMode mode, bool canReplace,
                 QPoint anchor, std::function<void(Choice)> onChoice) override
    {
        PreviewPanel::present(original, improved, mode, canReplace, anchor, std::move(onChoice));
    }
};

} // namespace

PreviewPanel::PreviewPanel(const QString& original, const QString& improved, VellMode mode,
                           bool canReplace)
    : QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_originalText(original), m_improvedText(improved)
{
    // finish deletes the panel with deleteLater; closing must not do it as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(false);
    setSizeGripEnabled(false);
    setFixedSize(panelWidth, panelHeight);
    // The window manager's title bar would otherwise show the executable's name.
    setWindowTitle(QStringLiteral("Velloby"));
    // Needs both texts, which the initialiser list has already stored: buildContent calls
    // applyPalette, which fills the views from them.
    buildContent(mode, canReplace);
}

PreviewPanel* PreviewPanel::current()
{
    return s_current.data();
}

void PreviewPanel::setStickyWindows(StickyWindows* sticky)
{
    s_sticky = sticky;
}

PreviewPresenter& PreviewPanel::presenter()
{
    static Presenter instance;
    return instance;
}

PreviewPanel* PreviewPanel::present(const QString& original, const QString& improved, VellMode mode,
                                    bool canReplace, QPoint anchor,
                                    std::function<void(Choice)> onChoice)
{
    // The old panel's handler hears its cancel before the new panel exists.
    if (PreviewPanel* old = s_current.data())
        old->finish(Choice::Cancel);

    auto* panel = new PreviewPanel(original, improved, mode, canReplace);
    panel->onChoice = std::move(onChoice);
    panel->move(HUD::placementOrigin(panel->size(), anchor));
    // Transparent before show(), so the fade does not begin with a flash of the full panel.
    panel->setWindowOpacity(0.0);
    // Asking for the id creates the window; before that, windowHandle() would return null.
    panel->winId(); // the native window must exist to carry the workspace wish
    if (s_sticky)
        s_sticky->showOnAllWorkspaces(panel->windowHandle());
    panel->show();
    // The panel takes the keyboard at once, so Return and Escape reach it.
    panel->raise();
    panel->activateWindow();

    auto* fadeIn = new QPropertyAnimation(panel, "windowOpacity", panel);
    fadeIn->setDuration(fadeInMs);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    // The panel is also the animation's parent, so a panel deleted during the fade takes the
    // animation with it.
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

    s_current = panel;
    return panel;
}

void PreviewPanel::buildContent(VellMode mode, bool canReplace)
{
    auto* stack = new QVBoxLayout(this);
    // The window manager draws the title bar with its close button above this area, so the
    // content starts at the same margin as it ends.
    stack->setContentsMargins(16, 14, 16, 14);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(symbolSize, symbolSize);
    m_title = new QLabel(this);
    m_title->setFont(SystemFont::sized(13, QFont::DemiBold));
    m_title->setText(QStringLiteral("Velloby · ") +
                     (mode == VellMode::Fix ? QStringLiteral("Fix") : QStringLiteral("Polish")));
    header->addWidget(m_symbol);
    header->addWidget(m_title);
    header->addStretch(1);
    stack->addLayout(header);

    m_improved = makeTextView(this);
    m_improved->setAccessibleName(QStringLiteral("Improved text"));
    auto* improvedWell = new TextWell(m_improved, this);
    improvedWell->setMinimumHeight(120);
    // Stretch 1 gives this well the height left over by the other rows; the original below is held
    // at 70 px.
    stack->addWidget(improvedWell, 1);

    m_originalCaption = new QLabel(QStringLiteral("Original"), this);
    m_originalCaption->setFont(SystemFont::sized(11, QFont::Medium));
    stack->addWidget(m_originalCaption);

    m_original = makeTextView(this);
    m_original->setAccessibleName(QStringLiteral("Original"));
    auto* originalWell = new TextWell(m_original, this);
    originalWell->setFixedHeight(70);
    stack->addWidget(originalWell);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    m_replace = new QPushButton(QStringLiteral("Replace"), this);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_replace);
    stack->addLayout(buttons);

    // Return always means the main action, whichever control has focus; Escape is Cancel.
    for (QPushButton* button : {m_cancel, m_copy, m_replace})
        button->setAutoDefault(false);
    // With canReplace false, Replace is hidden and Copy becomes the main action, for Return as
    // well as for the first focus.
    m_replace->setVisible(canReplace);
    (canReplace ? m_replace : m_copy)->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &PreviewPanel::doCancel);
    connect(m_copy, &QPushButton::clicked, this, &PreviewPanel::doCopy);
    connect(m_replace, &QPushButton::clicked, this, &PreviewPanel::doReplace);
    auto* period = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), this);
    connect(period, &QShortcut::activated, this, &PreviewPanel::cancelOperation);

    // Comes after setDefault, since applyPalette picks the button to accent with isDefault().
    applyPalette();
    (canReplace ? m_replace : m_copy)->setFocus();
}

void PreviewPanel::applyPalette()
{
    const QPalette palette = this->palette();
    m_symbol->setPixmap(SymbolImage::pixmap(QStringLiteral("wand.and.stars"),
                                            palette.color(QPalette::Highlight), symbolSize,
                                            devicePixelRatioF()));

    QPalette caption = m_originalCaption->palette();
    caption.setColor(QPalette::WindowText, secondaryColor(palette));
    m_originalCaption->setPalette(caption);

    // The main action is drawn in the accent colour, as desktops mark a suggested action.
    for (QPushButton* button : {m_copy, m_replace}) {
        // Starts from the panel's palette on each run, so no accent mixed from an earlier palette
        // is left on a button.
        QPalette look = palette;
        if (button->isDefault()) {
            // The style lightens a button's colour for its gradient; start darker to keep contrast.
            look.setColor(QPalette::Button, palette.color(QPalette::Highlight).darker(135));
            look.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
        }
        button->setPalette(look);
    }

    WordDiff::highlightChanges(*m_improved->document(), m_originalText, m_improvedText,
                               SystemFont::sized(13), palette);
    insetText(m_improved);

    QTextDocument* original = m_original->document();
    // Clearing also discards the root frame's format, so insetText has to follow each refill.
    original->clear();
    original->setDefaultFont(SystemFont::sized(12));
    QTextCursor cursor(original);
    QTextCharFormat dim;
    dim.setFont(SystemFont::sized(12));
    dim.setForeground(secondaryColor(palette));
    cursor.insertText(m_originalText, dim);
    insetText(m_original);
    // Puts both views back at the top after the refill; a selection made before is lost.
    m_improved->moveCursor(QTextCursor::Start);
    m_original->moveCursor(QTextCursor::Start);
}

QString PreviewPanel::headerText() const
{
    return m_title->text();
}

// The order of the steps matters. m_finished goes up first, so any further decision, even one set
// off by hide(), ends at the check above it. s_current is cleared before the handler runs, so a
// present() called from the handler does not find this panel. The handler is moved to a local and
// called last, and nothing touches the panel after it.
void PreviewPanel::finish(Choice choice)
{
    if (m_finished)
        return;
    m_finished = true;
    hide();
    // A panel that is no longer the current one must not clear the pointer to its successor.
    if (s_current == this)
        s_current = nullptr;
    // The handler may open a new preview; this panel is gone once control returns.
    auto handler = std::move(onChoice);
    onChoice = nullptr;
    deleteLater();
    if (handler)
        handler(choice);
}

void PreviewPanel::doReplace()
{
    finish(Choice::Replace);
}

void PreviewPanel::doCopy()
{
    finish(Choice::Copy);
}

void PreviewPanel::doCancel()
{
    finish(Choice::Cancel);
}

void PreviewPanel::cancelOperation()
{
    finish(Choice::Cancel);
}

// The base version is not called: finish does the hiding, and QDialog's rejected and finished
// signals are not emitted.
void PreviewPanel::reject()
{
    // QDialog routes Escape here.
    cancelOperation();
}

void PreviewPanel::closeEvent(QCloseEvent* event)
{
    // The title bar's close button: a cancel, unless a decision was already delivered.
    event->accept();
    finish(Choice::Cancel);
}

void PreviewPanel::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Until buildContent has made the improved view there is nothing to recolour. applyPalette
    // sets palettes on child widgets, not on the panel, so it does not bring this event back.
    if (event->type() == QEvent::PaletteChange && m_improved)
        applyPalette();
}
