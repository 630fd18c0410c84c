#pragma once
// The drop-down of the Fonts page's Refresh button: recreate all characters
// of the selected fonts, or update the character set of Unicode fonts from
// their variable filters. The main window hosts it in a pop-up and reads
// `Choice` when the pop-up closes.
#include <QImage>
#include <QWidget>

class TFormPopup;
class TImageTextItem;
class TPolyList;

class TFontRefreshForm : public QWidget {
public:
    explicit TFontRefreshForm(QWidget *parent = nullptr);
    ~TFontRefreshForm() override;

    // -1 nothing chosen, 0 refresh all characters, 1 update the Unicode character set.
    int Choice = -1;

    // The pop-up that hosts the form; a choice closes it as chosen.
    void SetPopup(TFormPopup *popup) { popup_ = popup; }
    void EnableUnicodeUpdate(bool on);
    void FormShow();
    void RefreshAllITIItemClick();
    void UpdateUniCharsITIItemClick();

    // Test window: the tests look inside through these; the program does not call them.
    bool UnicodeUpdateEnabled() const;
    TImageTextItem *RefreshAllITI() const { return refreshAll_; }
    TImageTextItem *UpdateUniCharsITI() const { return updateUniChars_; }

    // The two lines of an item's hint.
    static QString RefreshAllHint();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Chosen(int choice);

    TPolyList *list_ = nullptr;
    TImageTextItem *refreshAll_ = nullptr;
    TImageTextItem *updateUniChars_ = nullptr;
    TFormPopup *popup_ = nullptr;
    QImage enabledImage_, disabledImage_;
};
