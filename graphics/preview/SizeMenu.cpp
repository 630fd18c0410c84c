/*
 * Builds the size drop-down as a grid of checkable fixed-size entries plus a custom entry whose
 * value fields appear on demand, and keeps the chosen size in the registry section "Preview".
 * Every selection path (a fixed entry, the swap button, the custom entry, the OK button) closes
 * the pop-up through CloseMenu and then goes through SetSize, which marks the matching entry,
 * turns an unmatched size into the custom size, stores the size and tells target_frame. Entries
 * are matched by their "sizeCode" property from EncodePreviewSize, and updating_ mutes the click
 * handlers while CheckEntries sets check states.
 */
#include "graphics/preview/SizeMenu.h"

#include "foundation/MyRegistry.h"
#include "graphics/preview/PreviewFrame.h"
#include "graphics/preview/core/PreviewSizes.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/kit/FormPopup.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("Preview");

// A function-local static, so the pointer starts as null before any menu is built; the constructor
// sets it and the destructor clears it only when it still points at the dying object.
TSizeMenuF *&CurrentInstance()
{
    static TSizeMenuF *instance = nullptr;
    return instance;
}

// The landscape column; the portrait column takes the same pairs with width and height swapped, so
// 320 x 240 sits beside 240 x 320.
const int kLandscape[7][2] = {{320, 240}, {400, 240}, {480, 272}, {640, 480}, {800, 480}, {1024, 600}, {1280, 800}};

// A value read back from the settings: 0 (none) or a side the menu accepts.
int CheckedSide(int value) { return value > 0 && value <= kMaxPreviewSide ? value : 0; }

} // namespace

TSizeMenuF *TSizeMenuF::Instance() { return CurrentInstance(); }

TSizeMenuF::TSizeMenuF(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SizeMenuF"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    auto *grid = new QGridLayout;
    grid->setSpacing(0);
    auto *landscape = new QLabel(tr("Landscape"), this);
    landscape->setEnabled(false);
    auto *portrait = new QLabel(tr("Portrait"), this);
    portrait->setEnabled(false);
    grid->addWidget(landscape, 0, 0);
    grid->addWidget(portrait, 0, 1);
    const auto makeEntry = [this](int w, int h) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("RI_%1x%2").arg(w).arg(h));
        button->setText(QStringLiteral("%1 x %2").arg(w).arg(h));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setProperty("sizeCode", EncodePreviewSize(w, h));
        // Clicks are ignored while updating_ is set; a checkable button turns itself off on a
        // second click, hence the re-check before the size is applied.
        connect(button, &QToolButton::clicked, this, [this, button, w, h] {
            if (updating_)
                return;
            // An entry cannot be unchecked by clicking it again.
            button->setChecked(true);
            ClickSize(w, h);
        });
        entries_.push_back(button);
        return button;
    };
    // Grid row 0 holds the column labels, so entry pair r goes to row r + 1.
    for (int r = 0; r < 7; ++r) {
        grid->addWidget(makeEntry(kLandscape[r][0], kLandscape[r][1]), r + 1, 0);
        grid->addWidget(makeEntry(kLandscape[r][1], kLandscape[r][0]), r + 1, 1);
    }
    layout->addLayout(grid);
    auto *line1 = new QFrame(this);
    line1->setFrameShape(QFrame::HLine);
    layout->addWidget(line1);
    swapITI_ = new QToolButton(this);
    swapITI_->setObjectName(QStringLiteral("SwapITI"));
    swapITI_->setText(tr("Landscape <-> Portrait"));
    swapITI_->setAutoRaise(true);
    swapITI_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(swapITI_, &QToolButton::clicked, this, &TSizeMenuF::Swap);
    layout->addWidget(swapITI_);
    auto *line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    layout->addWidget(line2);
    auto *customRow = new QHBoxLayout;
    customRI_ = new QToolButton(this);
    customRI_->setObjectName(QStringLiteral("CustomRI"));
    customRI_->setCheckable(true);
    customRI_->setAutoRaise(true);
    customRI_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    customRI_->setProperty("sizeCode", 0);
    // The custom entry starts with size code 0, which CheckEntries never marks, until
    // SetCustomSize gives it a real size.
    connect(customRI_, &QToolButton::clicked, this, [this] {
        if (!updating_)
            ClickCustom();
    });
    customITBI_ = new QToolButton(this);
    customITBI_->setObjectName(QStringLiteral("CustomITBI"));
    customITBI_->setText(QStringLiteral("X"));
    customITBI_->setCheckable(true);
    customITBI_->setToolTip(tr("Enter a custom size"));
    // Both the user and ReleaseCustomButton change this button; either way toggled shows or hides
    // the value fields.
    connect(customITBI_, &QToolButton::toggled, this, [this](bool down) { SetCustomButtonDown(down); });
    customRow->addWidget(customRI_, 1);
    customRow->addWidget(customITBI_);
    layout->addLayout(customRow);
    valuesPanel_ = new QWidget(this);
    valuesPanel_->setObjectName(QStringLiteral("ValuesPanel"));
    auto *values = new QHBoxLayout(valuesPanel_);
    values->setContentsMargins(2, 2, 2, 2);
    values->addWidget(new QLabel(QStringLiteral("\u2194"), valuesPanel_));
    widthASE_ = new QSpinBox(valuesPanel_);
    widthASE_->setObjectName(QStringLiteral("WidthASE"));
    widthASE_->setRange(32, kMaxPreviewSide);
    // Width steps by 2 and height by 8; ValueExit rounds typed values further through
    // RoundPreviewWidth and RoundPreviewHeight.
    widthASE_->setSingleStep(2);
    widthASE_->setAccessibleName(tr("Width"));
    values->addWidget(widthASE_);
    values->addWidget(new QLabel(QStringLiteral("\u2195"), valuesPanel_));
    heightASE_ = new QSpinBox(valuesPanel_);
    heightASE_->setObjectName(QStringLiteral("HeightASE"));
    heightASE_->setRange(32, kMaxPreviewSide);
    heightASE_->setSingleStep(8);
    heightASE_->setAccessibleName(tr("Height"));
    values->addWidget(heightASE_);
    valueOkAGB_ = new QToolButton(valuesPanel_);
    valueOkAGB_->setObjectName(QStringLiteral("ValueOkAGB"));
    valueOkAGB_->setText(tr("OK"));
    connect(valueOkAGB_, &QToolButton::clicked, this, &TSizeMenuF::ConfirmValues);
    values->addWidget(valueOkAGB_);
    valuesPanel_->hide();
    layout->addWidget(valuesPanel_);
    connect(widthASE_, &QSpinBox::editingFinished, this, [this] { ValueExit(widthASE_); });
    connect(heightASE_, &QSpinBox::editingFinished, this, [this] { ValueExit(heightASE_); });

    TMyRegistry registry;
    // A stored side that is missing or out of range reads as 0; if either side is 0, the fields
    // start at 320 x 240 and custom_width/custom_height stay 0, so the custom entry has no size
    // yet.
    const int cw = CheckedSide(registry.ReadInteger(QStringLiteral("CustomPreviewWidth"), 0, kSection));
    const int ch = CheckedSide(registry.ReadInteger(QStringLiteral("CustomPreviewHeight"), 0, kSection));
    if (cw == 0 || ch == 0) {
        widthASE_->setValue(320);
        heightASE_->setValue(240);
    } else {
        custom_width = cw;
        custom_height = ch;
        widthASE_->setValue(cw);
        heightASE_->setValue(ch);
    }
    SetCustomSize(custom_width, custom_height);
    UpdateLayout();
    CurrentInstance() = this;
}

TSizeMenuF::~TSizeMenuF()
{
    if (CurrentInstance() == this)
        CurrentInstance() = nullptr;
}

void TSizeMenuF::SetCustomSize(int w, int h)
{
    customRI_->setText(CustomSizeCaption(w, h));
    // A zero side leaves size code 0, so the custom entry cannot be checked until a real custom
    // size is set.
    customRI_->setProperty("sizeCode", (w != 0 && h != 0) ? EncodePreviewSize(w, h) : 0);
}

void TSizeMenuF::CheckEntries(int code)
{
    // Marks every entry whose code equals code and unmarks the rest; code 0 unmarks everything,
    // custom entry included.
    updating_ = true;
    for (QToolButton *entry : entries_)
        entry->setChecked(entry->property("sizeCode").toInt() == code);
    customRI_->setChecked(code != 0 && customRI_->property("sizeCode").toInt() == code);
    updating_ = false;
}

void TSizeMenuF::SetSize(int w, int h)
{
    // A size PreviewSizeAccepted refuses changes nothing: no check mark, no registry write, no
    // notification.
    if (!PreviewSizeAccepted(w, h))
        return;
    const int code = EncodePreviewSize(w, h);
    CheckEntries(code);
    // No fixed entry matched, so the size becomes the custom size, is stored, and CheckEntries
    // runs again so the custom entry gets the mark; e.g. 500 x 300 becomes the custom entry's
    // caption and code.
    if (CheckedCode() != code) {
        SetCustomSize(w, h);
        custom_width = w;
        custom_height = h;
        TMyRegistry registry;
        registry.WriteInteger(QStringLiteral("CustomPreviewWidth"), w, kSection);
        registry.WriteInteger(QStringLiteral("CustomPreviewHeight"), h, kSection);
        CheckEntries(code);
    }
    // Keeps the value fields showing the custom size, so opening them starts from the last custom
    // size.
    if (custom_width != 0 && custom_height != 0
        && (widthASE_->value() != custom_width || heightASE_->value() != custom_height)) {
        widthASE_->setValue(custom_width);
        heightASE_->setValue(custom_height);
    }
    // Check marks and the custom size are updated even when the size is unchanged; only the write
    // and the notification are skipped.
    if (w == current_width && h == current_height)
        return;
    current_width = w;
    current_height = h;
    TMyRegistry registry;
    registry.WriteInteger(QStringLiteral("PreviewWidth"), w, kSection);
    registry.WriteInteger(QStringLiteral("PreviewHeight"), h, kSection);
    if (target_frame != nullptr)
        target_frame->SharedSizeChanged(this, w, h);
}

int TSizeMenuF::CheckedCode() const
{
    // Fixed entries win over the custom one if both were checked; 0 means nothing is checked.
    for (QToolButton *entry : entries_)
        if (entry->isChecked())
            return entry->property("sizeCode").toInt();
    if (customRI_->isChecked())
        return customRI_->property("sizeCode").toInt();
    return 0;
}

QString TSizeMenuF::CustomCaption() const { return customRI_->text(); }

bool TSizeMenuF::ValuesShown() const { return !valuesPanel_->isHidden(); }

QToolButton *TSizeMenuF::Entry(int w, int h) const
{
    for (QToolButton *entry : entries_)
        if (entry->property("sizeCode").toInt() == EncodePreviewSize(w, h))
            return entry;
    return nullptr;
}

void TSizeMenuF::SetMinimumSize(int w, int h)
{
    // A QSpinBox raises a current value below the new minimum to it.
    widthASE_->setMinimum(w);
    heightASE_->setMinimum(h);
}

void TSizeMenuF::ValidateValues()
{
    // Rounds each field through the shared rounding rules and keeps the result at or above the
    // field's minimum; the spin box itself clamps the maximum.
    widthASE_->setValue(std::max(widthASE_->minimum(), RoundPreviewWidth(widthASE_->value())));
    heightASE_->setValue(std::max(heightASE_->minimum(), RoundPreviewHeight(heightASE_->value())));
}

void TSizeMenuF::ValueExit(QSpinBox *field)
{
    const int v = field == widthASE_ ? RoundPreviewWidth(field->value()) : RoundPreviewHeight(field->value());
    field->setValue(std::max(field->minimum(), v));
}

void TSizeMenuF::ReleaseCustomButton() { customITBI_->setChecked(false); }

void TSizeMenuF::SetCustomButtonDown(bool down)
{
    // Calling setChecked emits toggled, which re-enters this method with matching states; that
    // nested call does the work, so returning here avoids doing it twice.
    if (customITBI_->isChecked() != down) {
        customITBI_->setChecked(down); // comes back here through toggled
        return;
    }
    valuesPanel_->setVisible(down);
    adjustSize();
    // The pop-up window is resized too, so showing or hiding the value fields grows or shrinks it
    // around the menu.
    if (popup != nullptr && popup->PopupWindow() != nullptr)
        popup->PopupWindow()->adjustSize();
    if (down)
        widthASE_->setFocus();
}

void TSizeMenuF::UpdateLayout()
{
    // Each column gets half of 188 DPI-scaled pixels as its minimum width.
    const int width = ScaleToDpi(188);
    for (QToolButton *entry : entries_)
        entry->setMinimumWidth(width / 2);
    adjustSize();
}

void TSizeMenuF::CloseMenu()
{
    // Releasing the custom button first hides the value fields through toggled, so a reopened menu
    // starts collapsed.
    ReleaseCustomButton();
    if (popup != nullptr && popup->IsOpen())
        popup->ClosePopup(true);
}

void TSizeMenuF::ClickSize(int w, int h)
{
    CloseMenu();
    SetSize(w, h);
}

void TSizeMenuF::Swap()
{
    CloseMenu();
    // Swaps the current size's sides; SetSize decides whether the turned size is accepted.
    SetSize(current_height, current_width);
}

void TSizeMenuF::ClickCustom()
{
    // With a stored custom size the custom entry acts like a fixed one.
    if (custom_width != 0 && custom_height != 0) {
        CloseMenu();
        SetSize(custom_width, custom_height);
        return;
    }
    // Nothing to select yet: the value fields open instead.
    updating_ = true;
    // The click has already checked the custom entry; it is unchecked, and the entry of the
    // current size is marked again.
    customRI_->setChecked(false);
    updating_ = false;
    CheckEntries(EncodePreviewSize(current_width, current_height));
    SetCustomButtonDown(true);
}

void TSizeMenuF::EnterValues(int w, int h)
{
    // Each field is rounded right after it is set, as leaving a typed field does.
    widthASE_->setValue(w);
    ValueExit(widthASE_);
    heightASE_->setValue(h);
    ValueExit(heightASE_);
}

void TSizeMenuF::ConfirmValues()
{
    // Rounds both fields first so the size applied is the one the fields then show.
    ValueExit(widthASE_);
    ValueExit(heightASE_);
    const int w = widthASE_->value();
    const int h = heightASE_->value();
    CloseMenu();
    SetSize(w, h);
}

void TSizeMenuF::keyPressEvent(QKeyEvent *event)
{
    // Any key pressed with Alt closes the menu and is consumed; other keys go to QWidget.
    if (event->modifiers() & Qt::AltModifier) {
        CloseMenu();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
