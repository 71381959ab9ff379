// The own process in memory: chosen ids, and memory reads that succeed only
// inside ranges a test made readable.
#include <cstring>

#include "platform/memory/memory_process.h"
#include "platform/platform.h"

namespace memory_platform {

namespace {
struct Range {
    std::uintptr_t start;
    std::size_t size;
};
std::vector<Range> readable;
platform::DWORD process_id = 1000;
platform::DWORD thread_id = 2000;
// All bits set, the same value as INVALID_HANDLE_VALUE.
constexpr platform::HANDLE current_process = ~platform::HANDLE{0};

bool is_readable(std::uintptr_t start, std::size_t size) {
    // The whole read must lie in one range; adjoining ranges are not joined. With start 100 and
    // size 10, 6 bytes at 104 pass (4 <= 4) and at 105 fail (5 <= 4). The first two tests keep the
    // unsigned subtractions from wrapping, and no end address is computed that could overflow.
    for (const Range& r : readable)
        if (start >= r.start && size <= r.size && start - r.start <= r.size - size) return true;
    return false;
}
}  // namespace

// Only the address and size are kept, so the memory must outlive the reads made from it.
void make_readable(const void* start, std::size_t size) {
    readable.push_back({reinterpret_cast<std::uintptr_t>(start), size});
}

void set_process_ids(platform::DWORD pid, platform::DWORD tid) {
    process_id = pid;
    thread_id = tid;
}

void reset_process_info() {
    readable.clear();
    process_id = 1000;
    thread_id = 2000;
}

}  // namespace memory_platform

namespace platform {

HANDLE GetCurrentProcess() { return memory_platform::current_process; }

BOOL ReadProcessMemory(HANDLE hProcess, const void* lpBaseAddress, void* lpBuffer, std::size_t nSize,
                       std::size_t* lpNumberOfBytesRead) {
    // Cleared first so that both refusals below report 0 bytes; a read is done whole or not at
    // all.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    if (hProcess != memory_platform::current_process) return 0;
    if (!memory_platform::is_readable(reinterpret_cast<std::uintptr_t>(lpBaseAddress), nSize)) return 0;
    std::memcpy(lpBuffer, lpBaseAddress, nSize);
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = nSize;
    return 1;
}

DWORD GetCurrentProcessId() { return memory_platform::process_id; }

DWORD GetCurrentThreadId() { return memory_platform::thread_id; }

}  // namespace platform
