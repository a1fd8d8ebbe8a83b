#include "netapi/DirectoryEvents.h"

#include <errno.h>
#include <stdbool.h>
#include <stddef.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <talloc.h>
#include <tevent.h>

/* Samba's own constructor: its debug hooks, and nested loops allowed, which Samba's client needs
 * (an authentication step runs a loop of its own from inside a handler). Not in Samba's public
 * headers, but exported by its public utility library. */
struct tevent_context* samba_tevent_context_init(TALLOC_CTX* mem_ctx);

struct kev_loop {
    struct tevent_context* ev;
    int wake_fd;
};

static void drain(struct tevent_context* ev, struct tevent_fd* fde, uint16_t flags, void* data) {
    (void)ev;
    (void)fde;
    (void)flags;
    struct kev_loop* loop = data;
    uint64_t count;
    while (read(loop->wake_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

static void timer_done(struct tevent_context* ev, struct tevent_timer* te, struct timeval now,
                       void* data) {
    (void)ev;
    (void)te;
    (void)now;
    *(bool*)data = true;
}

static _Thread_local struct kev_loop* this_thread;

kev_loop* kev_this_thread(void) {
    if (this_thread != NULL)
        return this_thread;
    struct kev_loop* loop = talloc_zero(NULL, struct kev_loop);
    if (loop == NULL)
        return NULL;
    loop->ev = samba_tevent_context_init(loop);
    loop->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (loop->ev == NULL || loop->wake_fd < 0 ||
        tevent_add_fd(loop->ev, loop, loop->wake_fd, TEVENT_FD_READ, drain, loop) == NULL) {
        if (loop->wake_fd >= 0)
            close(loop->wake_fd);
        talloc_free(loop);
        return NULL;
    }
    this_thread = loop;
    return loop;
}

void* kev_tevent(kev_loop* loop) {
    return loop->ev;
}

void kev_wake(kev_loop* loop) {
    const uint64_t one = 1;
    while (write(loop->wake_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void kev_run_once(kev_loop* loop, int64_t timeout_ms) {
    kev_tevent_once(loop->ev, timeout_ms);
}

void kev_tevent_once(void* tevent, int64_t timeout_ms) {
    struct tevent_context* ev = tevent;
    struct tevent_timer* timer = NULL;
    bool fired = false;
    if (timeout_ms >= 0) {
        timer = tevent_add_timer(ev, ev,
                                 tevent_timeval_current_ofs((uint32_t)(timeout_ms / 1000),
                                                            (uint32_t)(timeout_ms % 1000) * 1000),
                                 timer_done, &fired);
    }
    tevent_loop_once(ev);
    /* A timer that fired has been freed by tevent. */
    if (timer != NULL && !fired)
        talloc_free(timer);
}
