/*
 * Keeps a fixed table of guarded address ranges, each with its message ready, and a signal handler
 * that looks a faulting address up in it. A hit writes the message and exits at once; a miss goes
 * to the earlier action. Guarding and unguarding take a mutex against each other, while the
 * handler reads the table through atomics alone.
 */
#include "platform/core/MappingGuard.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

/// One guarded mapping. The handler reads the slots without a lock: begin is
/// published last (release) and cleared first, so a slot it sees in use is whole.
struct Slot {
    std::atomic<const char*> begin{nullptr};
    std::size_t size = 0;
    char message[512] = {};
    std::size_t length = 0;
};

std::array<Slot, 16> g_slots;
std::mutex g_guardLock;
struct sigaction g_previousBus, g_previousSegv;

void OnFault(int signal, siginfo_t* info, void* context)
{
    const char* at = static_cast<const char*>(info->si_addr);
    for (const Slot& slot : g_slots) {
        const char* begin = slot.begin.load(std::memory_order_acquire);
        // The end is exclusive: begin 0x1000 with size 0x200 covers addresses up to 0x11ff.
        if (begin && at >= begin && at < begin + slot.size) {
            // Only async-signal-safe calls from here on.
            ssize_t ignored = ::write(STDERR_FILENO, slot.message, slot.length);
            (void)ignored;
            ::_exit(1);
        }
    }
    // Not ours: what would have happened without us.
    const struct sigaction& previous = signal == SIGBUS ? g_previousBus : g_previousSegv;
    // This flag tells which of the two handler forms the earlier action holds, and so how it must
    // be called.
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    ::sigaction(signal, &previous, nullptr); // the default: returning re-runs the access, which now ends the program
}

void InstallOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBus);
        ::sigaction(SIGSEGV, &action, &g_previousSegv);
    });
}

} // namespace

void GuardMapping(const void* begin, std::size_t size, const std::string& path)
{
    if (!begin || !size)
        return;
    InstallOnce();
    std::lock_guard<std::mutex> hold(g_guardLock);
    for (Slot& slot : g_slots) {
        if (slot.begin.load(std::memory_order_relaxed))
            continue;
        // Built now because the handler cannot allocate memory during a fault.
        std::string message = std::string(program_invocation_short_name) + ": the database file \"" + path
                              + "\" was changed or cut short by another program while it was read; "
                                "open it again.\n";
        // A message over 512 bytes, from a very long path, loses its end; length counts bytes and
        // no terminating zero is stored.
        slot.length = std::min(message.size(), sizeof slot.message);
        std::memcpy(slot.message, message.data(), slot.length);
        slot.size = size;
        slot.begin.store(static_cast<const char*>(begin), std::memory_order_release);
        return;
    }
}

// Call it before unmapping: otherwise the addresses may be reused, and a fault there would be
// blamed on this file.
void UnguardMapping(const void* begin)
{
    if (!begin)
        return;
    std::lock_guard<std::mutex> hold(g_guardLock);
    for (Slot& slot : g_slots)
        if (slot.begin.load(std::memory_order_relaxed) == begin)
            slot.begin.store(nullptr, std::memory_order_release);
}
