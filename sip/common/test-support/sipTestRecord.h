// Test helper: a queued record of a message text, with the text parsed into
// its cSip (deleting the record deletes the parsed message).
#pragma once

#include "sipQMessageDelete.h"
#include "sipTestParsed.h"

#include <memory>
#include <string>

namespace siptest
{
inline std::unique_ptr<sip_msg_struct_t> parsedRecord(const std::string& text, int traceCallId = 0)
{
    auto rec = std::make_unique<sip_msg_struct_t>(text.data(), text.size(), traceCallId, false);
    rec->pSipObject = parsed(text).release();
    return rec;
}
} // namespace siptest
