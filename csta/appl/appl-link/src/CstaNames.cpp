// Name tables.
#include "CstaNames.h"

#include "CstaControl.h"

#include <cstdio>
#include <cstring>
#include <string>

// Turns numeric codes into fixed text and builds one short instance id. The name look-ups use
// switches or constant tables and hand back string literals, so callers free nothing and get a
// fallback text, not null, for an unknown code. The exception is getInstanceIdChars, which reads
// the logical name in the shared cstaControl and writes into a buffer the caller owns.
const char* MessageTypeStr(int type)
{
    switch (type)
    {
    case 1760: return "CSTATAG_GETCALLBACK";
    case 2113: return "CSTATAG_CANCELCALLBACK";
    case 23: return "UCE_MSGTYPE_INFO_RESPONSE";
    default: return "unsupported message type";
    }
}

const char* getVytComMsgString(uint32_t type)
{
    struct sName
    {
        uint32_t type;
        const char* name;
    };
    static const sName names[] = {
        {0x1000064, "SRS_UCE_MSG_TYPE"},           {0x1000087, "SRS_MWI_MSGTYPE"},
        {0x1001451, "SRS_TTUD_REGISTER_MSG"},      {0x1001452, "SRS_TTUD_UNREGISTER_MSG"},
        {0x1001453, "SRS_TTUD_OUT_MSG"},           {0x1001454, "SRS_TTUD_CTL_MSG"},
        {0x1001455, "SRS_TTUD_PLUGIN_CTL_MSG"},    {0x1001456, "SRS_TTUD_IN_MSG"},
        {0x1001457, "SRS_TTUD_ERROR_MSG"},         {0x1001458, "SRS_TTUD_CON_REQ_MSG"},
        {0x1001459, "SRS_TTUD_CON_ACCEPT_MSG"},    {0x100145A, "SRS_TTUD_CON_CLOSE_MSG"},
        {0x100145B, "SRS_TTUD_CON_NEW_MSG"},       {0x100145C, "SRS_TTUD_CON_REQ_RES_MSG"},
        {0x100145D, "SRS_TTUD_CON_DISCONNECT_MSG"}, {0x10014B5, "SRS_CTIGATE_MSG_REPLICATION"},
        {0x10014B6, "SRS_CTIGATE_MSG_I_EXIST"},    {0x10014B7, "SRS_CSTA_MSG_OUTSIDEEVENT"},
        {0x10014B8, "SRS_CTIGATE_MSG_UACSTA"},     {0x1001519, "SRS_OMM_BG_SYNC_MSG"},
        {0x1001636, "SRS_FSN_CSTA_MESSAGE_TYPE"},  {0x1001A52, "SRS_MLHG_CSTA_MESSAGE_TYPE"},
    };
    // A linear scan over a short constant table. A type that matches no entry falls through to
    // "UNKNOWN MESSAGE", so the result can go straight into a format string.
    for (const sName& n : names)
        if (n.type == type)
            return n.name;
    return "UNKNOWN MESSAGE";
}

const char* getTtudErrorReasonString(int32_t reason)
{
    // The position in this list is the reason code, so an entry must not be moved or dropped.
    // Codes 3 and 4 share the text "ttudIpError", which makes 13 entries for the codes 0 to 12.
    static const char* const names[] = {"ttudPluginError",        "ttudSocketError",         "ttudCacheError",
                                        "ttudIpError",            "ttudIpError",             "ttudSocketConnecting",
                                        "ttudSocketNotConnected", "ttudNoPluginError",       "ttudAliasNameError",
                                        "ttudAddPluginError",     "ttudExtractOutMsgError",  "ttudCreateConnectionError",
                                        "ttudNoConnectionError"};
    // The bounds must follow the table: 12 is its last index. Negative or larger reasons give an
    // empty string here, not "Unknown" as in the event and state look-ups.
    return reason >= 0 && reason <= 12 ? names[reason] : "";
}

const char* cstaEvent2Str(int32_t event)
{
    switch (event)
    {
    case 48: return "EvCstaStartApplicationSession";
    case 49: return "EvCstaStopApplicationSession";
    case 50: return "EvCstaResetApplicationSessionTimer";
    case 51: return "EvCstaTtudDisconnect";
    case 52: return "EvCstaUceEvent";
    case 53: return "EvCstaVytBackupStatus";
    case 58: return "EvCstaUnexpectedEvent";
    default: return "Unknown";
    }
}

const char* cstaState2Str(int32_t state)
{
    switch (state)
    {
    case 0: return "CtigateNull";
    case 1: return "CtigateAppSessionNull";
    case 2: return "CtigateAppSessionActive";
    case 3: return "CtigateAppSessionDisconnected";
    default: return "Unknown";
    }
}

const char* cstaStateMachine2Str(int32_t machine)
{
    switch (machine)
    {
    case 0: return "CTIGATE_STATEMACHINE_CALL_CTRL";
    case 1: return "CTIGATE_STATEMACHINE_APP_SESSION";
    case 2: return "CTIGATE_STATEMACHINE_INVALID";
    default: return "Unknown";
    }
}

// Up to two digits from the first 19 characters of the logical name are joined to the id, before
// or after it. Zeros are skipped, so "node07a12" yields "71", and the id "abc" becomes "71abc" or
// "abc71". A null id counts as empty.
void getInstanceIdChars(const char* id, char out[19], bool digitsFirst)
{
    std::string digits;
    const std::string name = cstaControl.m_logicalName.substr(0, 19);
    for (char c : name)
        if (c >= '1' && c <= '9' && digits.size() < 2)
            digits.push_back(c);
    const std::string text = id != nullptr ? id : "";
    // At most 18 characters and the terminator are written. A longer result loses its end, which
    // is where the digits stand when digitsFirst is false.
    std::snprintf(out, 19, "%s", (digitsFirst ? digits + text : text + digits).c_str());
}
