#pragma once
// Ties the device session to the rest of the program for as long as it
// lives: a project read back from the panel takes the panel's display size
// from the session, and a simulator that loads new flash tells the session
// that the digest of its last write no longer describes the target.
#include "project/ProjectServices.h"

class TDeviceComm;

class TSessionLinks final : public IPanelInfoSource {
public:
    explicit TSessionLinks(TDeviceComm &session);
    ~TSessionLinks() override;
    TSessionLinks(const TSessionLinks &) = delete;
    TSessionLinks &operator=(const TSessionLinks &) = delete;

    bool QueryPanelInfo(int &id, int &value, int &width, int &height) override;

private:
    TDeviceComm &session_;
    IPanelInfoSource *previous_ = nullptr;
};
