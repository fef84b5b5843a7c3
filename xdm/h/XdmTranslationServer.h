// XDM::XdmTranslationServer: the one writer of the translation data in a
// provisioning process or in-process client, and the keeper of the shared
// provisioning tables there.
//
// It reaches the translation data (XLA: both files of the node, XlaStore.h),
// the routing memory (RTM, a PSTNRouting handle), the subscriber-profile data
// (RSS, through its profile server) and the shared table set (XDM,
// ShmCachedTbl). The owner sets the configuration, the cache action and the
// switches, calls initialize once and terminate at the end.
//
// Cache action: 1 attach; 0 and 2 create (the translation data's loaded
// tables emptied, the shared table set created unconditionally, the
// configuration passed to the translation library); anything else fails
// initialize. A failed initialize, or a successful terminate, switches the
// server off: every change operation then answers 0 and writes nothing.
//
// One transaction per command. A command's translation writes are one
// transaction of the calling thread's translation connection, begun at its
// first write (beginCommand marks the command) and ended by endCommand: kept
// when the command and its database commit succeeded, else undone. Look-ups
// of that thread see the command's own writes meanwhile. Changes of the
// shared tables are not part of it (each table call is atomic on its own).
//
// Results are catalogue codes (0 success): 75, 76, 77 the default failures
// of create, modify and remove; 187 and 193 what the translation library's
// answers 4 and 3 map to. No locks: one thread uses a server.
#pragma once

#include "AucServer.h"
#include "XdmCatalog.h"

#include <cstdint>
#include <memory>

class PSTNRouting;

namespace XDM
{
class XdmPlatform;
class XdmProfileServer;

// What initialize does with the memories (the command-line option "cache").
enum XdmCacheActionEnum : int32_t
{
    XDM_CACHE_UNSET = -1,
    XDM_CACHE_CREATE = 0,
    XDM_CACHE_ATTACH = 1,
    XDM_CACHE_GO = 2,
};

// Answers of the translation library's table writers: 0 success, 1 to 4
// failures (3 an invalid key, 4 a duplicate or conflicting entry).
using XlaTblReturnCode = int32_t;

constexpr XdmCatalogEnum XDM_CAT_TRANSLATION_CREATE_FAILED = static_cast<XdmCatalogEnum>(75);
constexpr XdmCatalogEnum XDM_CAT_TRANSLATION_MODIFY_FAILED = static_cast<XdmCatalogEnum>(76);
constexpr XdmCatalogEnum XDM_CAT_TRANSLATION_REMOVE_FAILED = static_cast<XdmCatalogEnum>(77);
constexpr XdmCatalogEnum XDM_CAT_TRANSLATION_CONFLICT = static_cast<XdmCatalogEnum>(187);
constexpr XdmCatalogEnum XDM_CAT_TRANSLATION_INVALID = static_cast<XdmCatalogEnum>(193);
constexpr XdmCatalogEnum XDM_CAT_NO_PROFILE_SERVER = static_cast<XdmCatalogEnum>(1151);
constexpr XdmCatalogEnum XDM_CAT_DEVICE_CONTACTS_FAILED = static_cast<XdmCatalogEnum>(1191);

class XdmTranslationServer : public AucServer
{
public:
    XdmTranslationServer();
    ~XdmTranslationServer() override;
    XdmTranslationServer(const XdmTranslationServer&) = delete;
    XdmTranslationServer& operator=(const XdmTranslationServer&) = delete;

    void clear() override { clear(true); }
    // Back to the initial switches and cache action; release deletes the
    // routing handle and the profile server (else they are only forgotten).
    void clear(bool release);
    bool initialize() override;
    bool terminate() override;
    // Prints the translation tables to standard output while both the
    // translation and the application-trace switches are on. Always true.
    bool print() override;

    // Passes a configuration change to the translation library: with a key,
    // only when it begins with one of the four keys the library reads
    // (own country code, ENUM translation on all calls, GNF prefix
    // replacement, international to GNF); null always. Always 0.
    int notify(const char* key);

    // Traces a library answer (0, 1, 2; others are not traced).
    void interpretResponse(XlaTblReturnCode code) const;
    // The code to report for a library answer: 193 for 3, 187 for 4, else
    // failure (after the one-argument trace).
    XdmCatalogEnum interpretResponse(const char* objectName, XdmCatalogEnum failure, XlaTblReturnCode code) const;

    // The command transaction (see above). endCommand returns false when
    // kept writes could not be committed (they are undone).
    void beginCommand();
    bool endCommand(bool keep);

    void setCacheAction(XdmCacheActionEnum action) { m_cacheAction = action; }
    XdmCacheActionEnum getCacheAction() const { return m_cacheAction; }
    void setTranslationActive(bool on) { m_translationActive = on; }
    bool getTranslationActive() const { return m_translationActive; }
    void setApplicationTrace(bool on) { m_applicationTrace = on; }
    bool getApplicationTrace() const { return m_applicationTrace; }
    void setSuccessTrace(bool on) { m_successTrace = on; }
    bool getSuccessTrace() const { return m_successTrace; }
    PSTNRouting* getRouting() const { return m_routing; }
    XdmProfileServer* getProfileServer() const { return m_profileServer; }

private:
    bool m_translationActive = true;
    bool m_applicationTrace = false;
    bool m_successTrace = true;
    XdmCacheActionEnum m_cacheAction = XDM_CACHE_UNSET;
    PSTNRouting* m_routing = nullptr;
    XdmProfileServer* m_profileServer = nullptr;
};
} // namespace XDM
