// The replaceable allocation functions of this program, over malloc and free, with one
// allocation made to fail on request (kept in a file of its own, so that no caller inlines
// them).
#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

long g_failAt = -1;  // the allocation that fails: 0 is the next one, -1 none
bool g_failed = false;

bool FailsNow() {
    if (g_failAt < 0)
        return false;
    if (g_failAt-- > 0)
        return false;
    g_failed = true;
    return true;
}

void* Allocate(std::size_t size) {
    return FailsNow() ? nullptr : std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace legacy_test {

void FailAllocation(long n) {
    g_failed = false;
    g_failAt = n;
}

bool StopFailing() {
    g_failAt = -1;
    return g_failed;
}

}  // namespace legacy_test

void* operator new(std::size_t size) {
    void* p = Allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
