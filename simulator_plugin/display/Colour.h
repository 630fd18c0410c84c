#pragma once
// The firmware's pixel arithmetic on RGB565 values: conversion from 24-bit
// colours, blending with a weight and the colour-effect routine shared by
// the area adjustments and the graphics.
#include <cstdint>

namespace simfw {

// Effect flags of the adjustments and of graphics.
enum : uint8_t {
    kEffectBrightness = 0x01,
    kEffectContrast = 0x02,
    kEffectHue = 0x04,
    kEffectSaturation = 0x08,
    kEffectInvert = 0x10,
};

struct TEffectValues {
    int brightness = 0; // each -255..255
    int contrast = 0;
    int hue = 0;
    int saturation = 0;
};

// 0xRRGGBB to RGB565 by dropping the low bits of each channel.
uint16_t ConvertColour(uint32_t rgb);
uint16_t ConvertColour(uint8_t red, uint8_t green, uint8_t blue);
// 8-bit channels of an RGB565 value; a full channel becomes 255.
void ExpandColour(uint16_t pixel, int &red, int &green, int &blue);
// ((256 - w) x dest >> 8) + (w x src >> 8) per 8-bit channel; 255 is the
// source itself.
uint16_t BlendPixel(uint16_t destination, uint16_t source, uint8_t weight);
// Invert first, then hue and saturation, then brightness and contrast.
uint16_t ApplyColourEffects(uint16_t pixel, uint8_t flags, const TEffectValues &values);

} // namespace simfw
