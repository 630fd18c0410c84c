#pragma once
// The key mapping grid of the Keyboard page and its cell editor. The editor
// keeps a literal prefix ("ASCII: ", "Decimal: ", "Hex: ") in front of the
// value positions, never lets the caret into the prefix and lets only the
// characters of the chosen format in; the grid hands the edited text to the
// settings frame, which validates and stores it.
#include "settings/core/SettingsFrameRules.h"
#include "settings/pages/PortsFrame.h"

#include <QLineEdit>

#include <functional>

class TKeyCellEdit : public QLineEdit {
public:
    explicit TKeyCellEdit(TKeyFormat format, QWidget *parent = nullptr);
    TKeyFormat Format() const { return format_; }
    // Opens with a code: its editor text, the value part selected.
    void Open(uint8_t code);
    // Moves a selection out of the prefix, keeping its end.
    void KeepCaretInValue();
    // Whether the text differs from the one the editor opened with.
    bool IsEdited() const { return text() != opened_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    TKeyFormat format_;
    QString opened_;
    int PrefixLength() const { return int(KeyFormatPrefix(format_).size()); }
    void TypeChar(QChar c);
    void Backspace();
};

class TKeyGrid : public TSettingsGrid {
public:
    explicit TKeyGrid(QWidget *parent = nullptr);
    // Set up by the settings frame.
    std::function<TKeyFormat()> Format;
    std::function<uint8_t(int column, int row)> CodeAt;
    std::function<void(int column, int row, const QString &text)> OnValidate;
    // The open editor, or null.
    TKeyCellEdit *Editor() const;
    // Takes an open editor's text into its cell and closes it.
    void CommitEditing();
    // The grid's key columns and rows start after one fixed column and two
    // fixed rows.
    static constexpr int FixedColumns = 1;
    static constexpr int FixedRows = 2;
    int LeftColumn() const;
    void SetLeftColumn(int column);
    int DefaultColumnWidth = 75;
    int FixedColumnWidth = 40;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};
