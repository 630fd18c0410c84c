/*
 * Wraps one POSIX shared-memory object. Create makes and maps it, Unlink removes only the name
 * while the mapping stays, Release does both and resets the fields, and Clear zeroes the contents.
 */
#include "device/sim/SimSharedMemory.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

TSimSharedMemory::~TSimSharedMemory() { Release(); }

bool TSimSharedMemory::Create(const std::string &name, size_t size)
{
    Release();
    // O_EXCL makes the call fail when the name already exists, so an existing object is never
    // reused.
    const int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0)
        return false;
    name_ = name;
    // Set before sizing, so the failure paths below unlink the name just created.
    linked_ = true;
    if (ftruncate(fd, off_t(size)) != 0) {
        close(fd);
        Release();
        return false;
    }
    void *view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (view == MAP_FAILED) {
        Release();
        return false;
    }
    view_ = static_cast<uint8_t *>(view);
    size_ = size;
    return true;
}

void TSimSharedMemory::Unlink()
{
    if (linked_)
        shm_unlink(name_.c_str());
    linked_ = false;
}

void TSimSharedMemory::Release()
{
    Unlink();
    if (view_ != nullptr)
        munmap(view_, size_);
    view_ = nullptr;
    size_ = 0;
    name_.clear();
}

void TSimSharedMemory::Clear()
{
    if (view_ == nullptr)
        return;
    // Punching the pages out of the shared object clears every mapping of
    // it at once without writing 128 MiB of zeros.
    if (madvise(view_, size_, MADV_REMOVE) != 0)
        std::memset(view_, 0, size_);
}
