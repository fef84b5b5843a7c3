// The kind of each contact binding as the CSTA server reads it: a contact of
// an ordinary phone, or the prime, phantom or secondary contact of a keyset
// line, and whether the phone behind it speaks CSTA over SIP. Kept in the
// translation data as
//   xla_contact_kind(binding_id PK, contact_type, uacsta)
// A binding without a row is an ordinary contact without CSTA over SIP.
#pragma once

#include <cstdint>

namespace XLA
{
enum eXlaContactType : int32_t
{
    XLA_CONTACT_NON_KEYSET = 0,
    XLA_CONTACT_PRIME = 1,
    XLA_CONTACT_PHANTOM = 2,
    XLA_CONTACT_SECONDARY = 3,
};

struct XlaContactKind
{
    int32_t m_contactType = XLA_CONTACT_NON_KEYSET;
    bool m_uaCsta = false;
};

// 1 when the query ran (kind filled, the default one without a row), 0 when
// it could not.
int xlaGetContactKind(int32_t bindingId, XlaContactKind& kind);
// Provisioning (tools, tests): 0 success, 1 failure.
int xlaProvisionContactKind(int32_t bindingId, const XlaContactKind& kind);
} // namespace XLA
