// URI, escaping and text routines: %-escapes of URI user parts, display-name
// and XML escaping, dial-string trimming, number prefixes, user@host texts
// and the address forms of SIP-appliance mode. They keep no state.
#pragma once

#include "XlaContactAddr.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Every '%' and two hex digits that are a key of the table become the
// table's character; other escapes stay.
void findEscapedAndReplace(std::string& text, const std::map<std::string, char>& table);
// Escapes every character that is a key of the table. With userPartOnly and
// an '@', only the part before the last '@'; otherwise a text containing
// "http" stays unchanged and any other text is escaped whole.
void findNonEscapedAndReplace(std::string& text, const std::map<char, std::string>& table, bool userPartOnly);
// Appends source to target with ";", "=", blank and double quote written as
// "%3B", "%3D", "%20" and "%22" (the Reason embedded in a History-Info URI).
void reformatToUrlencoding(const std::string& source, std::string& target);
// Every "%23" becomes "#".
void checkForPercentSignInUrlUser(std::string& text);
// The display name with a backslash before each double quote, backslash and
// control character (an existing escape is kept); CR, LF and NUL become
// blanks so that no name can start a header line. Empty when the name is
// empty or not shorter than maxLength.
std::string escapeCodeSipDisplay(const std::string& name, std::size_t maxLength);
// In place: '&', '<', '>', '"' and '\'' as XML entities.
void sipEscapeCharsForXml(std::string& text);
// Copies src without '-', '(' and ')' and, unless keepPlus, '+'; at most
// size - 1 characters, always NUL-terminated.
void trimIt_safe(char* dst, const char* src, std::size_t size, bool keepPlus);
// Decodes src's %-escapes; a result of dial characters only is trimmed with
// trimIt_safe, anything else copied unchanged (bounded, NUL-terminated).
void strncpytrimmed_safe(char* dst, const char* src, std::size_t size, bool keepPlus);
// A telephone number's characters only: hexadecimal digits and # ( ) * + -
// (an empty text counts as one).
bool sipIsDialString(std::string_view text);
// True when the configured voice-mail prefix or the number is empty, or the
// number starts with the prefix.
bool isNationalPrefix(const std::string& number);
bool isInternationalPrefix(const std::string& number);
// Appends the part before the last '@' (or the whole text) to user and sets
// host to the part after it when host is given.
void getUserHostFromSipUri(const char* text, std::string* user, std::string* host);
// user := user "@" host [":" port for an IP host and port > 0], then
// %-decoded; unchanged when user or host is empty.
void constructSipUri(std::string& user, const std::string& host, int port);
void str2lower(std::string& text);
// In SIP-appliance mode the address type of a non-empty host text, else the
// given type; a type outside 1-4 becomes 2.
XLA::ContactAddrType getIPversion4Tamrel(const std::string& host, XLA::ContactAddrType type);
// The address type of a host text for a Warning or Contact: IPv6 when it
// holds a colon, else IPv4.
XLA::ContactAddrType sipIpVersionOfHost(const std::string& host);
// In SIP-appliance mode a host name's first resolved address; else the host.
std::string getIPofFQDNifTamrel(const std::string& host, XLA::ContactAddrType type);
// Dotted text of an IPv4 address in network order; the text lives in a
// per-thread buffer until the same thread's next call.
const char* sipConvertBinarytoDotedIPAddr(uint32_t address);

// ---- recording metadata and dialog-info XML ------------------------------------------

class cSipContext;
class cSipDialogBase;

// "YYYY-MM-DDThh:mm:ssZ" of a time in seconds (UTC) into buffer (at least 21
// bytes); the empty text for time 0.
void formatDate(long seconds, char* buffer, std::size_t size);

struct sipRecParticipant
{
    std::string m_participantId;
    std::string m_aor;
    std::string m_name;
    std::string m_associateTime;
    std::string m_disassociateTime;
    int32_t m_recvCount = 0;
    int32_t m_sendCount = 0;
    bool m_flag = false;
};

// Recording metadata of a call: data mode, the ids and start time from the
// context, and at most `maxParticipants` participants.
class sipRecInfo
{
public:
    sipRecInfo(const std::string& dataMode, cSipContext* ctx, std::size_t maxParticipants);
    void addParticipant(cSipContext* ctx, cSipDialogBase* dialog, int32_t send, int32_t recv, bool associateNow,
                        bool disassociateNow);
    void addAssocParticipant(cSipContext* ctx, cSipDialogBase* dialog, int32_t send, int32_t recv);
    void addDisassocParticipant(cSipContext* ctx, cSipDialogBase* dialog, int32_t send, int32_t recv, bool flag);
    void addTransferToParticipant(cSipDialogBase* dialog, int32_t send, int32_t recv);

    std::string m_dataMode;
    std::string m_groupId;
    std::string m_sessionId;
    std::string m_startTime;
    std::vector<sipRecParticipant> m_participants;
    std::size_t m_maxParticipants;

private:
    // Id, address of record and name of the next participant from the
    // context and dialog; false when the list is full.
    bool nextParticipant(cSipContext* ctx, cSipDialogBase* dialog, sipRecParticipant& p) const;
    void append(sipRecParticipant& p, int32_t send, int32_t recv);
};

// Dialog-info documents (RFC 4235). Every value is XML-escaped; ordinary
// values are written unchanged.
void constructDialogXmlHdr(std::string& out, int version, const std::string& entity);
void constructDialogXml(std::string& out, const std::string& dialogId, const std::string& callId,
                        const std::string& localTag, const std::string& remoteTag, const std::string& direction,
                        const std::string& state, const std::string& localIdentity, const std::string& localDisplay,
                        const std::string& remoteIdentity, const std::string& remoteDisplay,
                        const std::string& remoteTarget);
// display comes XML-escaped and quoted.
void addRemoteLocalInfo(std::string& out, const char* element, const std::string& display,
                        const std::string& identity, const std::string& target);
