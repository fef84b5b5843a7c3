// Checks of received messages (mandatory headers, exemptions from digest
// authentication, token, GRUU and host-name forms) and copies of header
// lines and values out of raw message text.
//
// The raw-text functions treat the text as outside input: they never read
// past the given length or write past the given size.
#pragma once

#include <cstdint>
#include <string>

class cSip;
struct sip_msg_struct_t;

// Character classes of the header-line copy: 1 NUL, 2 line end (CR, LF),
// 4 initials of the copied headers (C F I T V, either case), 0 other.
class cSipCharClass
{
public:
    static const uint8_t m_char_class_map[256];
};

// "Quv/Sip/BypassDA" bits: requests exempt from digest authentication.
constexpr int32_t SIP_BYPASS_DA_SUBSCRIBE = 0x1;
constexpr int32_t SIP_BYPASS_DA_INFO = 0x2;
constexpr int32_t SIP_BYPASS_DA_PUBLISH = 0x4;
constexpr int32_t SIP_BYPASS_DA_NOTIFY_IN_DIALOG = 0x8;
constexpr int32_t SIP_BYPASS_DA_NOTIFY_OUT_OF_DIALOG = 0x10;
constexpr int32_t SIP_BYPASS_DA_UPDATE = 0x20;

// 0 valid; 1 invalid with the reason appended to the parser information's
// errText. source: the message's source address (requester text of a name
// look-up).
int sipValidateMandatoryHeaders(cSip* msg, const char* source);
// The same, the source address text made by sourceText(arg) only when a
// check reads it: the look-up of a 200 (of an INVITE) whose top Contact host
// is a name; an address literal is compared as it is.
using tSipSourceText = const char* (*)(const void* arg);
int sipValidateMandatoryHeaders(cSip* msg, tSipSourceText sourceText, const void* arg);
bool isValidUserInitiatedTraceId(cSip* msg);
// true: no digest authentication for this message.
bool shouldByPassMsg(sip_msg_struct_t* q);
// true: no challenge (ACK, CANCEL, health-check From user).
bool msgByPassChallenge(const char* method, std::string fromUser);
bool isAccessTokenValid(std::string token);
bool validateGruu(std::string gruu);
// true: the top label does not begin with a digit.
bool validateNonIpDottedHost(const std::string& host);

// Copies the Via, From, Call-ID, CSeq (and To unless leaveOutTo) lines into
// buffer, each ending in CR LF, NUL-terminated. Bytes written, or
// 0xFFFFFFFF when the buffer was too small (buffer then not terminated).
unsigned extractResponseHeaders(const char* text, unsigned long length, char* buffer, unsigned long size,
                                bool leaveOutTo);
unsigned extractFromHeader(const char* text, unsigned long length, char* buffer, unsigned long size);

void getHdrFromSipMsg(const std::string& text, const char* name, std::string& line);
void getFromUserFromSipMsg(const std::string& text, std::string& value);
void getToUserHostFromSipMsg(const std::string& text, std::string& value);
void getCallIdFromSipMsg(const std::string& text, std::string& value);
void getCSeqMethodFromSipMsg(const std::string& text, std::string& value);
// The four values an error answer's log line names, each as its reader
// above gives it (the user of From, the user@host of To, the Call-ID, the
// CSeq method), read in one walk of the text.
struct sSipLogHeaders
{
    std::string fromUser;
    std::string toUserHost;
    std::string callId;
    std::string method;
};
void getLogHeadersFromSipMsg(const std::string& text, sSipLogHeaders& out);

// key = user "@" host of the URI text (port and parameters dropped).
void getAuthKey(const std::string& uri, std::string& key);
// Appends the non-space characters of text to out; returns text's length.
unsigned removeWhiteSpace(const std::string& text, std::string& out);

void getBoundaryFrIncomingMsg(cSip* msg, std::string& boundary);
void validateSipFromEpid(cSip* msg, std::string& epid);
