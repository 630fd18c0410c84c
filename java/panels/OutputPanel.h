#pragma once
// The Java IDE's "Output" panel: shows a build as it happens. Headings, the
// verbose javac's progress lines, compiler messages grouped into collapsed
// blocks (message, source line, caret line), a closing summary per tool;
// remembers the first message and jumps from a message to its source.
#include "java/build/BuildOutput.h"
#include "java/panels/LineSelectOutputPanel.h"

#include <functional>
#include <optional>
#include <vector>

class TOutputPanel : public TLineSelectOutputPanel, public IBuildOutput {
public:
    enum Style { Heading = 1, Error, Entry, Success, ErrorAdditionalInfo };

    explicit TOutputPanel(QWidget *parent = nullptr);

    // Opens a file at a zero-based line and marks it; the column is -1 when unknown.
    std::function<void(const QString &file, int line, int column)> OnShowSource;
    // Opens the source of a class a linker message names ("demo.Counter").
    std::function<void(const QString &className)> OnShowClass;

    // IBuildOutput
    void ClearOutput() override;
    void AddHeading(const QString &text) override { AddOwnLine(text, Heading); }
    void AddError(const QString &text) override { AddOwnLine(text, Error); }
    void AddToolLine(const QString &text, bool partial) override;
    void ShowJavacResult(const QString &output, bool succeeded) override;
    void ShowLinkerResult(const QString &output, bool withDebugInfo) override;
    void ShowFirstError() override;

    void AddEntry(const QString &text) { AddOwnLine(text, Entry); }
    void AddStyledLine(const QString &text, Style style);
    void GoToSource(const QString &text);
    // A linker message about one class: opens that class. False when the
    // line names none.
    bool GoToClass(const QString &text);
    bool IsErrorLine(int line) const;
    int FindCaretColumn(int line) const;

    // Test window: the tests look inside through these; the program does not call them.
    const QString &FirstError() const { return first_error_; }
    bool IsCollapsedBlockStart(int line) const;

    // The style of a line (0 for none).
    int LineStyle(int line) const;

protected:
    void OnDoubleClick() override;
    void OnLineClicked() override;
    void OnClear() override { ClearOutput(); }

private:
    struct Range {
        int start, end;
        Style style;
        bool collapsible;
    };
    // What the panel showed before a tool's partial line, put back when
    // the next tool line takes the partial line's place.
    struct TPartialMark {
        long length;
        size_t ranges;
        QString firstError;
        bool inErrorBlock;
        int errorBlockStart;
        int sourceLineTabs;
    };
    // A line of the build's own (a heading, a result): a partial tool line
    // shown before it stays as it stands.
    void AddOwnLine(const QString &text, Style style);
    void DropPartialLine();
    void ShowProgressLine(const QString &text);
    void ShowCompilerMessageLine(const QString &text, bool partial);
    void MakeErrorBlock(int start, int end);
    const Range *FindLineRange(int line) const;
    void AppendLine(const QString &text, Style style);
    void ScrollToEnd();

    std::vector<Range> ranges_;
    QString first_error_;
    bool in_error_block_ = false;
    int error_block_start_ = -1;
    int source_line_tabs_ = 0;
    std::optional<TPartialMark> partial_;
};
