/* The event loop of a directory thread: Samba's tevent loop, which also carries the wake-ups sent
 * from other threads and the timers of calls that wait. Written in C because tevent's header does
 * not compile as C++. */
#ifndef KOLMARO_DIRECTORY_EVENTS_H
#define KOLMARO_DIRECTORY_EVENTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kev_loop kev_loop;

/* The loop of the calling thread, made on first use. It is never freed: connections made on it
 * may outlive the thread (a backend made on one thread and freed on another). NULL when out of
 * memory or file descriptors. */
kev_loop* kev_this_thread(void);

/* The loop's tevent context (a struct tevent_context*). */
void* kev_tevent(kev_loop* loop);

/* Ends the current or next kev_run_once of the loop early; callable from any thread. */
void kev_wake(kev_loop* loop);

/* Runs the handlers of one round of events, waiting at most `timeout_ms` for one (< 0: no limit)
 * or until kev_wake. */
void kev_run_once(kev_loop* loop, int64_t timeout_ms);

/* The same for any tevent context (a struct tevent_context*), such as another thread's. */
void kev_tevent_once(void* tevent, int64_t timeout_ms);

#ifdef __cplusplus
}
#endif

#endif
