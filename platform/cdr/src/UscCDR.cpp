// The call detail record's own operations.
#include "UscCDR.h"
#include "UscPlatform.h"

#include <cstring>
#include <sys/time.h>

#include "OpTime.h"

// Resets a call record and sets single parts of it: duration, text fields, answer time and event
// bits. The zero answer seconds left by clearCDR are what let setAnswerTimeOnce stamp a record;
// once they are nonzero, it returns false and keeps the first time.
void UscCDR::clearCDR()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_origPartyId = USC_PARTY_UNKNOWN;
    m_termPartyId = USC_PARTY_UNKNOWN;
    m_gidSequence = -1;
    m_tidSequence = -1;
}

void UscCDR::setCallDuration(const wibtimeval_s& answer, const wibtimeval_s& end)
{
    // Working in whole microseconds handles the borrow: 10.9 s to 12.1 s gives 1200000, stored as
    // 1 s and 200000 us.
    int64_t usec = (static_cast<int64_t>(end.tv_sec) - answer.tv_sec) * 1000000 + (end.tv_usec - answer.tv_usec);
    if (usec < 0)
        usec = 0;
    m_duration.tv_sec = static_cast<int32_t>(usec / 1000000);
    m_duration.tv_usec = static_cast<int32_t>(usec % 1000000);
}

void UscCDR::copy(char* field, std::size_t size, const char* text)
{
    if (field == nullptr || size == 0)
        return;
    std::size_t n = text != nullptr ? ::strnlen(text, size - 1) : 0;
    if (n != 0)
        std::memcpy(field, text, n);
    // Zeroing the whole tail terminates the text and removes what a longer earlier value left.
    std::memset(field + n, 0, size - n);
}

bool UscCDR::setAnswerTimeOnce()
{
    // Seconds take the words at record offsets 412 and 416: both zero means none written.
    if (m_answerTimeSec != 0)
        return false;
    struct timeval now{};
    wibGettimeofday(&now);
    m_answerTimeSec = now.tv_sec;
    m_answerTimeUsec = 0;
    m_answerFlags = 0;
    return true;
}

bool UscCDR::unsetCallEventIndicators(uint32_t bit)
{
    if (bit == 0)
        return false;
    // A single bit shares nothing with itself minus one; 6 & 5 is 4, so two bits are refused.
    if ((bit & (bit - 1)) != 0 || (m_callEventIndicators & bit) == 0)
    {
        UscPlatform::trace(4,
                           "More than one event bit ( %lX ) to remove is passed in or feature bit passed in is not "
                           "turned on in Call Event Indicator field of CDR ( %lX ), hence no event is removed.",
                           static_cast<unsigned long>(bit), static_cast<unsigned long>(m_callEventIndicators));
        return false;
    }
    m_callEventIndicators &= ~bit;
    return true;
}
