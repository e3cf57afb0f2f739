/*
 * Lays out and paints one short message in a frameless, input-transparent window. The constructor
 * puts a spinner or a tinted symbol beside text that `wrapLines()` has already broken, then fixes
 * the window to the size of its content. After that, resizing renews the window's shape, a palette
 * change redraws the symbol, and painting fills the rounded background in the current palette
 * colours.
 */
#include "Velloby/shell/HUDOverlay.h"

#include "Velloby/shell/Spinner.h"
#include "Velloby/shell/SymbolImage.h"
#include "Velloby/shell/SystemFont.h"

#include <QBitmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

HUDOverlay::HUDOverlay(const QString& message, const QString& symbol, bool spinner)
    : QWidget(nullptr,
              // A tool window outside the window manager's control: no focus, no taskbar entry,
              // above everything, on every workspace, and transparent for the mouse.
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                  Qt::BypassWindowManagerHint | Qt::WindowTransparentForInput |
                  Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_message(message), m_symbol(symbol)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // `close()` therefore also destroys the overlay, and a pointer kept to it dangles unless it is
    // guarded.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(message);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 14, 9);
    row->setSpacing(8);
    // The layout holds the window at its size hint, so the window follows the fixed sizes of the
    // symbol and text.
    row->setSizeConstraint(QLayout::SetFixedSize);

    if (spinner) {
        m_spinner = new Spinner(symbolSize, this);
        row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    } else {
        m_symbolLabel = new QLabel(this);
        m_symbolLabel->setFixedSize(symbolSize, symbolSize);
        row->addWidget(m_symbolLabel, 0, Qt::AlignVCenter);
        tintSymbol();
        // An unknown symbol leaves no gap: the message stands alone.
        m_symbolLabel->setVisible(SymbolImage::exists(symbol));
    }

    m_text = new QLabel(this);
    m_text->setFont(SystemFont::sized(13, QFont::Medium));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    // The font has to be set on the label before this, because the lines are measured with it. The
    // label gets ready-made line breaks and does no wrapping of its own.
    const QStringList lines = wrapLines(message, m_text->font(), maxTextWidth);
    m_text->setText(lines.join(u'\n'));
    const QFontMetrics metrics(m_text->font());
    int width = 0;
    for (const QString& line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    // One spare pixel guards against rounding in the measured width, up to the limit: a widest
    // line of 200 gives 201, one of 320 stays at 320. The height counts at least one line, even if
    // the list is empty.
    m_text->setFixedSize(qMin(width + 1, maxTextWidth),
                         metrics.lineSpacing() * int(qMax<qsizetype>(1, lines.size())));
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    adjustSize();
}

QString HUDOverlay::shownText() const
{
    return m_text->text();
}

bool HUDOverlay::hasSymbolImage() const
{
    return m_symbolLabel && !m_symbolLabel->pixmap().isNull();
}

bool HUDOverlay::isSpinning() const
{
    return m_spinner && m_spinner->isSpinning();
}

QStringList HUDOverlay::wrapLines(const QString& text, const QFont& font, int width, int lines)
{
    QStringList result;
    const QFontMetrics metrics(font);
    // Explicit line breaks start new lines; each paragraph wraps at the width.
    const QStringList paragraphs =
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    bool cut = false;
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // The limit is tested only once a further line exists, so text that fills exactly
            // three lines is not marked as cut. With a fourth line, `result` already holds three,
            // and that line is dropped.
            if (result.size() == lines) {
                cut = true;
                break;
            }
            result.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        // Leaves the outer loop too, so later paragraphs add nothing after the cut.
        if (cut)
            break;
    }
    if (cut && !result.isEmpty()) {
        // Leave room for the ellipsis on the last kept line.
        result.last() =
            metrics.elidedText(result.last() + QStringLiteral(" …"), Qt::ElideRight, width);
        // `elidedText()` returns its input unchanged if it fits, and that already ends in the
        // added ellipsis. This covers a result that ends in anything else.
        if (!result.last().endsWith(u'…'))
            result.last().append(u'…');
    }
    return result;
}

void HUDOverlay::tintSymbol()
{
    // With a spinner there is no symbol label, yet palette changes still lead here.
    if (!m_symbolLabel)
        return;
    m_symbolLabel->setPixmap(SymbolImage::pixmap(m_symbol, palette().color(QPalette::WindowText),
                                                 symbolSize, devicePixelRatioF()));
}

void HUDOverlay::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        tintSymbol();
    QWidget::changeEvent(event);
}

void HUDOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without a compositor the transparent corners would show black; the shape cuts them off.
    // With one, the anti-aliased edge painted below stays inside the shape.
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(rect(), cornerRadius, cornerRadius);
    // Painting on the bitmap must end before it is used as the mask.
    painter.end();
    setMask(shape);
}

void HUDOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.94f);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.16f);
    // A one-pixel pen is centred on its path, so the box moves in by half a pixel. At a width of
    // 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to 200, not spilling past the
    // edge. The radius shrinks by the same half.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, cornerRadius - 0.5, cornerRadius - 0.5);
}
