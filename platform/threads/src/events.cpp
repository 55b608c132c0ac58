// Auto-reset events: one eventfd each; a wait polls and then takes the event by reading it.
#include <cerrno>
#include <climits>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "kxthreads/kxthreads.h"

namespace kxthreads {

struct Event {
    int fd;
};

namespace {
// Reads the counter back to zero; false when another waiter took it first.
bool take(Event* event) {
    uint64_t value;
    return read(event->fd, &value, sizeof value) == ssize_t(sizeof value);
}

// Milliseconds poll may wait for until the deadline (-1 none).
int pollTimeout(int64_t deadline) {
    if (deadline < 0) return -1;
    int64_t left = deadline - NowMs();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : int(left);
}
} // namespace

Event* CreateEvent(int* error) {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    auto* event = new (std::nothrow) Event{fd};
    if (!event) {
        close(fd);
        if (error) *error = ENOMEM;
        return nullptr;
    }
    if (error) *error = 0;
    return event;
}

void CloseEvent(Event* event) {
    if (!event) return;
    close(event->fd);
    delete event;
}

bool SetEvent(Event* event) {
    if (!event) return false;
    uint64_t one = 1;
    ssize_t n = write(event->fd, &one, sizeof one);
    // A full counter is still signalled.
    return n == ssize_t(sizeof one) || (n < 0 && errno == EAGAIN);
}

int WaitEvent(Event* event, int64_t timeoutMs) {
    return WaitAny(&event, 1, timeoutMs);
}

int WaitAny(Event* const* events, int count, int64_t timeoutMs) {
    if (!events || count < 1 || count > kMaxWaitEvents) return kWaitFailed;
    pollfd fds[kMaxWaitEvents];
    for (int i = 0; i < count; i++) {
        if (!events[i]) return kWaitFailed;
        fds[i] = pollfd{events[i]->fd, POLLIN, 0};
    }
    int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    for (;;) {
        int r = poll(fds, nfds_t(count), pollTimeout(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            return kWaitFailed;
        }
        if (r == 0) {
            if (pollTimeout(deadline) == 0) return kWaitTimeout;
            continue;
        }
        for (int i = 0; i < count; i++) {
            if (fds[i].revents & (POLLERR | POLLNVAL)) return kWaitFailed;
            if ((fds[i].revents & POLLIN) && take(events[i])) return i;
        }
        // Every ready event went to another waiter: wait on.
    }
}

} // namespace kxthreads
