// Thread registry of the SIP libraries.
//
// The SIP code keeps per-thread state in plain arrays indexed by a small
// thread index (1..50) instead of thread-local storage: event lists, timer
// lists and the parser's N-BASE context. Indices are handed out in order of
// registration and never reused. The registry sits in its own small library
// so that the parser and the common library share one table.
#pragma once

#include <pthread.h>

// Most threads the registry takes; the 51st is refused.
constexpr int SIP_MAX_THREADS = 50;
// Entries of the per-thread parser context table.
constexpr int WIB_SPI__NUM_THREADS = 100;

extern pthread_t thread_ids[SIP_MAX_THREADS];
extern int last_thread;
extern pthread_mutex_t adding_thread_lock;

// Per-thread N-BASE context of the parser, by thread index.
extern void* nbbThreadCtxTable[WIB_SPI__NUM_THREADS];

void init_adding_thread_mutex();

// Registers a thread by id; its index (1..50), or 0 when the registry is full.
int sip_pthread_set(unsigned long tid);

// The calling thread's index, registering it first if needed. A 51st thread
// ends the process (exit status 1).
unsigned long sip_pthread_self();

// Creates the parser context of a thread index (0..99) and makes it the
// calling thread's kit context.
void initNbbCtxForThread(int index);
