#pragma once
// The optimised palette of a picture: an octree over the top 6 bits of each
// channel whose leaves are merged, deepest and least populated first, until
// at most `maxColours` remain. A picture whose colours differ in their top 6
// bits and number at most `maxColours` gets exactly those colours.
#include <QImage>
#include <QList>

// `source` is Format_RGB888. Each entry is the rounded mean of the pixels of
// one leaf, in the tree's depth-first order (child index red, green, blue
// bit from high to low); opaque colours. An empty picture gives no colours.
QList<QRgb> BuildOctreePalette(const QImage &source, int maxColours = 255);
