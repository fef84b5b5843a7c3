// The CallInformation elements of a device's other connections, kept from
// one update of the connections to the next: an element is made again only
// when what it is made from is not among what the kept ones were made from
// (the device and its number as the update formats it, the connection's
// call, line key and one-number device, the services permitted computed for
// it now, whether the extended services list is left out), and its texts
// for the applications' links are kept with it. A connection may have
// elements for several such facts (its services go back and forth as the
// device's other calls come and go); the oldest made goes first. Kept per
// thread (the updates run on the main thread).
#pragma once

#include "CstaCallContext.h"
#include "CstaKeptTexts.h"
#include "CstaXml.h"

#include <cstddef>
#include <memory>
#include <vector>

class cCtigateKeptCallInformation
{
public:
    // What a connection's element is made from.
    struct sFacts
    {
        const cCstaCallContext* ctx;
        const char* number;
        bool notKnown;
        const std::vector<unsigned>* services;
        bool extendedListUnwanted;
    };
    // A kept element (null: to be made from the facts) and its texts; the
    // element is lent to the event that sends it and given back after.
    struct sKeptElement
    {
        std::unique_ptr<cElementBase> element;
        cCstaKeptTexts texts;
        bool sending = false;  // busy
    };

    // The entry for these facts: the one kept when one was made from the
    // same facts, else one without element or texts. Null when no entry can
    // be had (it, or every one, is being sent).
    static sKeptElement* entryFor(const sFacts& facts);
    // The entry is being sent (not handed to another connection meanwhile)
    // or no longer.
    static void busy(sKeptElement& entry, bool on) { entry.sending = on; }
    // Forgets every element kept on the calling thread (tests).
    static void forget();

    static constexpr std::size_t kEntries = 32;
};
