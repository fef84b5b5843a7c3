// Generating DTMF digits into a connected call: both parties are put into a
// media-server conference, the media server (model 58) plays the digits
// towards the partner, and the conference is released or kept for a further
// request. The operations work on the side block being processed; the state
// handlers serve the digit-generation states 17 to 23 of both sides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cUceRWCallContext.h"

class cCstaRequest;
struct sSdpParsedData;

// The media-server request this service raises as event 47 for model 58 (a
// record the media-server model reads from the event's data area).
constexpr int32_t CSTA_MS_REQ_BEGIN_CONF = 7;
constexpr int32_t CSTA_MS_REQ_MODIFY_CONNECTION = 13;
constexpr int32_t CSTA_MS_REQ_RELEASE = 18;
constexpr int32_t CSTA_MS_REQ_PLAY_DTMF = 23;
constexpr size_t CSTA_MS_REQ_COUNT_AT = 0;
constexpr size_t CSTA_MS_REQ_TYPE_AT = 8;
constexpr size_t CSTA_MS_REQ_FLAG_AT = 12;
constexpr size_t CSTA_MS_REQ_MODEL_AT = 16;
constexpr size_t CSTA_MS_REQ_RESPONSE_AT = 20;
constexpr size_t CSTA_MS_REQ_INDEX_AT = 24;
constexpr size_t CSTA_MS_REQ_DATA_AT = 32;
constexpr size_t CSTA_MS_CONF_PARTY_SIZE = 192;      // begin conference: three parties from 32
constexpr size_t CSTA_MS_CONF_PARTY_SDP_AT = 60;     // within a party
constexpr size_t CSTA_MS_MODIFY_LEG_AT = 40;         // modify connection: the leg
constexpr size_t CSTA_MS_MODIFY_SDP_AT = 88;         // modify connection: the leg's SDP data
constexpr size_t CSTA_MS_DTMF_LEG_AT = 36;           // play DTMF: the leg played towards
constexpr size_t CSTA_MS_DTMF_DIGITS_AT = 40;        // play DTMF: the digit buffer (a pointer)
constexpr size_t CSTA_MS_DTMF_BUFFER_SIZE = 33;      // the longest string and its NUL
constexpr int32_t CSTA_MS_RELEASE_INDEX = 2;

// The media server's answer (event 48): type at 0, success at 8, the
// service index at 12.
constexpr int32_t CSTA_MS_RSP_BEGIN_CONF = 8;
constexpr int32_t CSTA_MS_RSP_MODIFY_CONNECTION = 14;
constexpr int32_t CSTA_MS_RSP_RELEASE = 19;
constexpr int32_t CSTA_MS_RSP_PLAY_DTMF = 23;
constexpr int32_t CSTA_MS_RSP_COLLECT_DIGITS = 5;
constexpr size_t CSTA_MS_RSP_SUCCESS_AT = 8;
constexpr size_t CSTA_MS_RSP_INDEX_AT = 12;

// The generate-digits information to the partner side (CSTA information 3).
constexpr size_t CSTA_GENDGTS_INFO_ACTIVE_AT = 8;
constexpr size_t CSTA_GENDGTS_INFO_SECOND_AT = 9;

// Second flag word: bits 1 and 5 both set while the call is silently
// monitored (the conference then stays after the digits).
constexpr uint64_t CSTA2_GENDGTS_SILM_MARKS = (1ull << 1) | (1ull << 5);

// Supervision of the media server's answers.
constexpr unsigned CSTA_GENDGTS_CONF_WAIT_MS = 4000;
constexpr unsigned CSTA_GENDGTS_PLAY_WAIT_MS = 64000;
constexpr unsigned CSTA_GENDGTS_KEEP_CONF_MS = 6000;

// Copies the request's digits into the side block (empty when absent) and
// starts them from the first; false for a null request.
bool CstaGenDgtsReqInitContext(const cCstaRequest* request);
// 0-9, '#', '*' and ',' anywhere, '&' as the last character only; an empty
// string is valid. An invalid one empties the side block's digits.
bool CstaValidGenDigitsString(const char* digits);
// The digits are only partly played.
bool CstaGenDgtsPartialDgtStrOutpulsed();
// Hands the digits not yet handed over to the media server in one play
// request (a trailing '&' is not played); true when a request went out.
bool CstaProcessGenDgtsString(void* distributor);
// A play-DTMF request of `digits` towards `leg`; false (no timer left
// running) only when the request could not be raised.
bool CstaMediaSvrPlayDtmf(const char* digits, uceModelID_t leg, void* distributor);
// The leg's current SDP data; always true.
bool CstaComposeMediaInfoForLeg(uceModelID_t leg, sSdpParsedData& out);
// A begin-conference request of both legs; starts the 4000 ms supervision.
// False (no timer left running) only when the request could not be raised.
bool CstaEstablishMediaSvrConf(uceModelID_t side, void* distributor);
// A modify-connection request for the leg whose MEDIAINFO is being
// pre-processed; starts the 4000 ms supervision.
bool CstaWaitMediaInfMediaSvrModCon(void* event, void* distributor);
// The own model pre-processes every MEDIAINFO at both half calls while the
// conference is up.
void CstaGenDgtsRegisterMediaInfo(uceModelID_t own, void* distributor);
// The conference's release request; ends the MEDIAINFO pre-processing.
bool CstaReleaseMediaSvr(uceModelID_t side, void* distributor);
// Tells the side `destSide` whether a digit-generation conference is active
// (only when that side's number has the CSTA service); always true.
bool CstaGenDgtsSendInfo(uceModelID_t destSide, bool confActive, bool secondFlag, void* distributor);
// Keep the conference after the digits: the string did not end with '&'.
bool CstaGenDgtsMaintainMediaSvrConf();
// Stops the supervision, reports what was played when a string was cut off
// while playing, and releases the conference.
bool CstaGenDgtsClearMediaSvrConf(uceModelID_t side, void* distributor);
// DIGITSGENERATED for the own party with the digits counted as played.
void CstaGenDgtsReportGenerated();

// Handlers of the digit-generation states (event, distributor -> next
// state or -1).
int CstaInitConfMediaSvrResp(void* event, void* distributor);
int CstaGenDgtsConfMSRespTimeout(void* event, void* distributor);
int CstaWaitFirstMediaInfMediaInfo(void* event, void* distributor);
int CstaWaitSecondMediaInfMediaInfo(void* event, void* distributor);
int CstaWaitSecondMediaInfMediaSvrResp(void* event, void* distributor);
int CstaGenDgtsHandleFailure(void* event, void* distributor);
int CstaConfConnTimeout(void* event, void* distributor);
int CstaTransmittingMediaSvrResp(void* event, void* distributor);
int CstaTransmittingTimeout(void* event, void* distributor);
int CstaWaitConfRlsMediaSvrResp(void* event, void* distributor);
int CstaGenDgtsCstaInfo(void* event, void* distributor);
int CstaGenDgtsHandleRequest(void* event, void* distributor);
int CstaGenDgtsHandleRelease(void* event, void* distributor);
