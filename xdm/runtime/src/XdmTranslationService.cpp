// The translation server's service-region and translation-auxiliary
// changes: intercepts and treatments, class-of-service maps, OLI maps,
// default classes of service, rate areas, operator ENUM data, code
// processes, local tolls and exchange codes, lawful-interception codes,
// domain codes.
#include "XdmTranslationServer.h"

#include "XdmTranslationChange.h"

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kSvc75 = XDM_CAT_TRANSLATION_CREATE_FAILED;
constexpr XdmCatalogEnum kSvc76 = XDM_CAT_TRANSLATION_MODIFY_FAILED;
constexpr XdmCatalogEnum kSvc77 = XDM_CAT_TRANSLATION_REMOVE_FAILED;
constexpr uint16_t kEmptyDefault = 0xFFFF;

// A member that turns an exception into its failure (after the trace).
template <typename F>
XlaTblReturnCode guarded(F&& call)
{
    try
    {
        return call();
    }
    catch (...)
    {
        return 1;
    }
}

// The exception trace of the default class-of-service members: their own
// entry, which takes the place of the failure trace.
void traceDefaultCosException(int entry, AucDebugLevelEnum level)
{
    XDM_TRACE_CATALOG("XdmTranslationServer::change", level, static_cast<XdmCatalogEnum>(entry), "class of service");
}

// The domain-code traces: direct texts whatever the success-trace switch.
void domainTrace(bool ok, const char* done, const char* failed, const XLA::XlaTblDomainCode& row)
{
    if (ok)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, done, "XdmTranslationServer::domainCode", __LINE__, "domain code",
                         row.m_code, row.m_npid, static_cast<int>(row.m_classOfService),
                         static_cast<int>(row.m_rateArea));
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, failed, "XdmTranslationServer::domainCode", __LINE__, "domain code",
                         row.m_code, row.m_npid, static_cast<int>(row.m_classOfService),
                         static_cast<int>(row.m_rateArea));
}
} // namespace

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, uint32_t interceptId, XLA::XlaTblTrtList& list,
                                            const char* /*name*/)
{
    return routingChange(*this, platform, {"intercept", kSvc75, true, 85, 96}, static_cast<int>(interceptId),
                         [&] { return XLA::XlaIntcptTblModifier::addIntercept(interceptId, list); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, uint32_t interceptId, uint32_t value1,
                                            uint32_t value2, uint32_t value3)
{
    XLA::XlaTblTrtList list;
    list.m_value1 = static_cast<int32_t>(value1);
    list.m_value2 = static_cast<int32_t>(value2);
    list.m_value3 = static_cast<int32_t>(value3);
    return routingChange(*this, platform, {"intercept", kSvc76, true, 107, 116}, static_cast<int>(interceptId),
                         [&] { return XLA::XlaIntcptTblModifier::updateIntercept(interceptId, list, 7); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, uint32_t interceptId)
{
    return routingFixed(*this, platform, {"intercept", kSvc77, false, 125, 136}, static_cast<int>(interceptId),
                        [&] { return XLA::XlaIntcptTblModifier::removeIntercept(interceptId); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, uint32_t interceptId, XLA::XlaTblTrt& treatment)
{
    return routingChange(*this, platform, {"treatment", kSvc75, true, 89, 100, XDM_LEVEL_FLOW},
                         sRowIds{static_cast<int>(interceptId), static_cast<int>(treatment.m_id)},
                         [&] { return XLA::XlaIntcptTblModifier::addTreatment(interceptId, treatment); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, uint32_t interceptId, XLA::XlaTblTrt& treatment,
                                            XLA::XlaTblTrt::UpdtFlag flags)
{
    return routingChange(*this, platform, {"intercept", kSvc76, true, 110, 119}, static_cast<int>(interceptId), [&] {
        return XLA::XlaIntcptTblModifier::updateTreatment(interceptId, static_cast<uint32_t>(treatment.m_id),
                                                          treatment, flags);
    });
}

XdmCatalogEnum XdmTranslationServer::prioritize(XdmPlatform& platform, uint32_t interceptId, uint32_t treatmentId,
                                                uint32_t priority)
{
    XLA::XlaTblTrt record;
    record.m_id = static_cast<int32_t>(priority);
    return routingFixed(*this, platform, {"", kSvc76, false, 163, 164}, static_cast<int>(interceptId), [&] {
        return XLA::XlaIntcptTblModifier::updateTreatment(interceptId, treatmentId, record, 0x20);
    });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, uint32_t interceptId, uint32_t treatmentId)
{
    return routingFixed(*this, platform, {"", kSvc77, false, 129, 140}, static_cast<int>(interceptId),
                        [&] { return XLA::XlaIntcptTblModifier::removeTreatment(interceptId, treatmentId); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblCosCpcOliAni2& row)
{
    return routingChange(*this, platform, {"class of service map", kSvc75, true, 85, 96}, row.m_cos,
                         [&] { return XLA::XlaCosCpcOliAni2TblModifier::addCosCpcOliAni2(row); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblCosCpcOliAni2& row,
                                            XLA::XlaTblCosCpcOliAni2::UpdtFlag flags)
{
    return routingChange(*this, platform, {"class of service map", kSvc76, true, 107, 116}, row.m_cos,
                         [&] { return XLA::XlaCosCpcOliAni2TblModifier::updateCosCpcOliAni2(row, flags); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblCosCpcOliAni2& row)
{
    return routingFixed(*this, platform, {"class of service map", kSvc77, false, 125, 136}, row.m_cos,
                        [&] { return XLA::XlaCosCpcOliAni2TblModifier::removeCosCpcOliAni2(row); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblOliCos& row)
{
    return routingChange(*this, platform, {"OLI COS map", kSvc75, true, 85, 96}, row.m_oli,
                         [&] { return XLA::XlaCosCpcOliAni2TblModifier::addOliCos(row); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblOliCos& row)
{
    return routingFixed(*this, platform, {"OLI COS map", kSvc77, false, 125, 136}, row.m_oli,
                        [&] { return XLA::XlaCosCpcOliAni2TblModifier::removeOliCos(row); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblDefaultCpcCos& row,
                                            const char* /*name*/, int /*number*/)
{
    // No success trace for this member: its success entry is 0.
    return routingChange(*this, platform, {"class of service map", kSvc75, true, 0, 96}, row.m_cpc, [&] {
        return row.m_cpc == kEmptyDefault ? 0 : XLA::XlaCosCpcOliAni2TblModifier::addDefaultCpcCos(row);
    });
}

// An exception ends these two with their own exception entry and their
// failure result: neither the library's answer trace nor the failure entry.
XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblDefaultCpcCos& row)
{
    try
    {
        return routingChange(*this, platform, {"class of service", kSvc76, true, 107, 116}, row.m_cpc, [&] {
            return row.m_cpc == kEmptyDefault ? 0 : XLA::XlaCosCpcOliAni2TblModifier::updateDefaultCpcCos(row);
        });
    }
    catch (...)
    {
        traceDefaultCosException(191, XDM_LEVEL_WARNING);
        return kSvc76;
    }
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblDefaultCpcCos& row)
{
    try
    {
        return routingFixed(*this, platform, {"class of service", kSvc77, false, 0, 136}, row.m_cpc, [&] {
            return row.m_cpc == kEmptyDefault ? 0 : XLA::XlaCosCpcOliAni2TblModifier::removeDefaultCpcCos(row);
        });
    }
    catch (...)
    {
        traceDefaultCosException(192, XDM_LEVEL_ERROR);
        return kSvc77;
    }
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblRateArea& row)
{
    return routingChange(*this, platform, {"rate area", kSvc75, true, 85, 96}, row.m_rateArea,
                         [&] { return guarded([&] { return XLA::XlaRateAreaTblModifier::addRateArea(row); }); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblRateArea& row)
{
    return routingChange(*this, platform, {"rate area", kSvc76, true, 107, 116}, row.m_rateArea,
                         [&] { return guarded([&] { return XLA::XlaRateAreaTblModifier::updateRateArea(row); }); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblRateArea& row)
{
    return routingFixed(*this, platform, {"rate area", kSvc77, false, 125, 136}, row.m_rateArea,
                        [&] { return guarded([&] { return XLA::XlaRateAreaTblModifier::removeRateArea(row); }); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblEnumData& row)
{
    return routingChange(*this, platform, {"operator ENUM", kSvc75, true, 85, 96}, row.m_id,
                         [&] { return guarded([&] { return XLA::XlaEnumTblModifier::createEnum(row); }); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblEnumData& row,
                                            XLA::XlaTblEnumData::UpdtFlag flags)
{
    return routingChange(*this, platform, {"operator ENUM", kSvc76, true, 107, 116}, row.m_id,
                         [&] { return guarded([&] { return XLA::XlaEnumTblModifier::updateEnum(row, flags); }); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblEnumData& row)
{
    return routingChange(*this, platform, {"operator ENUM", kSvc77, true, 125, 136}, row.m_id,
                         [&] { return guarded([&] { return XLA::XlaEnumTblModifier::removeEnum(row); }); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, int32_t codeProcessId,
                                            XLA::XlaTblCodeProcessEntry& row)
{
    return routingChange(*this, platform, {"code process", kSvc75, true, 85, 96}, codeProcessId, [&] {
        return guarded([&] { return XLA::XlaCodeProcessingTblModifier::addCodeProcessing(codeProcessId, row); });
    });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, int32_t codeProcessId,
                                            XLA::XlaTblCodeProcessEntry& row)
{
    return routingChange(*this, platform, {"code process", kSvc76, true, 107, 116}, codeProcessId, [&] {
        return guarded([&] { return XLA::XlaCodeProcessingTblModifier::updateCodeProcessing(codeProcessId, row); });
    });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, int32_t codeProcessId,
                                            XLA::XlaTblCodeProcessEntry& /*unused*/)
{
    return routingFixed(*this, platform, {"code process", kSvc77, false, 125, 136}, codeProcessId,
                        [&] { return XLA::XlaCodeProcessingTblModifier::removeCodeProcessing(codeProcessId); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblLocalToll& row)
{
    return routingChange(*this, platform, {"local toll", kSvc75, true, 85, 96}, row.m_localTollId,
                         [&] { return guarded([&] { return XLA::XlaLocalTollTblModifier::addLocalToll(row); }); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblLocalToll& row,
                                            XLA::XlaTblLocalToll::UpdtFlag flags)
{
    return routingChange(*this, platform, {"local toll", kSvc76, true, 107, 116}, row.m_localTollId, [&] {
        return guarded([&] { return XLA::XlaLocalTollTblModifier::updateLocalToll(row, flags); });
    });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblLocalToll& row)
{
    return routingFixed(*this, platform, {"local toll", kSvc77, false, 125, 136}, row.m_localTollId, [&] {
        return guarded([&] { return XLA::XlaLocalTollTblModifier::removeLocalToll(row.m_localTollId); });
    });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblLocalTollExchange& row)
{
    const sRowIdTexts key{row.m_localTollId, rowText(row.m_areaCode), rowText(row.m_firstCode)};
    return routingChange(*this, platform, {"exchange codes", kSvc75, true, 95, 106}, key, [&] {
        return guarded([&] { return XLA::XlaLocalTollTblModifier::addLocalTollExchCodes(row); });
    });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblLocalTollExchange& row,
                                            XLA::XlaTblLocalTollExchange::UpdtFlag flags)
{
    return routingChange(*this, platform, {"local toll", kSvc76, true, 115, 124}, row.m_localTollId, [&] {
        return guarded([&] { return XLA::XlaLocalTollTblModifier::updateLocalTollExchCodes(row, flags); });
    });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblLocalTollExchange& row)
{
    return routingFixed(*this, platform, {"", kSvc77, false, 135, 146}, row.m_localTollId, [&] {
        return guarded([&] { return XLA::XlaLocalTollTblModifier::removeLocalTollExchCodes(row, false); });
    });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblCaleaCode& row)
{
    return routingChange(*this, platform, {"sorm intercept", kSvc75, true, 86, 97}, row.m_npid,
                         [&] { return guarded([&] { return XLA::XlaCaleaCodeTblModifier::addCaleaCode(row); }); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblCaleaCode& row)
{
    return routingFixed(*this, platform, {"sorm intercept", kSvc77, false, 126, 137}, row.m_npid,
                        [&] { return guarded([&] { return XLA::XlaCaleaCodeTblModifier::removeCaleaCode(row); }); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblDomainCode& row)
{
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    const XlaTblReturnCode code = XLA::XlaDomainCodeTblModifier::addDomainCode(row);
    domainTrace(code == 0, "%s:%d> Created %s {code=%s,npid=%d,cos=%d,ra=%d} in XLA",
                "%s:%d> Failed to create %s {code=%s,npid=%d,cos=%d,ra=%d} in XLA", row);
    return code == 0 ? XDM_CAT_SUCCESS : interpretResponse("domain code", kSvc75, code);
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblDomainCode& row,
                                            XLA::XlaTblDomainCode::UpdtFlag flags)
{
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    const XlaTblReturnCode code = XLA::XlaDomainCodeTblModifier::updateDomainCode(row, flags);
    domainTrace(code == 0, "%s:%d> Modified %s {code=%s,npid=%d,cos=%d,ra=%d} in XLA",
                "%s:%d> Did not modify %s {code=%s,npid=%d,cos=%d,ra=%d} in XLA", row);
    return code == 0 ? XDM_CAT_SUCCESS : interpretResponse("domain code", kSvc76, code);
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblDomainCode& row)
{
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    try
    {
        platform.addTranslationAccessCount(1);
        const XlaTblReturnCode code = XLA::XlaDomainCodeTblModifier::removeDomainCode(row);
        domainTrace(code == 0, "%s:%d> Removed %s {code=%s,npid=%d,cos=%d,ra=%d}",
                    "%s:%d> Did not remove %s {code=%s,npid=%d,cos=%d,ra=%d}", row);
        return code == 0 ? XDM_CAT_SUCCESS : interpretResponse("domain code", kSvc77, code);
    }
    catch (...)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> Unknown exception when removing %s {code=%s,npid=%d,cos=%d,ra=%d}",
                         "XdmTranslationServer::remove", __LINE__, "domain code", row.m_code, row.m_npid,
                         static_cast<int>(row.m_classOfService), static_cast<int>(row.m_rateArea));
        return kSvc77;
    }
}
} // namespace XDM
