// The translation server's number-code changes: DN codes, prefixes, office
// codes, home numbers, location codes and extensions, calling locations.
#include "XdmTranslationServer.h"

#include "XdmTranslationChange.h"

#include <cstdio>
#include <string>


namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kCodeCreateFailed = XDM_CAT_TRANSLATION_CREATE_FAILED;
constexpr XdmCatalogEnum kCodeModifyFailed = XDM_CAT_TRANSLATION_MODIFY_FAILED;
constexpr XdmCatalogEnum kCodeRemoveFailed = XDM_CAT_TRANSLATION_REMOVE_FAILED;

// A prefix is named in traces by its digits, number plan and prefix type.
std::string prefixKey(const XLA::XlaTblE164PrefixCode& code)
{
    char key[64];
    std::snprintf(key, sizeof key, "%s(%d,%d)", rowText(code.m_digits).c_str(), static_cast<int>(code.m_npid),
                  static_cast<int>(code.m_prefixType));
    return key;
}

// A home number range is named by its first and last numbers.
sRowTexts rangeKey(const XLA::XlaTblHomeDn& range) { return {rowText(range.m_first), rowText(range.m_last)}; }
} // namespace

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblE164Code& code)
{
    return routingChange(*this, platform, {"E164 DN code", kCodeCreateFailed, true, 86, 97},
                         rowText(code.m_digits).c_str(),
                         [&] { return XLA::XlaE164DnTblModifier::addDn(code); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblE164Code& code,
                                            XLA::XlaTblE164Code::UpdtFlag flags)
{
    return routingChange(*this, platform, {"E164 DN code", kCodeModifyFailed, true, 108, 117},
                         rowText(code.m_digits).c_str(),
                         [&] { return XLA::XlaE164DnTblModifier::updateDn(code, flags); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblE164Code& code)
{
    return routingFixed(*this, platform, {"E164 DN code", kCodeRemoveFailed, false, 126, 137},
                        rowText(code.m_digits).c_str(),
                        [&] { return XLA::XlaE164DnTblModifier::removeDn(code); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblE164PrefixCode& code)
{
    return routingChange(*this, platform, {"E164 prefix", kCodeCreateFailed, true, 86, 97}, prefixKey(code).c_str(),
                         [&] { return XLA::XlaE164PrefixTblModifier::addPrefix(code); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblE164PrefixCode& code,
                                            XLA::XlaTblE164PrefixCode::UpdtFlag flags)
{
    return routingChange(*this, platform, {"E164 prefix", kCodeModifyFailed, true, 108, 117}, prefixKey(code).c_str(),
                         [&] { return XLA::XlaE164PrefixTblModifier::updatePrefix(code, flags); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblE164PrefixCode& code)
{
    return routingFixed(*this, platform, {"E164 prefix", kCodeRemoveFailed, false, 126, 137}, prefixKey(code).c_str(),
                        [&] { return XLA::XlaE164PrefixTblModifier::removePrefix(code); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblOfficeCode& code)
{
    return routingChange(*this, platform, {"office code", kCodeCreateFailed, true, 86, 97, XDM_LEVEL_FLOW},
                         rowText(code.m_code).c_str(),
                         [&] { return XLA::XlaOfficeCodeTblModifier::addOfficeCode(code); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblOfficeCode& code,
                                            XLA::XlaTblOfficeCode::UpdtFlag flags)
{
    return routingChange(*this, platform, {"office code", kCodeModifyFailed, true, 108, 117},
                         rowText(code.m_code).c_str(),
                         [&] { return XLA::XlaOfficeCodeTblModifier::updateOfficeCode(code, flags); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblOfficeCode& code)
{
    return routingFixed(*this, platform, {"office code", kCodeRemoveFailed, false, 126, 137, XDM_LEVEL_FLOW},
                        rowText(code.m_code).c_str(),
                        [&] { return XLA::XlaOfficeCodeTblModifier::removeOfficeCode(code); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblHomeDn& range)
{
    // The counting step raising counts as the library's answer 1.
    return routingChange(*this, platform, {"home DN", kCodeCreateFailed, true, 90, 101, XDM_LEVEL_FLOW},
                         rangeKey(range), [&]() -> XlaTblReturnCode {
                             try
                             {
                                 return XLA::XlaOfficeCodeTblModifier::addHomeDn(range);
                             }
                             catch (...)
                             {
                                 return 1;
                             }
                         });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblHomeDn& range,
                                            XLA::XlaTblHomeDn::UpdtFlag flags)
{
    return routingChange(*this, platform, {"home DN", kCodeModifyFailed, false, 111, 120}, rangeKey(range),
                         [&] { return XLA::XlaOfficeCodeTblModifier::updateHomeDn(range, flags); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblHomeDn& range)
{
    return routingFixed(*this, platform, {"", kCodeRemoveFailed, false, 130, 141, XDM_LEVEL_FLOW}, rangeKey(range),
                        [&] { return XLA::XlaOfficeCodeTblModifier::removeHomeDn(range); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblPNPLocCode& code)
{
    return routingChange(*this, platform, {"PNP location code", kCodeCreateFailed, true, 86, 97}, code.m_locationId,
                         [&] { return XLA::XlaPNPCodeTblModifier::addPNPLocCode(code); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblPNPLocCode& code,
                                            XLA::XlaTblPNPLocCode::UpdtFlag flags)
{
    return routingChange(*this, platform, {"PNP location code", kCodeModifyFailed, true, 108, 117}, code.m_locationId,
                         [&] { return XLA::XlaPNPCodeTblModifier::updatePNPLocCode(code, flags); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblPNPLocCode& code)
{
    return routingFixed(*this, platform, {"PNP location code", kCodeCreateFailed, false, 126, 137}, code.m_locationId,
                        [&] { return XLA::XlaPNPCodeTblModifier::removePNPLocCode(code); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblPNPCode& code)
{
    return routingChange(*this, platform, {"PNP location extension", kCodeCreateFailed, true, 86, 97},
                         code.m_locationId, [&] { return XLA::XlaPNPCodeTblModifier::addPNPCode(code); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblPNPCode& code,
                                            XLA::XlaTblPNPCode::UpdtFlag flags)
{
    return routingChange(*this, platform, {"PNP location extension", kCodeModifyFailed, true, 108, 117},
                         code.m_locationId, [&] { return XLA::XlaPNPCodeTblModifier::updatePNPCode(code, flags); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblPNPCode& code)
{
    return routingFixed(*this, platform, {"PNP location extension", kCodeCreateFailed, false, 126, 137},
                        code.m_locationId, [&] { return XLA::XlaPNPCodeTblModifier::removePNPCode(code); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblCallingLocation& location)
{
    return routingChange(*this, platform, {"calling location", kCodeCreateFailed, true, 86, 97}, location.m_id,
                         [&] { return XLA::XlaCallingLocationTblModifier::addCallingLocation(location); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblCallingLocation& location)
{
    return routingFixed(*this, platform, {"PNP location extension", kCodeCreateFailed, false, 126, 137},
                        location.m_id,
                        [&] { return XLA::XlaCallingLocationTblModifier::removeCallingLocation(location); });
}
} // namespace XDM
