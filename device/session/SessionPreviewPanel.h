#pragma once
// The preview frame's panel over the program's device session.
#include "graphics/preview/core/PreviewPanel.h"

#include <memory>

class TDeviceComm;

std::unique_ptr<IPreviewPanel> PreviewPanelOfSession(TDeviceComm &session);
