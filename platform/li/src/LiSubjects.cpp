// The subjects of the lawful-interception stand-in (LiSubjects.h).
#include "LiSubjects.h"

#include <string_view>

#include "SvcCalledNumber.h"
#include "UceParameterManagement.h"

namespace
{
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
}  // namespace

void liRegisterSubjectsSetting()
{
    if (UceParameterManagement == nullptr) return;
    uint32_t index = 0;
    if (UceParameterManagement->isParameterStringExisting(LI_SUBJECTS_KEY, index)) return;
    cRegisterParameter parm;
    parm.m_parameterString = LI_SUBJECTS_KEY;
    parm.m_type = UCE_PARM_STRING;
    UceParameterManagement->registerParameterString(parm);
}

bool liIsSubject(const std::string& number)
{
    const std::string_view wanted = trimmed(number);
    std::string list;
    if (wanted.empty() || UceParameterManagement == nullptr ||
        !UceParameterManagement->getParameterStringValue(LI_SUBJECTS_KEY, list))
        return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        if (trimmed(rest.substr(0, comma)) == wanted) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

namespace svcUtility
{
bool isCallsideCaleaSubject(int32_t side)
{
    char number[128] = {};
    const bool known = side == 0   ? getCallingPartyNumber(number, sizeof number)
                       : side == 1 ? getCalledPartyNumber(number, sizeof number)
                                   : false;
    return known && liIsSubject(number);
}
}  // namespace svcUtility
