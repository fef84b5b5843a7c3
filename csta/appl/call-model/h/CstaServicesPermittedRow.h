// The working form of the services-permitted computation: one boolean per
// service index, the index names, and the narrowing helpers the filters and
// the situation rules share.
#pragma once

#include "CstaServicesPermittedRules.h"

#include <array>
#include <initializer_list>
#include <string>

class cCstaCallContext;

using tSvcsPermittedRow = std::array<bool, CSTA_SP_SERVICES>;

// Service indexes (bit i of the stored form).
enum eSpService : int
{
    SP_ACCEPT = 0, SP_ALTERNATE, SP_ANSWER, SP_CLEAR, SP_CONFERENCE, SP_CONSULT, SP_DEFLECT, SP_HOLD,
    SP_MAKECALL, SP_RECONNECT, SP_RETRIEVE, SP_SSTRANSFER, SP_TRANSFER, SP_CHANGE_CONNECTION, SP_GENERATE_DIGITS,
    SP_CALLBACK, SP_ASSOCIATE, SP_SILENT_HANDOVER, SP_SEAMLESS_HANDOVER, SP_JOIN,
};

// A row allowing only the given indexes, and one allowing all but them.
tSvcsPermittedRow spAllow(std::initializer_list<int> indexes);
tSvcsPermittedRow spAllBut(std::initializer_list<int> indexes);
// The row as "T"/"F" text, index order.
std::string spRowText(const tSvcsPermittedRow& row);
// The element name of a service (from the tag set), "" when it has none.
const char* spServiceName(int index);
// Keeps in row only what allowed allows, traced with the reason.
void RemoveUnpermittedServices(tSvcsPermittedRow& row, const tSvcsPermittedRow& allowed, const char* reason);
// The call-type filter rows: 0 one-number call, 1 call without one, 2 silent
// monitor in this context, 3 executive override in this context, 4 either in
// another context of the device, 5 executive or emergency intrusion, 6 text
// message; an index outside 0-6 allows everything.
const tSvcsPermittedRow& CallTypeFilter(int row);

// The situation rules, run last: each looks at one situation of the call
// and of the device's other legs and removes what makes no sense in it. Two
// rules write the context (through the replicating store): the
// consultation-hold marker and the one-time Retrieve indication.
void FilterByRules(const cCstaCallContext& ctx, tSvcsPermittedRow& row);

// A held or bridged appearance of a keyset line (a connection with a key
// id): a held appearance that did not hold the call may only be retrieved
// (nothing while another appearance of the line is initiating), a bridged
// appearance in the queued state may only be answered when the line has no
// other call, privacy, handover, broadcast or intercom. True when it
// decided the row alone (the other filters are then not run).
bool FilterBySBA(const cCstaCallContext& ctx, tSvcsPermittedRow& row);
