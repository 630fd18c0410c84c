#pragma once
// The colour-step model: a ramp of 2 to 16 colours from a second colour
// (step 0) to a first colour (last step), and the conversions between the
// colour forms the program meets.
#include "foundation/Color.h"

#include <cstdint>
#include <vector>

// One pixel as three bytes in the order blue, green, red.
struct TRGBTriple {
    uint8_t rgbtBlue = 0;
    uint8_t rgbtGreen = 0;
    uint8_t rgbtRed = 0;
};

class TAColors {
public:
    // Black and white, 2 steps.
    TAColors();
    TAColors(int steps, TColor firstColor, TColor secondColor);

    // Recomputes the ramp unless steps and both colours are unchanged.
    void SetColorRange(int steps, TColor firstColor, TColor secondColor);
    // Sets the step count (2..16) and recomputes the ramp.
    void SetColors(int steps);
    void AllocColorSteps();
    void CalcColorSteps();

    static TColor BlendColors(const TRGBTriple &a, const TRGBTriple &b, int weight);

    TColor GetColorStep(int index) const;
    uint32_t GetRGBColorStep(int index) const;
    int FindColorStep(TColor color) const;
    int FindRGBColorStep(uint32_t rgb) const;
    int GetColorStepPercent(TColor color) const;

    int GetStepCount() const { return FStepCount; }

    // Conversions; pure.
    static TRGBTriple ColorToRGBTriple(TColor color);
    static uint32_t SwapRedBlue(uint32_t color);
    static uint32_t ColorToRGB24(TColor color);
    static uint16_t RGB24ToRGB565(uint32_t rgb);
    static uint16_t ColorToRGB565(TColor color);
    static uint32_t RGB565ToRGB24(uint16_t value);
    static TColor RGB565ToColor(uint16_t value);

private:
    TColor FFirstColor = 0x000000;
    TColor FSecondColor = 0xFFFFFF;
    int FStepCount = 0;
    std::vector<TColor> FColorSteps;
    std::vector<uint32_t> FRGBSteps;
};
