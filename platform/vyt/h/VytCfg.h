// Configuration store: the node's "key = value" text file and the change
// registrations of its programs.
//
// The store is the file vyt::cfgFile(): one "key = value" a line; blanks
// around key and value are dropped; '#' starts a comment line (a '#' after a
// value is part of the value); empty lines are allowed. Keys are texts without
// blanks or control characters of at most VYT_CFG_MAX_KEY bytes, such as
// "Quv/Sip/Timer_T1" or "wiB/CSTA/ListenerPortNumber". Values are one line of
// at most VYT_CFG_MAX_VALUE bytes and are handed back as raw text: each program
// parses booleans ("VytTrue"/"VytFalse") and numbers as its own code says.
// A malformed line (no '=', a bad key, an oversize value) is skipped; `vytcfg
// list` names it. When a key appears twice the last line wins.
//
// Reads. VytCfgBeginParam takes the store into the process's view;
// VytCfgGetParamValue / VytCfgGetParamString read from that view and
// VytCfgEndParam closes the bracket. A read outside a bracket reads the store
// itself. Both take the store as cfgLoadShared gives it: parsed once, and
// looked at again when its generation says it changed (see there). Brackets
// do not nest: every Begin takes the store afresh, and a missing End (some
// callers skip it after a failed read) does no harm.
//
// Third argument of VytCfgGetParamValue: it is the default. On success the
// value read is stored; when the key is missing or is not a number the
// default is stored and the call fails. A caller that passes 0 as "no
// qualifier" gets 0 on failure, which is what it would have had anyway.
//
// Change registrations. A program registers, under its logical name or
// alias, exact keys and "area/*" patterns; "area/*" matches every key that
// begins with "area/" (sub-areas included). VytCfgInsertRegister and
// VytCfgDeleteRegister work inside a Begin/EndRegister bracket and without
// one (also inside a read bracket): the bracket is accepted and has no effect
// of its own. Registrations live in the file
// vyt::runDir() + "/cfg-listeners/<name>" (one key or pattern a line,
// rewritten atomically), so they outlast the process's own restarts and need
// no daemon. When a key changes (`vytcfg set KEY VALUE`) every registered
// name whose key or pattern matches receives message type
// VYT_CFG_CHANGE_MSG (0x90000) whose body is the key, NUL-terminated; a name
// that is an alias is notified in every member.
//
// Results: 0 (VytSuccess) or 1 (VytFailure) with ___VytErrno:
//   VYT_ENOENT  the store file is missing or unreadable, or the key / the
//               registration is not there
//   VYT_EINVAL  a null or malformed argument (key, name, pattern, buffer)
// All calls are thread-safe.
#pragma once

#include "VytTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Message type of a configuration-change notice; the body is the key.
constexpr std::int32_t VYT_CFG_CHANGE_MSG = 0x90000;

constexpr std::size_t VYT_CFG_MAX_KEY = 255;
constexpr std::size_t VYT_CFG_MAX_VALUE = 4095;
// Longest registration name (logical name or alias) kept.
constexpr std::size_t VYT_CFG_MAX_NAME = 64;

extern "C" {

// ---- read bracket ----------------------------------------------------------------
VytResult_t VytCfgBeginParam();
VytResult_t VytCfgEndParam();

// Integer value: decimal or 0x hex, optional sign, blanks around allowed; it
// must fit 32 bits. On failure *value := defaultValue.
VytResult_t VytCfgGetParamValue(const char* key, std::int32_t* value, std::int32_t defaultValue);

// Text value into buffer (size bytes, NUL included); a longer value is cut.
// On failure the default (when not null, else "") is copied, also cut.
VytResult_t VytCfgGetParamString(const char* key, char* buffer, int size,
                                 const char* defaultValue);

// ---- change registration -------------------------------------------------------
VytResult_t VytCfgBeginRegister();
VytResult_t VytCfgEndRegister();
// name: logical name or alias (letters, digits, '_', '-', '.'; not starting
// with '.'; at most VYT_CFG_MAX_NAME bytes). keyOrPattern: a key, or "area/*".
VytResult_t VytCfgInsertRegister(const char* name, const char* keyOrPattern);
VytResult_t VytCfgDeleteRegister(const char* name, const char* keyOrPattern);

} // extern "C"

// ---- helpers for the platform's own components and tools -------------------
namespace vyt
{
// One parsed store file.
struct sCfgFile
{
    std::map<std::string, std::string> values;
    std::vector<std::string> errors;   // "line N: why" for every skipped line
};

// Reads and parses a store file; false when it cannot be read.
bool cfgLoad(const std::string& path, sCfgFile* out);
// The parsed store file, shared; null when it cannot be read. While the
// store's generation (cfgPublishGeneration) is unchanged, the store parsed
// last is taken without looking at the file, which is looked at again at
// most once a second: a change through cfgSetValue (`vytcfg set`) shows at
// the next read, an edit of the file by hand within about a second. Without
// a published generation the file's identity, size and time stamps are
// compared at every read. A file changed within the last 2 s may change again
// without its stamps showing it: its parse is kept as well, but the file is
// read afresh (not only looked at) whenever it is looked at again, so such a
// change shows within the same second.
std::shared_ptr<const sCfgFile> cfgLoadShared(const std::string& path);
// Raises the generation of the store at path (the file "<path>.gen", made
// when missing): every process's next read takes the file afresh. The node
// daemon publishes it at its start, cfgSetValue after each change. False
// when the generation file cannot be written.
bool cfgPublishGeneration(const std::string& path);
// Parses the text of a store file.
void cfgParse(const std::string& text, sCfgFile* out);

// Reads one key straight from the node's store file; false when the file or
// the key is missing.
bool cfgRead(const std::string& key, std::string* value);

// Checks of keys, patterns, names and values; on false *why says what is wrong.
bool cfgValidKey(const std::string& key, std::string* why);
bool cfgValidPattern(const std::string& pattern, std::string* why);
bool cfgValidName(const std::string& name, std::string* why);
bool cfgValidValue(const std::string& value, std::string* why);

// True when the exact key or "area/*" pattern covers key.
bool cfgKeyMatches(const std::string& pattern, const std::string& key);

// Sets key = value in the store file at path: the line of the key is
// replaced (the last one when there are several), or a line is appended;
// every other line and comment is kept as it is. The file is replaced
// atomically (temporary file + rename), so a failed set loses nothing.
// A missing file is an error unless createIfMissing.
bool cfgSetValue(const std::string& path, const std::string& key, const std::string& value,
                 bool createIfMissing, std::string* error);

// Registration names whose keys or patterns cover key.
std::vector<std::string> cfgListenersFor(const std::string& key);

// Directory of the registration files.
std::string cfgListenerDir();

// Sends the change notice of key (VYT_CFG_CHANGE_MSG, body = key and its NUL)
// to every name registered for it; a name that is an alias stands for all its
// members (nested aliases expanded), so both processes of a backup alias
// hear of the change. Returns the number of processes notified; those that
// could not be reached, each with the reason, go to *failed.
int cfgNotifyListeners(const std::string& key, std::vector<std::string>* failed);
} // namespace vyt
