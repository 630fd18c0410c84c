#include "command_editor/memo/SchemeLexer.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QPalette>

#include <algorithm>

namespace {

constexpr int kRangeBase = 40;
// The twin of style id s is kTwinBase + s.
constexpr int kTwinBase = 128;

// The style id a twin stands for. The component hands style ids out as
// signed bytes.
int Untwinned(int style)
{
    if (style < 0 && style >= -128)
        style &= 0xFF;
    return style >= kTwinBase ? style - kTwinBase : style;
}

// The bytes a run of characters takes in the editor. A run may end between
// the two halves of a character beyond the first plane (a character no
// rule matched is a run of one): its four bytes go to the run with the
// first half, none to the run with the second, so that the runs never add
// up to more than the editor holds.
int Utf8Length(const QString &text, int from, int length)
{
    int bytes = 0;
    const int size = int(text.size());
    for (int i = from; i < from + length; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else if (QChar::isLowSurrogate(c) && i == from && i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()))
            continue;
        else
            bytes += 3;
    }
    return bytes;
}

QColor Colour(int64_t value, const QColor &fallback)
{
    switch (value) {
    case -1: return fallback;
    case -2: return QApplication::palette().color(QPalette::Highlight);
    case -3: return QApplication::palette().color(QPalette::WindowText);
    case -4: return QApplication::palette().color(QPalette::Button);
    default: return QColor(QRgb(uint32_t(value)));
    }
}

} // namespace

TSchemeLexer::TSchemeLexer(const TSyntaxScheme &scheme, const QFont &font, QObject *parent)
    : QsciLexerCustom(parent), engine_(scheme), language_(scheme.name.toUtf8())
{
    states_.push_back({}); // id 0: not known, or inside a token
    SetUpStyles(font);
}

const char *TSchemeLexer::language() const { return language_.constData(); }

int TSchemeLexer::StyleId(int schemeStyle, bool inRange) const
{
    const int n = int(Scheme().styles.size());
    const int plain = schemeStyle >= 0 ? schemeStyle : n;
    return inRange ? kRangeBase + plain : plain;
}

QString TSchemeLexer::StyleName(int styleId) const
{
    styleId = Untwinned(styleId);
    const int n = int(Scheme().styles.size());
    const int s = styleId >= kRangeBase ? styleId - kRangeBase : styleId;
    return s >= 0 && s < n ? Scheme().styles[size_t(s)].name : QString();
}

QString TSchemeLexer::description(int style) const
{
    style = Untwinned(style);
    const int n = int(Scheme().styles.size());
    const int s = style >= kRangeBase ? style - kRangeBase : style;
    if (s < 0 || s > n || (style >= n + 1 && style < kRangeBase))
        return QString();
    return s == n ? QStringLiteral("Plain") : Scheme().styles[size_t(s)].name;
}

void TSchemeLexer::SetUpStyles(const QFont &font)
{
    const TSyntaxScheme &scheme = Scheme();
    const int n = int(scheme.styles.size());
    const TSchemeStyle *def = scheme.defaultStyle >= 0 ? &scheme.styles[size_t(scheme.defaultStyle)] : nullptr;
    const QColor defFore = def ? Colour(def->fore, Qt::black) : QColor(Qt::black);
    const QColor defBack = def ? Colour(def->back, Qt::white) : QColor(Qt::white);
    QColor rangeBack = Qt::white;
    for (const TRangeRule &r : scheme.ranges) {
        if (r.style >= 0 && scheme.styles[size_t(r.style)].enabled)
            rangeBack = Colour(scheme.styles[size_t(r.style)].back, Qt::white);
    }
    setDefaultFont(font);
    setDefaultColor(defFore);
    setDefaultPaper(defBack);
    for (int s = 0; s <= n; ++s) {
        const TSchemeStyle *st = s < n ? &scheme.styles[size_t(s)] : nullptr;
        QFont f = font;
        QColor fore = defFore, back = defBack;
        if (st && st->enabled) {
            if (st->kind != sk_background)
                fore = Colour(st->fore, defFore);
            back = Colour(st->back, defBack);
            f.setBold(st->bold);
            f.setItalic(st->italic);
        }
        for (bool inRange : {false, true}) {
            for (int twin : {0, kTwinBase}) {
                const int id = twin + StyleId(s < n ? s : -1, inRange);
                setFont(f, id);
                setColor(fore, id);
                setPaper(inRange && !(st && st->enabled && st->back >= 0) ? rangeBack : back, id);
                setEolFill(true, id);
            }
        }
    }
}

int TSchemeLexer::Intern(const TSchemeEngine::TState &state)
{
    auto it = stateIds_.find(state);
    if (it != stateIds_.end())
        return it->second;
    states_.push_back(state);
    const int id = int(states_.size()) - 1;
    stateIds_[state] = id;
    return id;
}

void TSchemeLexer::setEditor(QsciScintilla *editor)
{
    QObject::disconnect(textChanges_);
    textValid_ = false;
    text_.clear();
    QsciLexerCustom::setEditor(editor);
    if (!editor)
        return;
    textChanges_ = connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
                           [this](int, int type, const char *, int, int, int, int, int, int, int) {
                               if (type & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT))
                                   textValid_ = false;
                           });
}

const QString &TSchemeLexer::EditorText()
{
    QsciScintilla *ed = editor();
    const long bytes = ed ? ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) : 0;
    if (!textValid_ || bytes != textBytes_) {
        text_ = ed ? ed->text() : QString();
        textBytes_ = bytes;
        textValid_ = true;
    }
    return text_;
}

void TSchemeLexer::styleText(int start, int end)
{
    QsciScintilla *ed = editor();
    restyled_ = 0;
    if (!ed)
        return;
    int line = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)start));
    // A token that runs across a line end leaves no state there: start at
    // the line where it began.
    while (line > 0 && ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, (unsigned long)(line - 1)) == 0)
        --line;
    const int lineStart = int(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line));
    TSchemeEngine::TState state;
    if (line > 0) {
        const int id = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, (unsigned long)(line - 1)));
        if (id > 0 && id < int(states_.size()))
            state = states_[size_t(id)];
    }
    const QString &text = EditorText();
    const int from = int(ed->SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, (unsigned long)line,
                                           long(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16)));
    startStyling(lineStart);
    int currentLine = line;
    bool stoppedEarly = false;
    // Neighbouring runs of one style go to the editor as one: most runs are
    // a character or a short token, and each call to the editor costs more
    // than the run's styling. The bytes are summed run by run, as they were
    // sent before.
    int pendingBytes = 0;
    int pendingStyle = -1;
    const auto flush = [&] {
        if (pendingBytes > 0)
            setStyling(pendingBytes, pendingStyle);
        pendingBytes = 0;
    };
    engine_.Run(
        text, from, state,
        [&](const TSchemeRun &run) {
            const int style = StyleId(run.style, run.rangeStyle >= 0);
            // The run in pieces: inside and outside the twin ranges.
            int pos = run.start;
            const int runEnd = run.start + run.length;
            auto twin = std::upper_bound(twins_.begin(), twins_.end(), pos,
                                         [](int p, const std::pair<int, int> &r) { return p < r.second; });
            while (pos < runEnd) {
                const bool inTwin = twin != twins_.end() && twin->first <= pos;
                const int pieceEnd = twin == twins_.end() ? runEnd : std::min(runEnd, inTwin ? twin->second : twin->first);
                const int pieceStyle = inTwin ? kTwinBase + style : style;
                if (pieceStyle != pendingStyle)
                    flush();
                pendingStyle = pieceStyle;
                pendingBytes += Utf8Length(text, pos, pieceEnd - pos);
                pos = pieceEnd;
                if (inTwin && pos == twin->second)
                    ++twin;
            }
        },
        [&](int, const TSchemeEngine::TState &st, bool clean) {
            ++restyled_;
            const int id = clean ? Intern(st) : 0;
            const int old = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, (unsigned long)currentLine));
            ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, (unsigned long)currentLine, long(id));
            ++currentLine;
            if (id != 0 && old == id && !styleToEnd_) {
                stoppedEarly = true;
                return false;
            }
            return true;
        });
    flush();
    if (!stoppedEarly)
        ++restyled_; // the last line, which has no line end
    else
        // The lines behind keep their styles: they count as styled.
        startStyling(std::max(end, int(ed->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED))));
}

void TSchemeLexer::SetTwinRanges(std::vector<std::pair<int, int>> ranges)
{
    if (ranges == twins_)
        return;
    // The first position the old and the new ranges draw differently.
    int from = 0;
    size_t i = 0;
    while (i < ranges.size() && i < twins_.size() && ranges[i] == twins_[i])
        ++i;
    if (i < ranges.size() && i < twins_.size())
        from = std::min(ranges[i].first, twins_[i].first);
    else if (i < ranges.size())
        from = ranges[i].first;
    else
        from = twins_[i].first;
    twins_ = std::move(ranges);
    QsciScintilla *ed = editor();
    if (!ed)
        return;
    const long line = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, (unsigned long)from,
                                        long(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16));
    const long start = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line);
    styleToEnd_ = true;
    ed->recolor(int(start), -1);
    styleToEnd_ = false;
    // The component counts a line's rows when it wraps the line and keeps
    // that count until the text, the width or a style definition changes: a
    // restyle lays the line out anew when it is drawn, the count stays. A
    // line wrapped before its breaks were set here would be drawn with rows
    // cut off or left empty, and the lines below it a few rows off. Changed
    // breaks therefore have the lines wrapped anew (when next drawn, once
    // however many changes come before that). The component offers no
    // narrower way than all lines; a change of the wrap indent asks for it
    // without touching the text, the scroll bars or the scroll position (a
    // change of the wrap mode would show and hide the horizontal bar).
    if (ed->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE) != QsciScintillaBase::SC_WRAP_NONE) {
        const long indent = ed->SendScintilla(QsciScintillaBase::SCI_GETWRAPINDENTMODE);
        const long other = indent == QsciScintillaBase::SC_WRAPINDENT_FIXED ? QsciScintillaBase::SC_WRAPINDENT_SAME
                                                                              : QsciScintillaBase::SC_WRAPINDENT_FIXED;
        ed->SendScintilla(QsciScintillaBase::SCI_SETWRAPINDENTMODE, other);
        ed->SendScintilla(QsciScintillaBase::SCI_SETWRAPINDENTMODE, indent);
    }
}
