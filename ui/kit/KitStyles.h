#pragma once
// Copies the sample looks of the styles holder onto the kit's controls.
// Each does nothing while no styles holder exists.
class QSlider;
class QWidget;
class TGlowButton;
class TOfficeColorSelector;
class TOfficeSelector;
class TPolyList;

// The item list's look; transparent items have no border or fill in their
// normal state, transparent buttons no button colours.
void ApplyPolyListStyle(TPolyList *list, bool transparentItems, bool transparentButtons);
void ApplyGlowButtonStyle(TGlowButton *button, bool transparent);
void ApplyTrackBarStyle(QSlider *trackBar);
void ApplyColorSelectorStyle(TOfficeColorSelector *selector);
// The blue two-part gradients of a selector's drop-down button.
void ApplyComboButtonAppearance(TOfficeSelector *selector);
// The button's normal, hot and disabled pictures rescaled once for the
// form's DPI.
void ScaleGlowButtonPictures(const QWidget *form, TGlowButton *button);
// Nothing to do: the colour selector draws its swatches at any size.
void ScaleColorSelectorPictures(const QWidget *form, QWidget *control);
