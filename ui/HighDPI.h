#pragma once
// Size fixes for controls that the DPI scaling leaves wrong. Widgets register
// a fix for their class name; FixChildControls walks a container.
#include <QString>

class QWidget;

class THighDPI {
public:
    // A fix for one control; returns whether its children are to be fixed too.
    using TFix = bool (*)(THighDPI &dpi, QWidget *control);

    THighDPI();
    ~THighDPI();
    THighDPI(const THighDPI &) = delete;
    THighDPI &operator=(const THighDPI &) = delete;
    // The one instance the main window made, or null.
    static THighDPI *Instance();

    // Resets the fields to their defaults against the application's main form.
    void Init();
    // Init for a form with its own edit height (the main window uses 22).
    void Init(QWidget *form, int editHeight);

    int EditHeight = 21;
    int ItemHeight = 15;
    int ColumnEditHeight = 16;
    bool FixButtonFonts = false;
    bool ScaleButtonPictures = true;
    bool ScaleTrackBars = false;
    QWidget *Form = nullptr;

    // value scaled for Form.
    int Scale(int value) const;

    void FixControl(QWidget *control, bool &lookInside);
    void FixChildControls(QWidget *container);

    // Registers the fix for a class name (the widget's meta-object class name).
    static void RegisterFix(const QString &className, TFix fix);
};
