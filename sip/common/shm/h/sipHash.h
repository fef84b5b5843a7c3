// Hashes of the SIP common library:
//  - the loop-detection value of a request (RFC 3261 16.6 step 8): MD5 as
//    32 lower-case hexadecimal characters of a text made from the
//    Request-URI, the From address and tag and the first Diversion value;
//  - calculateCheckSum: a 32-bit shift-and-xor number of a text (Call-IDs
//    and similar texts as compact keys);
//  - ulSipMapString: a table-driven 32-bit hash that spreads texts over
//    process threads and hash tables. Its table is part of the hash: every
//    process must use the same values.
#pragma once

#include <openssl/md5.h>

#include <cstdint>
#include <string>

// The first 256 results of the GNU C library's random() seeded with 1.
extern const uint32_t uIntTable[256];

// MD5 of the text, as 32 lower-case hexadecimal characters, into value.
void createHashForBranch(const std::string& input, std::string& value);
// Finishes an MD5 state that has its data and writes the hexadecimal text.
void finalizeAndGetHash(MD5state_st& state, std::string& value);

class cSip;

// Loop-detection value of a request: MD5 (32 lower-case hexadecimal
// characters) of "sip:" Request-URI user "@" host, From user "@" host, ";"
// From tag and the first Diversion value. false = computed; true = not a
// request (value empty).
bool calcBranchLoopDetectionParm(cSip& msg, std::string& value);

// Transaction key of a message: Call-ID ":" top Via branch ":" CSeq method,
// with "INVITE" for an ACK (it belongs to the INVITE's transaction).
std::string& getTxId(cSip* msg, std::string& key);
// The same with the method given (no ACK rule).
std::string& getTxId(cSip* msg, const char* method, std::string& key);

// 0 for a null or empty text; only the first 128 characters count.
uint32_t calculateCheckSum(const char* text);
// 0 for a null text.
uint32_t ulSipMapString(const char* text);
