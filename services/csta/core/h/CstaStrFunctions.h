// Names of CSTA values for traces. A value without a name is formatted into
// a static buffer of the function, which the next call of the same function
// overwrites (the plug-in runs on one thread).
#pragma once

#include <cstdint>

struct sReportedCallId;
struct sCommonContextId;

const char* CstaAStateIdToStr(int state);
const char* CstaBStateIdToStr(int state);
const char* CstaEventIdToStr(int event);
const char* CstaConnStateToStr(int state);
const char* CstaDeviceRoleToStr(int role);
const char* CstaRequestIdToStr(int request);
const char* CstaResultCategoryToStr(int category);
const char* CstaCauseIdToStr(int cause);
const char* CstaUceEventIdToStr(int event);
const char* CstaMWCInfoTypeToStr(int type);
const char* CstaSigMgrTypeToStr(int type);
const char* CstaEpAccountAuthToStr(int auth);
const char* CstaMlhgActionToStr(int action);
const char* CstaMonitoringTypeToStr(int type);
const char* CstaSilmModelIDToStr(int model);
const char* CstaSilmInfoTypeToStr(int type);
const char* CstaSilmCauseToStr(int cause);
const char* CstaCallCharacteristicToStr(int bit);
const char* ctActionTypeToStr(int action);
const char* CstaYrvoTargetDeviceToStr(int target);
const char* onsActionTypeToStr(int action);
// A flow direction of a connection ("UNKNOWN" for another value).
const char* CstaFlowDirectionToStr(int flow);
const char* CstaCallIdToStr(const sReportedCallId* callId);
// The context's name in hexadecimal; the text stays valid for the next
// seven calls of this thread, so several fit in one trace line.
const char* CstaCtxToStr(const sCommonContextId* context);
// The same text held by its owner (on the stack) for the traces of a whole
// handler, which the ring would outlive: no allocation. The name is taken
// when it is made; the text is written at the first c_str(), so a handler
// whose lines are all off writes none ("" for no context).
struct sCstaCtxText
{
    explicit sCstaCtxText(const sCommonContextId* context);
    const char* c_str() const;

private:
    uint8_t m_name[16] = {};
    bool m_named = false;
    mutable bool m_written = false;
    mutable char m_text[33] = {};
};
const char* CstaCallCharacteristicMapToStr(int bits);
const char* CstaAliDBInfoStrMerge(const char* text, int number);
// The state name of the side block being processed ("UnknownState" when
// none is selected): the first field of every trace line.
const char* CstaCurrentStateName();
