// Shared bridged appearances: while the switch-wide setting is on, the
// outgoing half call keeps the call-data rows of the call up to date (added
// and removed on the B side's INFORMATION, removed when the call is answered
// or released).
#include "UceOtsHandlers.h"
#include "UceOtsModel.h"

#include <cstring>

#include "SsalCallData.h"
#include "UceGlobals.h"
#include "UceInformation.h"
#include "UceParameterManagement.h"
#include "UceTrace.h"

// Both entry points read the setting first and leave the rows alone when it is off. The update
// path builds one record from the current INFORMATION message and the current context name, then
// adds or removes that single row. The removal path needs no message and selects rows by context
// name and call status. Both depend on the globals for the current context, so they must run while
// those still describe this call. Outcomes are only traced, so a failed row operation does not
// change the call's flow.
#define OTS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr const char* kSbaKey = "wiB/CSTA/SharedBridgedAppearanceEnable";
constexpr int32_t kCallStatus = 5;
constexpr int32_t kOpRemove = 7;
constexpr int32_t kOpAdd = 8;

// Looked up anew at each call, with nothing cached here. A missing parameter manager or a failed
// lookup counts as off.
bool sharedBridgedAppearance()
{
    bool on = false;
    return UceParameterManagement != nullptr && UceParameterManagement->getParameterStringValueAsBool(kSbaKey, on) &&
           on;
}

// Copies a number, cut to the record's field.
template <std::size_t N>
void copyNumber(char (&field)[N], std::string_view text)
{
    // One byte is kept for the terminator: with a field of 4, "12345" gives n = 3 and is stored as
    // "123".
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}
}  // namespace

void otsRemoveCallData(const char* handler)
{
    if (!sharedBridgedAppearance()) return;
    const int rc = SSAL::SsalCallDataModifier::removeCallDatabyContextId(UceCurrCtxname.contextName, kCallStatus);
    // A call without rows is an ordinary outcome and is traced at level 5 like a success; other
    // codes go to level 3.
    if (rc == SSAL::SSAL_OK)
        OTS_TRACE(5, "OTS:  %s -- removeCallDatabyContextId succeeded.", handler);
    else if (rc == SSAL::SSAL_CALL_DATA_NOT_PRESENT)
        OTS_TRACE(5, "OTS:  %s -- removeCallDatabyContextId Call data not present.", handler);
    else
        OTS_TRACE(3, "OTS:  %s -- removeCallDatabyContextId failed.", handler);
}

void otsUpdateCallData(const UceCallEvent* event)
{
    // These checks must come before the cast below, since only the message id shows that the bytes
    // have the INFORMATION layout.
    if (!sharedBridgedAppearance() || event == nullptr || event->get_event_id() != EvUCEInformationB ||
        UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_INFORMATION)
        return;
    const auto* info = reinterpret_cast<const cUceInformation*>(UceCurrentMsg);
    if (info->m_featureType != UCE_INFO_KEYSET) return;
    const sUceInfoKeyset& keyset = info->m_data.m_keyset;
    SSAL::sCallData record;
    copyNumber(record.m_secondNumber, keyset.m_primeDn.getDn());
    copyNumber(record.m_firstNumber, keyset.m_selectedDn.getDn());
    // Compared after the cut, so numbers that differ only beyond the field's width count as equal
    // and get no row.
    if (std::strcmp(record.m_firstNumber, record.m_secondNumber) == 0) return;
    std::memcpy(record.m_contextName, UceCurrCtxname.contextName, sizeof record.m_contextName);
    record.m_contextType = UceCurrCtxname.contextType;
    record.m_callStatus = kCallStatus;
    record.m_flag = 1;
    switch (keyset.m_kiEvent) {
    case kOpRemove:
        if (SSAL::SsalCallDataModifier::removeCallDataEntry(record, true) == SSAL::SSAL_OK)
            OTS_TRACE(5, "OTS:  owa_HandleOtsUceInformationB_o -- removeCallDataEntry succeeded.");
        else
            OTS_TRACE(3, "OTS:  owa_HandleOtsUceInformationB_o -- removeCallDataEntry failed.");
        break;
    case kOpAdd:
        if (SSAL::SsalCallDataModifier::addCallDataEntry(record, true) == SSAL::SSAL_OK)
            OTS_TRACE(5, "OTS:  owa_HandleOtsUceInformationB_o -- AddCallDataEntry succeeded.");
        else
            OTS_TRACE(3, "OTS:  owa_HandleOtsUceInformationB_o -- AddCallDataEntry failed.");
        break;
    default:
        break;
    }
}
