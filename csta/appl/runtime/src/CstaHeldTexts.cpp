// The main loop's texts for applications, joined per connection and burst.
#include "CstaHeldTexts.h"

#include "CstaTrace.h"
#include "CstaVytMessage.h"
#include "TtudMessages.h"

#include <cstring>

namespace
{
struct sHeld
{
    bool holding = false;
    std::string dest;
    int32_t connHandle = 0;
    std::string message;  // transport head and the joined texts
    int texts = 0;
    int handled = 0;  // messages handled since the first text held
};
thread_local sHeld tHeld;

std::size_t heldTextLength() { return tHeld.message.size() - TTUD_OUT_HEAD_SIZE; }
} // namespace

void cCstaHeldTexts::hold(bool on)
{
    if (!on)
        flush();
    tHeld.holding = on;
}

bool cCstaHeldTexts::holding() { return tHeld.holding; }

bool cCstaHeldTexts::take(const char* dest, int32_t connHandle, const char* wrapped, std::size_t textLength)
{
    if (!tHeld.holding || dest == nullptr || wrapped == nullptr)
        return false;
    if (tHeld.texts != 0 && (connHandle != tHeld.connHandle || tHeld.dest != dest ||
                             heldTextLength() + textLength > CSTA_TTUD_PIECE_SIZE))
        flush();
    if (tHeld.texts == 0)
    {
        tHeld.dest = dest;
        tHeld.connHandle = connHandle;
        tHeld.message.assign(wrapped, TTUD_OUT_HEAD_SIZE + textLength);
        tHeld.handled = 0;
    }
    else
    {
        tHeld.message.append(wrapped + TTUD_OUT_HEAD_SIZE, textLength);
        ttudMessageOut_t head;
        std::memcpy(&head, tHeld.message.data(), sizeof head);
        head.length = static_cast<int32_t>(heldTextLength());
        std::memcpy(tHeld.message.data(), &head, sizeof head);
    }
    ++tHeld.texts;
    return true;
}

int cCstaHeldTexts::flush()
{
    if (tHeld.texts == 0)
        return 0;
    const int texts = tHeld.texts;
    tHeld.texts = 0;
    CSTA_DET("%d text(s) of %zu bytes to connection %d at %s", texts, heldTextLength(), tHeld.connHandle,
             tHeld.dest.c_str());
    const int rc = CstaVytMessage::CstaSendVytMsg(tHeld.dest.c_str(), SRS_TTUD_OUT_MSG, tHeld.message.data(),
                                                  static_cast<int32_t>(tHeld.message.size()), false);
    if (rc != 0)
        CSTA_ERR("Failed to send %d text(s) intended for a CSTA application to TTUD through VYT.", texts);
    return rc;
}

void cCstaHeldTexts::messageHandled()
{
    if (tHeld.texts != 0 && ++tHeld.handled >= kMaxHeldMessages)
        flush();
}

int cCstaHeldTexts::heldTexts() { return tHeld.texts; }
