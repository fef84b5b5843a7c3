// Configuration reads of the SIP settings: one read bracket around the keys
// of a process, each key read as text, as a flag or as an integer with a
// default. Every successful read adds one to the caller's count and is
// traced; every failure is traced and leaves the output as it was, so that
// the setting keeps its current value. A value that cannot be read (not a
// number, a bad key) is written to the operator log as well (0x270014); a key
// that is not in the store is not: its default applies. The read bracket is process-wide: open and close it on the
// main thread only.
#pragma once

#include <string>

// Opens a configuration read: 0, or 1 (traced and logged 0x270015).
int sipVytCfgBeginParam();
// Closes the read and judges it by the number of keys read: 1 when the
// close fails (0x270016) or when the count is 0 or 9999 (the marker of the
// address step for "own addresses not available"); else 0.
int sipVytCfgEndParam(int count);

// Text form (at most 2048 characters of the value).
int sipGetConfigParam(const char* key, int& count, std::string& value, const char* defaultValue);
// Flag form: a text equal to "VytFalse" or "NO", ignoring case, gives 0;
// every other text (empty included) gives 1.
int sipGetConfigParam(const char* key, int& count, int& flag, const char* defaultValue);
// Integer form.
int sipGetConfigParam(const char* key, int& count, int& value, int defaultValue);
// Each form: 0 when the platform read succeeded, else its non-zero result.

// The failure report of the read forms (trace and operator log).
void logGetParamError(const char* key, int error);

// The detail line of a successful read, "key=value" (a secret's value
// hidden), as the read forms write it: for readers that ask the platform
// themselves.
void sipTraceConfigValue(const char* key, const char* text);
void sipTraceConfigValue(const char* key, int value);

// The flag rule on a text: false only for "VytFalse" or "NO" in any case.
bool sipCfgFlagValue(const char* text);
