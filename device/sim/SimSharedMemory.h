#pragma once
// One of the simulator's shared memories: a POSIX shared-memory object with
// a private name, created exclusively with mode 0600 and mapped by the host.
// Once the plug-in has mapped it, the name is unlinked; both mappings stay.
#include <cstddef>
#include <cstdint>
#include <string>

class TSimSharedMemory {
public:
    TSimSharedMemory() = default;
    ~TSimSharedMemory();
    TSimSharedMemory(const TSimSharedMemory &) = delete;
    TSimSharedMemory &operator=(const TSimSharedMemory &) = delete;

    // False (and nothing left behind) when the name exists or the memory
    // cannot be sized or mapped. Pages are not touched.
    bool Create(const std::string &name, size_t size);
    void Unlink();
    void Release();

    uint8_t *View() const { return view_; }
    size_t Size() const { return size_; }
    const std::string &Name() const { return name_; }
    // Gives the pages back; the memory then reads as zeros.
    void Clear();

private:
    std::string name_;
    uint8_t *view_ = nullptr;
    size_t size_ = 0;
    bool linked_ = false;
};
