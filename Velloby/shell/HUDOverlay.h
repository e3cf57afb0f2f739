#pragma once
// The window of one heads-up message: a small rounded translucent overlay with a symbol (or a
// spinner) and up to three lines of text. It never takes focus and lets clicks through.

#include <QString>
#include <QWidget>

class QLabel;
class Spinner;

class HUDOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxTextWidth = 320;
    static constexpr int maxLines = 3;
    static constexpr int cornerRadius = 10;
    static constexpr int symbolSize = 16;

    HUDOverlay(const QString& message, const QString& symbol, bool spinner);

    QString message() const { return m_message; }
    QString symbol() const { return m_symbol; }
    // The text as laid out: wrapped at the width limit, the last line elided.
    QString shownText() const;
    bool hasSymbolImage() const;
    bool isSpinning() const;

    // Cuts the text to at most maxLines lines at the given width; the last kept line ends
    // with an ellipsis when text was dropped.
    static QStringList wrapLines(const QString& text, const QFont& font, int width,
                                 int lines = maxLines);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tintSymbol();

    QString m_message;
    QString m_symbol;
    QLabel* m_symbolLabel = nullptr;
    QLabel* m_text = nullptr;
    Spinner* m_spinner = nullptr;
};
