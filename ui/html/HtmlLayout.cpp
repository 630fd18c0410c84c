/*
 * Turns the mini-HTML into positioned, styled runs in two passes, then paints them or hit-tests
 * them. Parser reads the mark-up once and decodes entities and tags into a flat list of atoms:
 * words, runs of blanks, breaks, indents, pictures and paragraph marks. Each atom points at a
 * shared style, built from counters and stacks of the open tags. Layouter places the atoms left to
 * right, wraps at maxWidth, joins adjacent text of one style, and settles each line's height and
 * baseline when the line ends. A last pass shifts centred and right-aligned lines. THtmlLayout's
 * constructor runs both passes and keeps only the runs, the size and the line count.
 */
#include "ui/html/HtmlLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QHash>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Pictures and helpers

void THtmlPictureList::Add(const QPixmap &picture, const QString &name)
{
    // The two containers stay parallel: a picture's index is its insertion position, and an
    // unnamed picture stores an empty name so the indices still line up.
    pictures_.push_back(picture);
    names_.append(name);
}

QPixmap THtmlPictureList::HtmlPicture(const QString &src) const
{
    // "idx:2" (prefix in any case, blanks around the number allowed) gives the third picture
    // added; a bad or out-of-range number gives a null pixmap and is never tried as a name.
    if (src.startsWith(QLatin1String("idx:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int index = src.mid(4).trimmed().toInt(&ok);
        if (ok && index >= 0 && index < int(pictures_.size()))
            return pictures_[size_t(index)];
        return QPixmap();
    }
    // The last picture with the name wins, as with a later registration.
    for (int i = int(names_.size()) - 1; i >= 0; --i)
        if (!names_[i].isEmpty() && names_[i].compare(src, Qt::CaseInsensitive) == 0)
            return pictures_[size_t(i)];
    return QPixmap();
}

// "#FF8000" gives (255,128,0); fewer digits are read as one number, so "#80" gives (0,0,128).
// Names are matched without regard to case, and blanks around the text are ignored.
QColor ParseHtmlColor(const QString &textIn)
{
    const QString text = textIn.trimmed();
    if (text.startsWith(QLatin1Char('#'))) {
        const QString hex = text.mid(1);
        if (hex.isEmpty() || hex.size() > 6)
            return QColor();
        bool ok = false;
        const uint value = hex.toUInt(&ok, 16);
        if (!ok)
            return QColor();
        return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    }
    static const struct { const char *name; QRgb rgb; } names[] = {
        {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000}, {"green", 0x008000},
        {"blue", 0x0000FF}, {"gray", 0x808080}, {"grey", 0x808080}, {"silver", 0xC0C0C0},
        {"yellow", 0xFFFF00}, {"navy", 0x000080}, {"maroon", 0x800000}, {"purple", 0x800080},
        {"teal", 0x008080}, {"olive", 0x808000}, {"lime", 0x00FF00}, {"aqua", 0x00FFFF},
        {"fuchsia", 0xFF00FF}, {"orange", 0xFFA500},
    };
    for (const auto &n : names)
        if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return QColor::fromRgb(n.rgb);
    return QColor();
}

void InstallHtmlFontSubstitutions()
{
    // Qt uses a substitute family only when the named family cannot be found, so systems that have
    // these fonts keep them.
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"));
}

// ---------------------------------------------------------------------------
// Parsing: the mark-up becomes a flat list of atoms, each with a style.

namespace {

// One resolved look; runs copy it, and the layout compares whole styles to reuse an index.
struct Style {
    QFont font;
    QColor color;
    QColor background;
    QString href;
};

enum class AtomKind { Word, Blank, Break, Indent, Image, ParaStart, ParaEnd };

struct Atom {
    AtomKind kind;
    int style = 0;
    QString text;     // word or blanks
    double value = 0; // indent column
    QPixmap picture;
    int imageAlign = 0; // 0 baseline, 1 middle, 2 top
    THtmlAlign align = THtmlAlign::Left;
    double width = -1;  // of a word or blanks, measured with its neighbours
};

// One level of the FONT stack; a nested FONT starts as a copy of the level below, so unset
// attributes are inherited.
struct FontState {
    QString face;
    double pointSize = 0;  // 0: the base font's size
    QColor color;
    QColor background;
};

struct Attribute {
    QString name;
    QString value;
};

// Reads the attributes of a tag body (the text after the tag name). A value
// that does not make sense for its attribute is skipped by the caller.
std::vector<Attribute> ParseAttributes(const QString &s, qsizetype pos, qsizetype end)
{
    // Example: `face="Arial" size=10 /` yields {face, Arial} and {size, 10}. Slashes between
    // attributes are skipped, names are lower-cased, a name without "=" gets an empty value, and
    // an unclosed quote runs to the end of the tag.
    std::vector<Attribute> result;
    while (pos < end) {
        while (pos < end && (s[pos].isSpace() || s[pos] == QLatin1Char('/')))
            ++pos;
        if (pos >= end)
            break;
        const qsizetype nameStart = pos;
        while (pos < end && !s[pos].isSpace() && s[pos] != QLatin1Char('='))
            ++pos;
        Attribute attr;
        attr.name = s.mid(nameStart, pos - nameStart).toLower();
        while (pos < end && s[pos].isSpace())
            ++pos;
        if (pos < end && s[pos] == QLatin1Char('=')) {
            ++pos;
            while (pos < end && s[pos].isSpace())
                ++pos;
            if (pos < end && (s[pos] == QLatin1Char('"') || s[pos] == QLatin1Char('\''))) {
                const QChar quote = s[pos++];
                const qsizetype valueStart = pos;
                while (pos < end && s[pos] != quote)
                    ++pos;
                attr.value = s.mid(valueStart, pos - valueStart);
                if (pos < end)
                    ++pos;
            } else {
                const qsizetype valueStart = pos;
                while (pos < end && !s[pos].isSpace())
                    ++pos;
                attr.value = s.mid(valueStart, pos - valueStart);
            }
        }
        if (!attr.name.isEmpty())
            result.push_back(std::move(attr));
    }
    return result;
}

// Fills atoms and styles for one parse; a Parser is used for one text and then read by
// THtmlLayout.
class Parser {
public:
    Parser(const QFont &font, const QColor &color, const IHtmlPictureSource *pictures)
        : baseFont_(font), baseColor_(color), pictures_(pictures)
    {
    }

    void Parse(const QString &s);

    std::vector<Atom> atoms;
    std::vector<Style> styles;

private:
    void HandleTag(const QString &s, qsizetype start, qsizetype end);
    void AddText(const QString &text);
    int CurrentStyle();
    void Changed() { styleValid_ = false; }

    QFont baseFont_;
    QColor baseColor_;
    const IHtmlPictureSource *pictures_;
    // Nesting depths of B, I, U and S: a style is on while its depth is above zero, so nested open
    // tags need as many closing tags.
    int bold_ = 0, italic_ = 0, underline_ = 0, strike_ = 0;
    std::vector<FontState> fonts_;
    std::vector<QString> anchors_;
    // Cleared by Changed() on every style tag, so the next atom resolves its style again;
    // otherwise atoms reuse styleIndex_.
    bool styleValid_ = false;
    int styleIndex_ = 0;
    QString pendingText_;
};

int Parser::CurrentStyle()
{
    if (styleValid_)
        return styleIndex_;
    Style st;
    st.font = baseFont_;
    st.color = baseColor_;
    // The innermost open FONT decides face, size, colour and background; an empty face or a size
    // of 0 keeps the base font's value.
    if (!fonts_.empty()) {
        const FontState &f = fonts_.back();
        if (!f.face.isEmpty())
            st.font.setFamily(f.face);
        if (f.pointSize > 0)
            st.font.setPointSizeF(f.pointSize);
        if (f.color.isValid())
            st.color = f.color;
        st.background = f.background;
    }
    if (bold_ > 0)
        st.font.setBold(true);
    if (italic_ > 0)
        st.font.setItalic(true);
    if (underline_ > 0)
        st.font.setUnderline(true);
    if (strike_ > 0)
        st.font.setStrikeOut(true);
    if (!anchors_.empty())
        st.href = anchors_.back();
    // Mark-up switches back and forth between a few looks: reuse them, so
    // that each look is resolved and measured once.
    for (size_t i = 0; i < styles.size(); ++i) {
        const Style &o = styles[i];
        if (o.color == st.color && o.background == st.background && o.href == st.href && o.font == st.font) {
            styleIndex_ = int(i);
            styleValid_ = true;
            return styleIndex_;
        }
    }
    styles.push_back(std::move(st));
    styleIndex_ = int(styles.size()) - 1;
    styleValid_ = true;
    return styleIndex_;
}

// Splits text into words and runs of blanks; a no-break space belongs to its word.
void Parser::AddText(const QString &text)
{
    // Empty text adds no atom and, by returning before CurrentStyle, adds no style either.
    if (text.isEmpty())
        return;
    const int style = CurrentStyle();
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const bool blank = text[i] == QLatin1Char(' ');
        qsizetype j = i + 1;
        while (j < n && (text[j] == QLatin1Char(' ')) == blank)
            ++j;
        Atom a;
        a.kind = blank ? AtomKind::Blank : AtomKind::Word;
        a.style = style;
        a.text = text.mid(i, j - i);
        atoms.push_back(std::move(a));
        i = j;
    }
}

bool IsTagStart(QChar c) { return c.isLetter() || c == QLatin1Char('/') || c == QLatin1Char('!'); }

void Parser::Parse(const QString &s)
{
    const qsizetype n = s.size();
    // A "<" counts as a tag only when a ">" follows somewhere, so the indexOf for the closing ">"
    // below always finds one; text like "a < b" with no later ">" stays literal.
    const qsizetype lastGt = s.lastIndexOf(QLatin1Char('>'));
    QString text;
    auto flush = [&] {
        AddText(text);
        text.clear();
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c == QLatin1Char('<') && i + 1 < n && IsTagStart(s[i + 1]) && lastGt > i) {
            // Text gathered so far is emitted before the tag changes the style, so it keeps the
            // old look.
            flush();
            if (s.mid(i, 4) == QLatin1String("<!--")) {
                const qsizetype close = s.indexOf(QLatin1String("-->"), i + 4);
                // An unterminated comment swallows the rest of the text.
                i = close < 0 ? n : close + 3;
                continue;
            }
            const qsizetype close = s.indexOf(QLatin1Char('>'), i + 1);
            HandleTag(s, i + 1, close);
            i = close + 1;
            continue;
        }
        if (c == QLatin1Char('&')) {
            // Entities are short: look no further than ten characters, so
            // that a text full of "&" stays linear.
            qsizetype semi = -1;
            for (qsizetype k = i + 1; k < n && k - i <= 10; ++k)
                if (s[k] == QLatin1Char(';')) {
                    semi = k;
                    break;
                }
            // semi > i + 1 rules out "&;". An unknown or unparsable entity leaves the "&" as plain
            // text, and scanning goes on at the next character.
            if (semi > i + 1) {
                const QString name = s.mid(i + 1, semi - i - 1);
                QString decoded;
                if (name.compare(QLatin1String("nbsp"), Qt::CaseInsensitive) == 0)
                    decoded = QChar(0x00A0);
                else if (name.compare(QLatin1String("amp"), Qt::CaseInsensitive) == 0)
                    decoded = QStringLiteral("&");
                else if (name.compare(QLatin1String("lt"), Qt::CaseInsensitive) == 0)
                    decoded = QStringLiteral("<");
                else if (name.compare(QLatin1String("gt"), Qt::CaseInsensitive) == 0)
                    decoded = QStringLiteral(">");
                else if (name.compare(QLatin1String("quot"), Qt::CaseInsensitive) == 0)
                    decoded = QStringLiteral("\"");
                else if (name.startsWith(QLatin1Char('#'))) {
                    bool ok = false;
                    // "&#65;" and "&#x41;" both give "A".
                    uint code = (name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X')))
                                    ? name.mid(2).toUInt(&ok, 16)
                                    : name.mid(1).toUInt(&ok, 10);
                    if (ok) {
                        // Zero, values past the last code point and lone surrogate values become
                        // the replacement character, so fromUcs4 never gets an invalid code point.
                        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                            code = 0xFFFD;
                        const char32_t cp = char32_t(code);
                        decoded = QString::fromUcs4(&cp, 1);
                    }
                }
                if (!decoded.isEmpty()) {
                    text += decoded;
                    i = semi + 1;
                    continue;
                }
            }
            text += c;
            ++i;
            continue;
        }
        // Carriage returns vanish, so "\r\n" becomes a single space, like "\n".
        if (c == QLatin1Char('\r')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            text += QLatin1Char(' ');
        else
            text += c;
        ++i;
    }
    flush();
}

void Parser::HandleTag(const QString &s, qsizetype start, qsizetype end)
{
    // Declarations such as <!DOCTYPE ...> reach here when the "<!--" check does not match, and are
    // dropped whole.
    if (start < end && s[start] == QLatin1Char('!'))
        return; // a declaration or a broken comment
    bool closing = false;
    qsizetype pos = start;
    if (pos < end && s[pos] == QLatin1Char('/')) {
        closing = true;
        ++pos;
    }
    const qsizetype nameStart = pos;
    while (pos < end && s[pos].isLetterOrNumber())
        ++pos;
    // The name ends at the first non-alphanumeric character, so "<br/>" and "<BR>" both give BR;
    // the comparisons below are therefore case-blind.
    const QString name = s.mid(nameStart, pos - nameStart).toUpper();

    // An unmatched closing tag leaves the depth at zero instead of going negative, so a later
    // opening tag still turns the style on.
    auto drop = [](int &counter) {
        if (counter > 0)
            --counter;
    };
    if (name == QLatin1String("B")) {
        closing ? drop(bold_) : void(++bold_);
        Changed();
    } else if (name == QLatin1String("I")) {
        closing ? drop(italic_) : void(++italic_);
        Changed();
    } else if (name == QLatin1String("U")) {
        closing ? drop(underline_) : void(++underline_);
        Changed();
    } else if (name == QLatin1String("S")) {
        closing ? drop(strike_) : void(++strike_);
        Changed();
    } else if (name == QLatin1String("BR")) {
        // BR takes the current style so an empty line gets that font's height in FinishLine.
        atoms.push_back(Atom{AtomKind::Break, CurrentStyle(), {}, 0, {}, 0, THtmlAlign::Left});
    } else if (name == QLatin1String("FONT")) {
        if (closing) {
            if (!fonts_.empty())
                fonts_.pop_back();
        } else {
            // Attributes that fail their checks leave the inherited value, yet the level is still
            // pushed, so the matching </font> pops exactly one level.
            FontState f = fonts_.empty() ? FontState{} : fonts_.back();
            for (const Attribute &a : ParseAttributes(s, pos, end)) {
                if (a.name == QLatin1String("face")) {
                    if (!a.value.isEmpty() && !a.value.contains(QLatin1Char('=')))
                        f.face = a.value;
                } else if (a.name == QLatin1String("size")) {
                    bool ok = false;
                    const double size = a.value.toDouble(&ok);
                    if (ok)
                        f.pointSize = std::clamp(size, 1.0, 200.0);
                } else if (a.name == QLatin1String("color")) {
                    const QColor col = ParseHtmlColor(a.value);
                    if (col.isValid())
                        f.color = col;
                } else if (a.name == QLatin1String("bgcolor")) {
                    const QColor col = ParseHtmlColor(a.value);
                    if (col.isValid())
                        f.background = col;
                }
            }
            fonts_.push_back(f);
        }
        Changed();
    } else if (name == QLatin1String("A")) {
        if (closing) {
            if (!anchors_.empty())
                anchors_.pop_back();
        } else {
            QString href;
            for (const Attribute &a : ParseAttributes(s, pos, end))
                if (a.name == QLatin1String("href"))
                    href = a.value;
            // An A without href pushes an empty target; its text then has no link colour and no
            // hit area, but </a> still pops it.
            anchors_.push_back(href);
        }
        Changed();
    } else if (name == QLatin1String("IND")) {
        if (!closing) {
            // Each x attribute adds an Indent atom; x is a pixel column from the line's left edge,
            // held between 0 and 10000.
            for (const Attribute &a : ParseAttributes(s, pos, end))
                if (a.name == QLatin1String("x")) {
                    bool ok = false;
                    const double x = a.value.toDouble(&ok);
                    if (ok)
                        atoms.push_back(Atom{AtomKind::Indent, CurrentStyle(), {}, std::clamp(x, 0.0, 10000.0), {}, 0,
                                             THtmlAlign::Left});
                }
        }
    } else if (name == QLatin1String("IMG")) {
        // With no picture source, or for an unknown picture, IMG adds nothing and takes no room.
        if (!closing && pictures_) {
            QString src;
            int align = 0;
            for (const Attribute &a : ParseAttributes(s, pos, end)) {
                if (a.name == QLatin1String("src"))
                    src = a.value;
                else if (a.name == QLatin1String("align"))
                    align = a.value.compare(QLatin1String("middle"), Qt::CaseInsensitive) == 0 ? 1
                            : a.value.compare(QLatin1String("top"), Qt::CaseInsensitive) == 0  ? 2
                                                                                                : 0;
            }
            const QPixmap picture = pictures_->HtmlPicture(src);
            if (!picture.isNull())
                atoms.push_back(Atom{AtomKind::Image, CurrentStyle(), {}, 0, picture, align, THtmlAlign::Left});
        }
    } else if (name == QLatin1String("P")) {
        // P and </p> only mark paragraph bounds; the layout decides whether a line actually ends
        // there.
        if (closing) {
            atoms.push_back(Atom{AtomKind::ParaEnd, CurrentStyle(), {}, 0, {}, 0, THtmlAlign::Left});
        } else {
            THtmlAlign align = THtmlAlign::Left;
            for (const Attribute &a : ParseAttributes(s, pos, end))
                if (a.name == QLatin1String("align")) {
                    if (a.value.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
                        align = THtmlAlign::Center;
                    else if (a.value.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
                        align = THtmlAlign::Right;
                }
            atoms.push_back(Atom{AtomKind::ParaStart, CurrentStyle(), {}, 0, {}, 0, align});
        }
    }
    // Every other tag is ignored.
}

// ---------------------------------------------------------------------------
// Layout

// Word widths of each font, kept across layouts: labels lay the same text
// out again on every resize, and boxes measure their text several times.
using TWidthCache = QHash<QString, double>;
// Caches live per thread and are keyed by font.key(), so equal fonts share widths. Both limits
// drop everything at once instead of evicting entries one by one.
TWidthCache &WidthCacheFor(const QFont &font)
{
    thread_local QHash<QString, TWidthCache> caches;
    if (caches.size() > 64)
        caches.clear();
    TWidthCache &cache = caches[font.key()];
    if (cache.size() > 8192)
        cache.clear();
    return cache;
}

// Lazily filled per style by Layouter::M; ascent and descent are copied once because FinishLine
// reads them for every run.
struct Metrics {
    double ascent = 0, descent = 0;
    std::unique_ptr<QFontMetricsF> fm;
    TWidthCache *widths = nullptr;

    // Memoises horizontalAdvance for whole strings, so "ab" and "a" are separate entries.
    double Width(const QString &text)
    {
        auto it = widths->constFind(text);
        if (it != widths->constEnd())
            return it.value();
        const double w = fm->horizontalAdvance(text);
        widths->insert(text, w);
        return w;
    }
};

class Layouter {
public:
    // metrics_ gets one slot per style up front, so styles must already be complete and non-empty.
    Layouter(std::vector<Style> &styles, double maxWidth, std::vector<THtmlRun> &runs)
        : styles_(styles), maxWidth_(maxWidth), runs_(runs), metrics_(styles.size())
    {
    }

    void Run(const std::vector<Atom> &atoms);
    double width = 0, height = 0;
    int lines = 0;

private:
    // Creates the font metrics of a style on first use, so styles that are never placed are never
    // measured.
    Metrics &M(int style)
    {
        Metrics &m = metrics_[size_t(style)];
        if (!m.fm) {
            m.fm = std::make_unique<QFontMetricsF>(styles_[size_t(style)].font);
            m.widths = &WidthCacheFor(styles_[size_t(style)].font);
            m.ascent = m.fm->ascent();
            m.descent = m.fm->descent();
        }
        return m;
    }
    void Place(const QString &text, int style, double w);
    void PlacePicture(const Atom &a);
    void PlaceWord(const QString &text, int style, double width);
    void FinishLine(int style);
    // maxWidth_ <= 0 accepts everything, so nothing wraps; the 0.01 slack keeps a word that fits
    // exactly from wrapping through rounding noise.
    bool Fits(double w) const { return maxWidth_ <= 0 || x_ + w <= maxWidth_ + 0.01; }

    std::vector<Style> &styles_;
    double maxWidth_;
    std::vector<THtmlRun> &runs_;
    std::vector<Metrics> metrics_;
    // Runs from lineStart_ to the end of runs_ form the open line; FinishLine moves it to the end.
    size_t lineStart_ = 0;   // first run of the current line
    bool hasWord_ = false;   // the current line holds a word or a picture
    bool wrapped_ = false;   // the current line began at a wrap
    double x_ = 0;
    THtmlAlign align_ = THtmlAlign::Left;
    std::vector<std::pair<size_t, THtmlAlign>> lineAligns_; // first run of a line and its alignment
    std::vector<std::pair<size_t, double>> lineWidths_;
    std::vector<int> runStyles_; // the style of each run, beside runs_
};

// Runs get their x and width here; top, height and baseline stay 0 until FinishLine.
void Layouter::Place(const QString &text, int style, double w)
{
    const Style &st = styles_[size_t(style)];
    // Adjacent text of one style joins the run before it.
    if (!text.isEmpty() && runs_.size() > lineStart_) {
        THtmlRun &last = runs_.back();
        if (!last.text.isEmpty() && last.picture.isNull() && std::abs(last.rect.right() - x_) < 0.001 &&
            runStyles_.back() == style) {
            last.text += text;
            last.rect.setWidth(last.rect.width() + w);
            x_ += w;
            return;
        }
    }
    THtmlRun r;
    r.text = text;
    r.font = st.font;
    r.color = st.color;
    r.background = st.background;
    r.href = st.href;
    r.rect = QRectF(x_, 0, w, 0);
    r.line = lines;
    runs_.push_back(std::move(r));
    runStyles_.push_back(style);
    x_ += w;
}

// Three stages: place the word if it fits; else end the line when it already holds a word, and
// retry; else cut the word between characters.
void Layouter::PlaceWord(const QString &text, int style, double width)
{
    Metrics &m = M(style);
    const double w = width >= 0 ? width : m.Width(text);
    if (Fits(w)) {
        Place(text, style, w);
        hasWord_ = true;
        return;
    }
    if (hasWord_) {
        FinishLine(style);
        wrapped_ = true;
        if (Fits(w)) {
            Place(text, style, w);
            hasWord_ = true;
            return;
        }
    }
    // Longer than a whole line: break between characters, at least one per line.
    qsizetype i = 0;
    while (i < text.size()) {
        QString piece;
        double pw = 0;
        while (i < text.size()) {
            // A surrogate pair is measured and placed as one character, so an emoji is never
            // split.
            const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            const QString ch = text.mid(i, len);
            const double cw = m.Width(ch);
            // The first character of a piece is always taken on a line with no word yet. This
            // guarantees progress even when a single character is wider than maxWidth.
            if (!piece.isEmpty() && !Fits(pw + cw))
                break;
            // On a line that already holds a word, a first character that does not fit sends it to
            // the next line instead.
            if (piece.isEmpty() && hasWord_ && !Fits(cw))
                break;
            piece += ch;
            pw += cw;
            i += len;
        }
        if (!piece.isEmpty()) {
            Place(piece, style, pw);
            hasWord_ = true;
        }
        if (i < text.size()) {
            FinishLine(style);
            wrapped_ = true;
        }
    }
}

void Layouter::PlacePicture(const Atom &a)
{
    // deviceIndependentSize divides by the pixmap's device pixel ratio, so high-DPI pictures take
    // their logical size.
    const QSizeF size = a.picture.deviceIndependentSize();
    // Only a line that already holds a word wraps; a picture wider than maxWidth on a fresh line
    // stays and overflows.
    if (!Fits(size.width()) && hasWord_) {
        FinishLine(a.style);
        wrapped_ = true;
    }
    THtmlRun r;
    r.picture = a.picture;
    r.href = styles_[size_t(a.style)].href;
    r.rect = QRectF(x_, 0, size.width(), size.height());
    // The vertical placement is settled in FinishLine; baseline carries the mode.
    r.baseline = a.imageAlign;
    r.line = lines;
    runs_.push_back(std::move(r));
    runStyles_.push_back(a.style);
    x_ += size.width();
    hasWord_ = true;
}

// style only matters for a line with no runs: its font gives the empty line its height.
void Layouter::FinishLine(int style)
{
    // Blanks at the end of a wrapped or broken line take no room.
    while (runs_.size() > lineStart_) {
        // Trailing blanks are trimmed at every line end. A run of blanks only is dropped whole and
        // the loop looks at the run before; a run like "word  " loses its spaces and its width
        // shrinks by one space width per space.
        THtmlRun &last = runs_.back();
        if (!last.picture.isNull() || last.text.isEmpty())
            break;
        qsizetype keep = last.text.size();
        while (keep > 0 && last.text[keep - 1] == QLatin1Char(' '))
            --keep;
        if (keep == last.text.size())
            break;
        if (keep == 0) {
            runs_.pop_back();
            runStyles_.pop_back();
            continue;
        }
        const qsizetype dropped = last.text.size() - keep;
        last.text.truncate(keep);
        last.rect.setWidth(std::max(0.0, last.rect.width() - M(runStyles_.back()).Width(QStringLiteral(" ")) * double(dropped)));
        break;
    }
    double ascent = 0, descent = 0, lineRight = 0;
    // An empty line, from "<br><br>" for example, still takes the height of its style.
    if (runs_.size() == lineStart_) {
        Metrics &m = M(style);
        ascent = m.ascent;
        descent = m.descent;
    }
    for (size_t i = lineStart_; i < runs_.size(); ++i) {
        const THtmlRun &r = runs_[i];
        lineRight = std::max(lineRight, r.rect.right());
        if (r.picture.isNull()) {
            Metrics &m = M(runStyles_[i]);
            ascent = std::max(ascent, m.ascent);
            descent = std::max(descent, m.descent);
        }
    }
    // Pictures: baseline-aligned ones stand on the baseline; middle and top
    // ones hang from the line's middle or top.
    for (size_t i = lineStart_; i < runs_.size(); ++i) {
        const THtmlRun &r = runs_[i];
        if (r.picture.isNull())
            continue;
        const double h = r.rect.height();
        if (int(r.baseline) == 0)
            ascent = std::max(ascent, h);
        else if (int(r.baseline) == 1) {
            const double half = (ascent + descent) / 2;
            if (h / 2 > half) {
                const double extra = h / 2 - half;
                ascent += extra;
                descent += extra;
            }
        } else
            descent = std::max(descent, h - ascent);
    }
    const double top = height;
    const double baseline = top + ascent;
    const double lineHeight = ascent + descent;
    for (size_t i = lineStart_; i < runs_.size(); ++i) {
        THtmlRun &r = runs_[i];
        // Text runs span the whole line height, so background fills and anchor hit areas cover the
        // full line; baseline is an absolute y within the layout.
        if (r.picture.isNull()) {
            r.rect.setTop(top);
            r.rect.setHeight(lineHeight);
            r.baseline = baseline;
        } else {
            const double h = r.rect.height();
            const int mode = int(r.baseline);
            const double y = mode == 0 ? baseline - h : mode == 1 ? top + (lineHeight - h) / 2 : top;
            r.rect.moveTop(y);
            r.baseline = baseline;
        }
    }
    // The alignment recorded is the one in force when the line ends, which is why ParaEnd ends its
    // line before resetting align_.
    lineAligns_.emplace_back(lineStart_, align_);
    lineWidths_.emplace_back(lineStart_, lineRight);
    width = std::max(width, lineRight);
    height += lineHeight;
    ++lines;
    lineStart_ = runs_.size();
    hasWord_ = false;
    wrapped_ = false;
    x_ = 0;
}

void Layouter::Run(const std::vector<Atom> &atoms)
{
    // afterBreak ends up true only when the very last atom is a BR.
    int lastStyle = 0;
    bool afterBreak = false;
    for (const Atom &a : atoms) {
        lastStyle = a.style;
        afterBreak = a.kind == AtomKind::Break;
        switch (a.kind) {
        case AtomKind::Word:
            PlaceWord(a.text, a.style, a.width);
            break;
        case AtomKind::Blank: {
            Metrics &m = M(a.style);
            // Blanks at the start of a wrapped line are dropped; at the start
            // of the text or after a break they are kept.
            if (wrapped_ && runs_.size() == lineStart_)
                break;
            Place(a.text, a.style, a.width >= 0 ? a.width : m.Width(QStringLiteral(" ")) * double(a.text.size()));
            break;
        }
        case AtomKind::Break:
            FinishLine(a.style);
            break;
        case AtomKind::Indent:
            // Indent sets x_ absolutely and can move it backwards; the line is not ended, and the
            // next text starts a new run because it no longer touches the previous right edge.
            x_ = a.value;
            break;
        case AtomKind::Image:
            PlacePicture(a);
            break;
        case AtomKind::ParaStart:
            // Only a line with runs is ended, so "<p>" at the start of the text or right after a
            // break adds no empty line.
            if (runs_.size() > lineStart_)
                FinishLine(a.style);
            align_ = a.align;
            break;
        case AtomKind::ParaEnd:
            // The paragraph's last line is ended before the reset, so it keeps the paragraph's
            // alignment.
            if (runs_.size() > lineStart_)
                FinishLine(a.style);
            align_ = THtmlAlign::Left;
            break;
        }
    }
    // A break at the very end still opens an (empty) last line.
    if (runs_.size() > lineStart_ || lines == 0 || afterBreak)
        FinishLine(lastStyle);
    // Alignment: within the wrap width, or within the widest line.
    const double box = maxWidth_ > 0 ? maxWidth_ : width;
    for (size_t li = 0; li < lineAligns_.size(); ++li) {
        if (lineAligns_[li].second == THtmlAlign::Left)
            continue;
        const size_t first = lineAligns_[li].first;
        const size_t last = li + 1 < lineAligns_.size() ? lineAligns_[li + 1].first : runs_.size();
        // Example: box 200 and a line reaching 120 leave 80 free, giving a shift of 80 for right
        // and 40 for centre. A line as wide as the box or wider is left where it is.
        const double free = box - lineWidths_[li].second;
        if (free <= 0)
            continue;
        const double shift = lineAligns_[li].second == THtmlAlign::Right ? free : free / 2;
        for (size_t i = first; i < last; ++i)
            runs_[i].rect.translate(shift, 0);
    }
}

} // namespace

// ---------------------------------------------------------------------------

THtmlLayout::THtmlLayout(const QString &markup, const QFont &font, const QColor &color, double maxWidth,
                         const IHtmlPictureSource *pictures)
{
    Parser parser(font, color, pictures);
    parser.Parse(markup);
    // Parsing calls CurrentStyle only for atoms, so a text with no atoms has no style; the
    // Layouter needs style 0 to size its single empty line.
    if (parser.styles.empty()) { // an empty text is one empty line
        Style st{font, color, QColor(), QString()};
        parser.styles.push_back(st);
    }
    Layouter layouter(parser.styles, maxWidth, runs_);
    layouter.Run(parser.atoms);
    size_ = QSizeF(layouter.width, layouter.height);
    lineCount_ = layouter.lines;
}

QSize THtmlLayout::PixelSize() const
{
    // The 0.001 margin keeps floating noise from adding a pixel: 100.0000004 gives 100, while 12.3
    // gives 13.
    return QSize(int(std::ceil(size_.width() - 0.001)), int(std::ceil(size_.height() - 0.001)));
}

QString THtmlLayout::anchorAt(const QPointF &point) const
{
    // Runs are searched in layout order and the first hit wins; the point must already have the
    // paint origin subtracted.
    for (const THtmlRun &r : runs_)
        if (!r.href.isEmpty() && r.rect.contains(point))
            return r.href;
    return QString();
}

void THtmlLayout::paint(QPainter &painter, const QPointF &origin, const QColor &linkColor,
                        const QColor &hoverColor, const QString &hoverHref) const
{
    for (const THtmlRun &r : runs_) {
        const QRectF box = r.rect.translated(origin);
        // Pictures are drawn at their box's top-left with no background fill and no link
        // colouring.
        if (!r.picture.isNull()) {
            painter.drawPixmap(box.topLeft(), r.picture);
            continue;
        }
        if (r.background.isValid())
            painter.fillRect(box, r.background);
        painter.setFont(r.font);
        QColor color = r.color;
        if (!r.href.isEmpty())
            color = (!hoverHref.isEmpty() && r.href == hoverHref) ? hoverColor : linkColor;
        painter.setPen(color);
        // Text is drawn on the line's baseline, which is an absolute y, so only origin.y is added.
        painter.drawText(QPointF(box.left(), origin.y() + r.baseline), r.text);
    }
}

QSize MeasureHtml(const QString &markup, const QFont &font, const QColor &color, int maxWidth,
                  const IHtmlPictureSource *pictures)
{
    // The whole layout is built and thrown away; only the rounded-up size is kept.
    return THtmlLayout(markup, font, color, maxWidth, pictures).PixelSize();
}
