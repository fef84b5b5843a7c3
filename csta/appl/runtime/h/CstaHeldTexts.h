// Texts for applications joined per burst of the main loop. While the loop
// holds them, the pieces for one connection on the transport process are
// joined into one transport message (up to a piece's size) instead of one
// message each; what is held is sent when a piece for another connection
// or any other message to the transport process comes, when the loop is
// about to wait for its next message, after kMaxHeldMessages handled
// messages, and when the loop stops holding. The bytes on each connection
// and their order stay what they were; the transport process is woken and
// writes to the connection once per burst instead of once per text.
// Single-threaded: only the thread that holds (the main loop) joins texts;
// on every other thread, and while nothing holds, pieces go at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cCstaHeldTexts
{
public:
    static constexpr int kMaxHeldMessages = 16;

    // The calling thread holds texts from now on, or sends what it holds
    // and stops.
    static void hold(bool on);
    static bool holding();
    // Takes a wrapped piece (transport head, then textLength bytes of text)
    // for the connection at the transport process dest: false when the
    // calling thread does not hold (the caller sends the piece itself).
    static bool take(const char* dest, int32_t connHandle, const char* wrapped, std::size_t textLength);
    // Sends what is held (one message); 0 when sent or nothing was held.
    static int flush();
    // One message handled by the holding loop: what is held is sent after
    // kMaxHeldMessages of them.
    static void messageHandled();
    // The texts held now (tests).
    static int heldTexts();
};
