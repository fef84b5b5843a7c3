// The translation server's set-up and tear-down, configuration notices, the
// print, the return-code mapping and the command transaction.
#include "XdmTranslationServer.h"

#include "OpLog.h"
#include "PSTNRouting.h"
#include "ShmCachedTbl.h"
#include "ShmDbUpdateRecord.h"
#include "ShmDbUpdateRecordTbl.h"
#include "XdmConfigurationKeys.h"
#include "XdmProfileServer.h"
#include "XdmServerTrace.h"
#include "XlaGlobalVariables.h"
#include "XlaCodeTbl.h"
#include "XlaPrint.h"
#include "XlaRoutingTbl.h"
#include "XlaServiceTbl.h"
#include "XlaStore.h"
#include "XlaTranslate.h"
#include "XlaZoneTbl.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kCatalogInactive = static_cast<XdmCatalogEnum>(84);
constexpr XdmCatalogEnum kCatalogNotified = static_cast<XdmCatalogEnum>(179);
constexpr XdmCatalogEnum kCatalogLibrarySuccess = static_cast<XdmCatalogEnum>(181);
constexpr XdmCatalogEnum kCatalogLibraryFailure = static_cast<XdmCatalogEnum>(182);
constexpr XdmCatalogEnum kCatalogLibraryError = static_cast<XdmCatalogEnum>(183);

// Operator-log reports of the set-up (facility 22, severity 1).
constexpr unsigned kEventAttachFailed = 0x350022;
constexpr unsigned kEventCreateFailed = 0x350023;

void reportAttach(int line, const char* memory)
{
    OpLogReport("src/XdmTranslationServer", line, 22, 1, kEventAttachFailed, "Failed to attach to %s shared memory",
                memory);
}

void reportCreate(int line, const char* memory)
{
    OpLogReport("src/XdmTranslationServer", line, 22, 1, kEventCreateFailed, "Failed to create %s shared memory",
                memory);
}

// The four configuration keys whose change reaches the translation library.
bool libraryKey(const char* key)
{
    for (const char* known : {XDM_CFG_OWN_COUNTRY_CODE_KEYWORD, XDM_CFG_TRANSLATION_ON_ALL_CALLS_KEYWORD,
                              XDM_CFG_GNF_PREFIX_REPLACEMENT_KEYWORD, XDM_CFG_XLA_CONVERT_INTL_TO_GNF})
        if (std::strncmp(key, known, std::strlen(known)) == 0)
            return true;
    return false;
}
} // namespace

XdmTranslationServer::XdmTranslationServer() = default;

XdmTranslationServer::~XdmTranslationServer()
{
    delete m_routing;
    delete m_profileServer;
}

void XdmTranslationServer::clear(bool release)
{
    m_translationActive = true;
    m_applicationTrace = false;
    m_successTrace = true;
    m_attachRouting = true;
    m_attachShm = true;
    m_cacheAction = XDM_CACHE_UNSET;
    if (release)
    {
        delete m_routing;
        delete m_profileServer;
    }
    m_routing = nullptr;
    m_profileServer = nullptr;
    AucServer::clear();
}

bool XdmTranslationServer::initialize()
{
    const char* fn = "XdmTranslationServer::initialize";
    if (!m_translationActive)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCatalogInactive);
        return true;
    }
    if (m_routing != nullptr)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> RTM shared memory is not empty", fn, __LINE__);
        delete m_routing;
        m_routing = nullptr;
    }
    if (m_profileServer != nullptr)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> RSS shared memory is not empty", fn, __LINE__);
        delete m_profileServer;
        m_profileServer = nullptr;
    }
    m_profileServer = new XdmProfileServer;
    m_profileServer->setConfiguration(getConfiguration());
    bool result = m_profileServer->initialize();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Action for XLA shared memory: %d", fn, __LINE__,
                     static_cast<int>(m_cacheAction));
    const auto openRouting = [this, fn, &result](bool checkStatus) {
        try
        {
            m_routing = new PSTNRouting(5000, 0, 0666, 2);
        }
        catch (...)
        {
            reportAttach(__LINE__, "RTM");
            result = false;
            return;
        }
        if (!checkStatus)
            return;
        if (m_routing->status() != 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Did not attach to RTM shared memory. Reason: %s", fn,
                             __LINE__, m_routing->reason());
            result = false;
        }
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Attached to RTM shared memory", fn, __LINE__);
    };
    switch (m_cacheAction)
    {
    case XDM_CACHE_ATTACH:
        if (m_attachRouting)
            openRouting(false);
        if (XLA::CachedTbl::attach(false))
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Attached to XLA shared memory", fn, __LINE__);
        else
        {
            reportAttach(__LINE__, "XLA");
            result = false;
        }
        if (!m_attachShm)
            break;
        if (ShmCachedTbl::attach(false))
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Attached to XDM shared memory", fn, __LINE__);
        else
        {
            reportAttach(__LINE__, "XDM");
            result = false;
        }
        break;
    case XDM_CACHE_CREATE:
    case XDM_CACHE_GO:
        openRouting(true);
        if (XLA::CachedTbl::create(true))
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is created", fn, __LINE__);
        else
        {
            reportCreate(__LINE__, "XLA");
            result = false;
        }
        if (ShmCachedTbl::create(true))
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XDM shared memory is created", fn, __LINE__);
        else
        {
            reportCreate(__LINE__, "XDM");
            result = false;
        }
        notify(nullptr);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCatalogNotified);
        break;
    default:
        result = false;
        break;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Size of ShmDbUpdateRecord = %d", fn, __LINE__,
                     static_cast<int>(sizeof(ShmDbUpdateRecord)));
    if (!result)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> XLA shared memory is not initialized", fn, __LINE__);
        m_translationActive = false;
        return false;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is initialized", fn, __LINE__);
    return true;
}

bool XdmTranslationServer::terminate()
{
    const char* fn = "XdmTranslationServer::terminate";
    if (!m_translationActive)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCatalogInactive);
        return true;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is terminated", fn, __LINE__);
    bool result = true;
    if (XLA::CachedTbl::detach())
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Detached from XLA shared memory", fn, __LINE__);
    else
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Failed to detach from XLA shared memory", fn, __LINE__);
        result = false;
    }
    if (ShmCachedTbl::detach())
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Detached from XDM shared memory", fn, __LINE__);
    else
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Failed to detach from XDM shared memory", fn, __LINE__);
        result = false;
    }
    if (m_profileServer != nullptr)
    {
        (void)m_profileServer->terminate();
        delete m_profileServer;
        m_profileServer = nullptr;
    }
    delete m_routing;
    m_routing = nullptr;
    if (result)
        m_translationActive = false;
    return result;
}

int XdmTranslationServer::notify(const char* key)
{
    const char* fn = "XdmTranslationServer::notify";
    bool update = true;
    if (getConfiguration() == nullptr)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Invalid Configuration object", fn, __LINE__);
        update = false;
    }
    else if (key != nullptr)
    {
        update = libraryKey(key);
        if (update)
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> %s has been changed. Updating XLA", fn, __LINE__, key);
    }
    if (update)
    {
        try
        {
            if (XLA::XlaGlobalVariablesModifier::updateVytParameters() == 0)
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XLA VYT parameters updated successfully", fn, __LINE__);
        }
        catch (...)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Error updating XLA VYT parameters, see log for more details",
                             fn, __LINE__);
        }
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, XDM_CAT_SUCCESS);
    return 0;
}

bool XdmTranslationServer::print()
{
    if (!m_translationActive || !m_applicationTrace)
        return true;
    XLA::XlaZoneTblModifier::print(std::cout);
    XLA::XlaE164DestTblModifier::print(std::cout);
    XLA::XlaTODDestTblModifier::print(std::cout);
    XLA::XlaE164DnTblModifier::print(std::cout);
    XLA::XlaOfficeCodeTblModifier::print(std::cout);
    XLA::XlaE164PrefixTblModifier::print(std::cout);
    XLA::XlaPNPCodeTblModifier::print(std::cout);
    XLA::XlaCosCpcOliAni2TblModifier::print(std::cout);
    XLA::XlaOrigDestTblModifier::print(std::cout);
    XLA::XlaCallingLocationTblModifier::print(std::cout);
    XLA::XlaRateAreaTblModifier::print(std::cout);
    XLA::XlaEnumTblModifier::print(std::cout);
    XLA::XlaCodeProcessingTblModifier::print(std::cout);
    return true;
}

void XdmTranslationServer::interpretResponse(XlaTblReturnCode code) const
{
    const char* fn = "XdmTranslationServer::interpretResponse";
    switch (code)
    {
    case 0:
        if (m_successTrace)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCatalogLibrarySuccess);
        break;
    case 1: XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCatalogLibraryFailure); break;
    case 2: XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCatalogLibraryError, 2); break;
    default: break;
    }
}

XdmCatalogEnum XdmTranslationServer::interpretResponse(const char* objectName, XdmCatalogEnum failure,
                                                       XlaTblReturnCode code) const
{
    interpretResponse(code);
    if (code == 3)
    {
        XDM_TRACE_CATALOG("XdmTranslationServer::interpretResponse", XDM_LEVEL_WARNING, XDM_CAT_TRANSLATION_INVALID,
                          objectName != nullptr ? objectName : "");
        return XDM_CAT_TRANSLATION_INVALID;
    }
    if (code == 4)
        return XDM_CAT_TRANSLATION_CONFLICT;
    return failure;
}

void XdmTranslationServer::beginCommand()
{
    if (m_translationActive)
        XLA::xlaCommandOpen();
    m_shmUndo.beginCommand();
}

void XdmTranslationServer::beginGroup()
{
    m_heldTransactions.clear();
    m_heldSynchronised.clear();
    m_heldRecords = 0;
    m_roomFound = 0;
    if (m_profileServer != nullptr)
        m_profileServer->holdWrites();
    XLA::xlaGroupOpen();
}

bool XdmTranslationServer::groupOpen() const { return XLA::xlaGroupIsOpen(); }

bool XdmTranslationServer::endGroup(bool keep)
{
    const char* fn = "XdmTranslationServer::endGroup";
    std::vector<std::unique_ptr<ShmDbUpdateRecordTransaction>> held;
    std::vector<bool> synchronised;
    held.swap(m_heldTransactions);
    synchronised.swap(m_heldSynchronised);
    m_heldRecords = 0;
    m_roomFound = 0;
    // The subscribers' registration states go only with the group's data.
    const auto states = [this](bool kept) {
        if (m_profileServer != nullptr)
            m_profileServer->releaseWrites(kept);
    };
    if (!keep)
    {
        XLA::xlaGroupRollback();
        m_shmUndo.endGroup(false);
        states(false);
        return false;
    }
    // The queue's room is taken before the commit: translation rows whose
    // database records the queue cannot take are never kept.
    std::vector<std::uint32_t> nodes;
    if (!held.empty())
    {
        std::vector<const ShmDbUpdateRecordTransaction*> transactions;
        transactions.reserve(held.size());
        for (const auto& transaction : held)
            transactions.push_back(transaction.get());
        if (!ShmDbUpdateRecordTblModifier::prepareTransactions(transactions, synchronised, nodes))
        {
            XLA::xlaGroupRollback();
            m_shmUndo.endGroup(false);
            states(false);
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR,
                             "%s:%d> The database-update queue cannot take the records of %d transactions: the "
                             "command group is rolled back",
                             fn, __LINE__, static_cast<int>(held.size()));
            return false;
        }
    }
    if (!XLA::xlaGroupCommit())
    {
        m_shmUndo.endGroup(false);
        ShmDbUpdateRecordTblModifier::releasePrepared(nodes);
        states(false);
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> The command group's translation changes could not be committed", fn,
                         __LINE__);
        return false;
    }
    m_shmUndo.endGroup(true);
    states(true);
    // Committed: what the group's commands queued goes to the queue now.
    if (!nodes.empty() && !ShmDbUpdateRecordTblModifier::appendPrepared(nodes))
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Error queueing transaction records to XdmDbRegistrar queue", fn,
                         __LINE__);
    return true;
}

bool XdmTranslationServer::endCommand(bool keep)
{
    if (!keep)
    {
        XLA::xlaCommandRollback();
        m_shmUndo.endCommand(false, XLA::xlaGroupIsOpen());
        return true;
    }
    if (XLA::xlaCommandCommit())
    {
        m_shmUndo.endCommand(true, XLA::xlaGroupIsOpen());
        return true;
    }
    m_shmUndo.endCommand(false, XLA::xlaGroupIsOpen());
    XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> The command's translation changes could not be committed",
                     "XdmTranslationServer::endCommand", __LINE__);
    return false;
}
} // namespace XDM
