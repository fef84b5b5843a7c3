// Post-dial digits of a MakeCall: the digits an application asked to be
// sent once the call is answered. They wait in a table of this process
// under the call's CSTA context id; when the call is established its
// post-dial timer is started (the timer id kept in the call context), and
// at its expiry a GenerateDigits request with the digits runs through the
// parser and sequence stages as if the application had sent it (invoke id
// "9999": its answer goes to nobody).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How long after the answer the digits go out (ms).
constexpr int32_t CSTA_POST_DIAL_DIGITS_DELAY_MS = 1000;

// Stores the digits of the context; an entry already stored is kept as it is.
void AddPostDialDigits(const char* cstaCtxId, const char* digits);
// Drops the digits of the context; false when it had none. The context
// store calls it for every context it deletes, so digits never outlive their
// call (context ids come back after about 28 hours).
bool RemovePostDialDigits(const char* cstaCtxId);
// Drops every entry (the whole context store was emptied).
void DropAllPostDialDigits();
// Starts the post-dial timer of a context that has digits stored (false and
// nothing started otherwise); the context's invoke id becomes "9999".
bool CreatePostDialDigitsTimer(int32_t durationMs, const char* cstaCtxId);
// Drops the digits and cancels the context's timer; false when the context
// had no digits, no timer id or the cancel failed.
bool CancelPostDialDigitsTimer(const char* cstaCtxId);
// The expiry: the GenerateDigits request of the stored digits. Nothing
// happens for a context that is gone or has no digits (its digits stay).
void PostDialDigitsTimeout(const char* cstaCtxId);

// The digits stored for a context ("" none) and the number of entries.
std::string CstaPostDialDigitsOf(const char* cstaCtxId);
std::size_t CstaPostDialDigitsCount();
