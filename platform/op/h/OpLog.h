// Operator log: lasting faults and notable events of every program of a node,
// one line per call (repeats of an event counted, see below) in the file
// <log dir>/operator.log shared by the node's programs.
//
// Line layout:
//   YYYY-MM-DD hh:mm:ss.uuuuuu <program> <source>:<line> fac=<f> sev=<s> evt=0x<e> <text>
// where <program> is the trace name of the process (see OpRtt.h). Line ends
// and other control characters inside the text become blanks, so one call is
// never more than one line; the text is cut at OP_LOG_MAX_TEXT bytes.
//
// Secrets: the log layer cannot know which texts are secret. Callers must
// never pass passwords, digests, tokens or keys.
//
// Writing: the reporting thread stamps the line and queues it in memory (no
// system call); the process's log writer appends the queued lines to the file
// in one write() per batch, at most 20 ms after the first line of a batch, at
// once when a batch passes 64 KiB. Lines keep the order in which they were
// reported (across threads: the order their stamps give). A reporter that
// finds 256 KiB queued (a stalled disk) writes the queue and its line itself:
// no line is dropped. The queue is written at exit(), on a crash signal caught
// by sighdl_init (OpCommon.h), by OpLogFlush and by OpLogFilePath; a process
// killed outright (SIGKILL, or a signal left at its default action) loses the
// lines of its last 20 ms, never more than 256 KiB. A child of fork() writes
// each of its lines itself.
//
// Repeats: a report of the same event as one written less than 10 s before
// (on the node's moved clock) is written while its burst has written fewer
// than 10 lines, and counted, not written, after that. An event is the
// report's source, line, facility, severity and event id, and the identity
// text of OpLogReportKeyed; the rest of the text (addresses, Call-IDs) is not
// part of it. When 10 s pass without a report of the event, and every 60 s
// while reports of it go on, one line with the event's head says
// "<first line's text> ... repeated N more times in S s"; the bursts still
// counting are summarised at exit, at OpLogFlush and OpLogFilePath too, and
// in the file they were written to when the log moves to another one. A
// crash loses the count of its last bursts, not their first lines.
// The reports of one call site and numbers whatever their identity (a kind)
// write at most 100 lines while they come less than 10 s apart: past them
// an identity already written has its reports counted in its own burst, the
// others' are counted by the kind and summarised "<the kind's first line>
// (this value or others) ... repeated N more times in S s" (when the kind
// goes quiet for 10 s and every 60 s), as are those of a new identity while
// 256 events are followed.
//
// Thread-safe; several processes append to the same file.
#pragma once

#include <cstddef>

constexpr std::size_t OP_LOG_MAX_TEXT = 4096;

// Reports one line; 0 when queued or written, 1 when the file could not be
// opened or written (a failed write of the log writer is reported to the
// next reporter, whose line is then written at once).
int OpLogReport(const char* sourceFile, int line, int facility, int severity, unsigned int eventId,
                const char* format, ...) __attribute__((format(printf, 6, 7)));

// Like OpLogReport, for a report whose event is told apart by identity as
// well (null or "": none), e.g. a pool's name, a status code, a setting's
// key: reports of the same call site with different identities are
// different events, each written when it begins.
int OpLogReportKeyed(const char* sourceFile, int line, int facility, int severity, unsigned int eventId,
                     const char* identity, const char* format, ...) __attribute__((format(printf, 7, 8)));

// Writes every line this process reported so far (the summaries of the
// repeated events that ended by now among them); 0 when written.
int OpLogFlush();

// Path of the operator-log file, once every line this process reported so
// far is in it (OpLogFlush): a reader of the file sees them.
const char* OpLogFilePath();
