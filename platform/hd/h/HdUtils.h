// The hot-desking session library: which home number is logged on at which
// remote number (a shared phone). A session lives in the two numbers'
// hot-desking records of the node database (SdalHotDesk.h): the home
// number's record (service 155) names the remote number, the remote
// number's record (156) names the home number, both marked active. Each
// operation reads the records afresh; a log-on or log-off writes both in
// one transaction of the node database.
#pragma once

#include <string>

struct sCommonContextId;

class HdUtils
{
public:
    // Results of hdLogon, hdLogoff and hdLogoffRmOrphLink: 0 done, 1 done
    // (nothing was left to change on the partner's side), above 1 refused
    // or failed.
    enum eHdResult
    {
        HD_DONE = 0,
        HD_DONE_PARTIAL = 1,
        HD_NOT_PROVISIONED = 2,
        HD_NOT_ACTIVE = 3,
        HD_ALREADY_ACTIVE = 4,
        HD_DB_FAILURE = 5,
    };

    // True when number is a home number logged on elsewhere or a remote
    // number at which a user is logged on.
    static bool isHdSessionActive(const std::string& number);
    // Records the log-on of home at remote; both must be provisioned and
    // neither in a session. The call context and the engine's alias are
    // the requester's (traced only).
    static int hdLogon(const std::string& home, const std::string& remote, const sCommonContextId& ctx,
                       const char* alias);
    // Ends the session that number (home or remote) takes part in.
    static int hdLogoff(const std::string& number, const sCommonContextId& ctx, const char* alias);
    // Ends the session of a remote number whose home side no longer names
    // it (an orphaned link): only the remote record is cleared.
    static int hdLogoffRmOrphLink(const std::string& remote, const sCommonContextId& ctx, const char* alias);
    // True when remote has an active session whose partner is home.
    static bool isHdRmtActivAndPartnerMatch(const std::string& remote, const std::string& home);
};
