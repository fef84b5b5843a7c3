// Transaction utilities shared by the transaction layer, the message
// builder, the authentication and the signalling manager: method and
// transport names, default ports, header-part extraction and header
// replacement in message text, reason phrases, and random Via branches,
// tags and strings.
#pragma once

#include "TtudMessages.h"
#include "XlaContactAddr.h"

#include <cstdint>
#include <string>

// Writes the decimal digits of value and a NUL; returns the NUL's address.
char* itoa(uint32_t value, char* out);

const char* methodToken2str(unsigned long token);

// Longest transaction key, and the most characters of its method.
constexpr int SIP_TX_KEY_MAX = 267;
constexpr int SIP_TX_KEY_METHOD_MAX = 100;
// Transaction key: Call-ID ":" branch ":" method in upper case (at most 100
// characters of it), the whole cut at 267 characters. The one writer of
// keys, so that a response finds the transaction its request created.
std::string& sipBuildTxKey(const char* callId, const char* branch, const char* method, std::string& key);


// Transport of a text ("UDP"/"udp", "TCP"/"tcp", "TLS"/"tls"); a "sips"
// URI (scheme token 237) is always TLS. Anything else is UDP, traced.
transportType_t enumTransportType(const std::string& text, unsigned schemeToken);
transportType_t enumTransportType(const char* text, int length, unsigned schemeToken);
transportType_t enumTransportType(const char* text);

const char* getTtudTransportString(int code);
const char* getXlaTransportString(int flags);
const char* protocolString(transportType_t type);

const char* protocolDefaultPort(const char* name);
const char* protocolDefaultPort(const std::string& name);
std::string protocolDefaultPort(transportType_t type, bool server2server, XLA::ContactAddrType addrType);
int protocolDefaultPortInt(const char* name);
int protocolDefaultPortInt(const std::string& name);
uint16_t protocolDefaultPortInt(const char* name, int length, bool server2server, XLA::ContactAddrType addrType);
uint16_t protocolDefaultPortInt(transportType_t type, bool server2server, XLA::ContactAddrType addrType);

// Start line and headers (up to and with the line end before the empty line).
void getSipHdrPartFromSipMsg(const char* text, std::string& out);
// The header lines only (start line removed).
void getOnlySipHdrPartFromSipMsg(const char* text, std::string& out);
// Replaces the first header line of that name (case-insensitive) with
// `line`, which carries its own line end. 0 replaced, 1 not found.
int findAndReplaceHdr(std::string& text, const std::string& name, const std::string& line);

const char* getReasonPhrase(int code);

void setSeedForRandNumbers();
char getRandomLetter(int lower);
char getRandomNumber();
// count random letters and digits; no terminator is written.
void generateRandomString(int count, char* buffer);
// "z9hG4bK" "SEC-<node1 hex>-<node2 hex>-<first digit of n>-<10 random>".
void getNewBranch(char* buffer, unsigned long size, int n);
// "snl_" and ten random characters.
int getNewTag(char* buffer, unsigned long size);
void getNewTag(std::string& tag);
