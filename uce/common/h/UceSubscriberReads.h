// Subscriber records as the engine reads them while it handles one message.
//
// One message reads the same subscriber's record several times: a SETUP
// reads the caller's for its authorisation, its profile and its business
// group, and the called party's for its account, its distinctive ringing and
// its business group. The first read of a record in a message asks the
// subscriber data library; the later reads of the same message are given the
// answer it gave (the record found, or that there is none), as long as no
// commit of the data layer to the node database (of this process or another)
// happened since. A new message is a new task of the data layer
// (DAL::dalTaskBegin) and reads each record afresh, so the next call always
// sees a subscriber's changed data. A thread in no task keeps nothing, nor
// does a failed read.
#pragma once

#include <cstdint>

#include "RssSubscriber.h"

// RSS::SubSvcTblModifier::readSubSvcEntry: the record of rec.m_SubscriberID
// when it is not empty, else of rec.m_SubscriberIndex; the same results.
int uceReadSubscriber(RSS::SubscriberSvc& rec);

// RSS::SubSvcTblModifier::getSubSvcBgId: the business group of subscriber
// dn (-1 when its record names none or no valid one); the same results.
int uceReadSubscriberBgId(const char* dn, int32_t& bgId);
