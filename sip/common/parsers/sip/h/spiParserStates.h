// The parse state of a message (cSipParserInfo) is made once and reused:
// a parse takes a spare state, and the end of a message gives its state back:
// it is emptied in place, only the records the message used, with the
// buffers of its texts and its body and Content-Type records kept for the
// next message (spiParserStates.cpp, cSipParserInfo::reset).
#pragma once

class cSipParserInfo;

// An empty state for a parse on the context ctx; throws std::bad_alloc.
cSipParserInfo* spiTakeParserInfo(void* ctx);
// Ends a message's state (null is ignored): everything it refers to is
// freed as by its destructor.
void spiGiveParserInfo(cSipParserInfo* pi) noexcept;
// States kept for reuse at the moment (for tests).
unsigned spiSpareParserInfos() noexcept;
