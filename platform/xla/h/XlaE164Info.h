// E.164 information of a number: how many of its leading digits are a
// country code and how many after them an area code. Over the translation
// data's table xla_country_code(code PK, area_code_length), provisioned with
// xlaProvisionCountryCode; the longest code that begins the number counts.
#pragma once

#include <cstdint>
#include <string>

namespace XLA
{
struct XlaE164InfoReqMsg
{
    char m_dn[31] = {};   // at most 30 digits
};

struct XlaE164InfoReplyMsg
{
    int32_t m_ccLen = 0;   // 0: the number begins with no country code
    int32_t m_acLen = 0;
};

// Provisioning (tests, tools): 0 written, 1 not.
int xlaProvisionCountryCode(const std::string& code, int32_t areaCodeLength);
} // namespace XLA
