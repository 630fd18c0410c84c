#pragma once
// The one place the simulator window gets its view from: the preview frame
// in its simulator mode.
#include "graphics/preview/SimulatorPreview.h"

class QWidget;

ISimulatorPreview *CreateSimulatorPreview(QWidget *parent);
