// The per-message caches.
#include "CstaCache.h"

#include "CstaUtils.h"

#include "CstaVString.h"


CstaDeviceFqn::CstaDeviceFqn(const char* fqn)
{
    CstaCopyText(m_fqn, sizeof m_fqn, fqn);
}

CstaCacheDeviceFqn& CstaCacheDeviceFqn::get_instance()
{
    static CstaCacheDeviceFqn instance;
    return instance;
}

std::pair<bool, CstaDeviceFqn>* CstaCacheDeviceFqn::create(const std::string& device)
{
    auto it = find(device);
    if (it != m_map.end())
        return &it->second;
    char fqn[64] = {};
    const bool translated = CstaLookUpInternationalNumFormat(device.c_str(), fqn);
    return &m_map.emplace(device, std::make_pair(translated, CstaDeviceFqn(fqn))).first->second;
}

CstaCacheServiceId& CstaCacheServiceId::get_instance()
{
    static CstaCacheServiceId instance;
    return instance;
}

CstaServiceId* CstaCacheServiceId::create(const std::string& device)
{
    auto it = find(device);
    if (it != m_map.end())
        return &it->second;
    VString copy(device);
    CstaLookUpServiceID(copy);
    return &m_map.emplace(device, CstaServiceId(std::string(copy.View()))).first->second;
}
