// Loading and saving the command editor's texts.
#include "command_editor/frame/EditFrame.h"

#include "command_editor/files/CommandTextFiles.h"
#include "command_editor/memo/SchemeLexer.h"
#include "foundation/UserInteraction.h"
#include "ui/html/HtmlLayout.h"
#include "ui/memo/SyntaxMemo.h"

#include <QFileInfo>

// Replaces the entry's text from code rather than by typing: the flag is raised while the text is
// set, undo history is cleared so the old text cannot be undone back into, and EntryAMChange runs
// once after the flag drops.
void TEditFrame::SetEntryTextFromProgram(const QString &text)
{
    programTextChange_ = true;
    entryAM_->BeginUpdate();
    entryAM_->SetText(text);
    entryAM_->ClearUndo();
    entryAM_->EndUpdate();
    programTextChange_ = false;
    EntryAMChange();
}

void TEditFrame::LoadEntryFromFile(const QString &name)
{
    // The file kind depends on the page, clamped to 0..2; for example a pageKind_ of 5 uses index
    // 2, giving kind 8.
    static const int loadKinds[] = {5, 6, 8};
    const bool interactive = name.isEmpty();
    QString fileName = name;
    if (interactive) {
        if (!OpenDialog)
            return;
        fileName = OpenDialog(loadKinds[std::clamp(pageKind_, 0, 2)], 1);
        if (fileName.isEmpty())
            return;
    }
    // Only an interactive load reports a missing file; a load by name returns silently.
    if (!QFileInfo::exists(fileName)) {
        if (interactive)
            ShowMsgBox(QStringLiteral("File does not exist\fFile: %1").arg(EscapeHtml(fileName)), MB_ICONHAND);
        return;
    }
    try {
        // The whole file is read and checked before the entry changes, so
        // a failed load leaves the user's text as it was.
        QString text;
        int encoding = 0;
        if (!ReadTextFileLines(fileName, &encoding, nullptr,
                               [](const QString &line, int index) { return CheckPlainCommandText(line, index); },
                               !interactive, &text))
            return;
        SetEntryTextFromProgram(text);
    } catch (const std::exception &e) {
        // A failure during a load by name is swallowed, and the entry keeps its text.
        if (interactive)
            ShowMsgBox(QStringLiteral("Unable to load file\fError: %1").arg(EscapeHtml(QString::fromUtf8(e.what()))),
                       MB_ICONHAND);
    }
}

// Runs the memo's scheme engine again over its whole text to get colour and font runs for export.
// It returns an empty list when the memo's lexer is not a TSchemeLexer.
std::vector<TStyledRun> TEditFrame::StyledRunsOf(TSyntaxMemo *memo) const
{
    std::vector<TStyledRun> runs;
    const TSchemeLexer *lexer = qobject_cast<const TSchemeLexer *>(memo->lexer());
    if (!lexer)
        return runs;
    const TSyntaxScheme &scheme = lexer->Scheme();
    const TSchemeEngine engine(scheme);
    const QString text = memo->Text();
    // Any negative colour becomes -1.
    auto colour = [](int64_t c) { return c >= 0 ? c : int64_t(-1); };
    // Without a default style the background is -1.
    const int64_t defaultBack = scheme.defaultStyle >= 0 ? colour(scheme.styles[size_t(scheme.defaultStyle)].back) : -1;
    engine.Run(text, 0, {}, [&](const TSchemeRun &run) {
        TStyledRun out;
        out.start = run.start;
        out.length = run.length;
        out.back = defaultBack;
        if (run.style >= 0) {
            const TSchemeStyle &s = scheme.styles[size_t(run.style)];
            if (s.enabled) {
                // A background-kind style leaves the foreground at the run's default.
                if (s.kind != sk_background)
                    out.fore = colour(s.fore);
                if (s.back >= 0)
                    out.back = s.back;
                out.bold = s.bold;
                out.italic = s.italic;
            }
        }
        // The range style's background wins over the run style's, and its enabled flag is not
        // checked.
        if (run.rangeStyle >= 0)
            out.back = colour(scheme.styles[size_t(run.rangeStyle)].back);
        if (!runs.empty()) {
            TStyledRun &last = runs.back();
            // Touching runs that look the same are merged; for example (0,3) and (3,2) become
            // (0,5).
            if (last.start + last.length == out.start && last.fore == out.fore && last.back == out.back &&
                last.bold == out.bold && last.italic == out.italic) {
                last.length += out.length;
                return;
            }
        }
        runs.push_back(out);
    }, nullptr);
    return runs;
}

bool TEditFrame::SaveMemoToFile(TSyntaxMemo *memo, const QString &name, bool unicode, int dialogKind, int form)
{
    static const int saveKinds[] = {5, 7, 9};
    if (!memo)
        return false;
    // A form outside 1..4 falls back to 1 when unicode is set and to 2 otherwise; 1 is Unicode, 2
    // ANSI, 3 HTML and 4 RTF.
    if (form < 1 || form > 4)
        form = unicode ? 1 : 2;
    QString fileName = name;
    if (fileName.isEmpty()) {
        // A non-zero dialogKind overrides the page's kind.
        const int kind = dialogKind ? dialogKind : saveKinds[std::clamp(pageKind_, 0, 2)];
        if (!SaveDialog)
            return false;
        fileName = SaveDialog(kind, form);
        if (fileName.isEmpty())
            return false;
    }
    // itemsUpdating_ is restored to its earlier value, but programTextChange_ always ends false.
    const bool wasUpdating = itemsUpdating_;
    itemsUpdating_ = true;
    programTextChange_ = true;
    bool ok = false;
    QString error;
    try {
        const QString text = memo->Text();
        QByteArray bytes;
        switch (form) {
        case 1: bytes = EncodeUnicodeText(text); break;
        case 2: bytes = EncodeAnsiText(text); break;
        case 3: bytes = ExportHtml(text, StyledRunsOf(memo), QStringLiteral("Courier New"), 13); break;
        default: bytes = ExportRtf(text, StyledRunsOf(memo), QStringLiteral("Courier New"), 10); break;
        }
        ok = WriteFileSafely(fileName, bytes, &error);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // A write failure and a thrown exception get the same message, with the error text from
    // either.
    if (!ok)
        ShowMsgBox(QStringLiteral("Unable to save file\fError: %1").arg(EscapeHtml(error)), MB_ICONHAND);
    itemsUpdating_ = wasUpdating;
    programTextChange_ = false;
    return ok;
}
