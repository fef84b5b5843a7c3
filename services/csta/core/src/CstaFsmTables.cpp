// The state tables of the two CSTA sides: every state with its catch-all.
#include <bitset>

#include "CstaAnswerCall.h"
#include "CstaAnsweredWaitForMedia.h"
#include "CstaClearConnection.h"
#include "CstaConnectedCms.h"
#include "CstaConnectedMwci.h"
#include "CstaDelivered.h"
#include "CstaDeliveredInfo.h"
#include "CstaDeliveredMwci.h"
#include "CstaEstablished.h"
#include "CstaHeld.h"
#include "CstaHolding.h"
#include "CstaEventList.h"
#include "CstaFsm.h"
#include "CstaGenDigits.h"
#include "CstaHuntGroupQueued.h"
#include "CstaHuntGroupQueuedInfo.h"
#include "CstaHuntGroupHoldingQueued.h"
#include "CstaHuntGroupWaitRequestComplete.h"
#include "CstaHuntGroupRedirect.h"
#include "CstaHuntGroupStates.h"
#include "CstaMakeCall.h"
#include "CstaParkRecall.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaRecalling.h"
#include "CstaRelease.h"
#include "CstaReleasing.h"
#include "CstaResponses.h"
#include "CstaSetupStates.h"
#include "CstaSilentMonitor.h"
#include "CstaSilmInProgress.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaTerminating.h"
#include "CstaTrace.h"
#include "CstaTransferStates.h"
#include "CstaCallPickup.h"
#include "CstaOffered.h"
#include "CstaYrvo.h"
#include "UceEvent.h"

namespace
{

// The default row of every action table: an event the state does not list
// (a send-event expiry of a state without its row, a request of a state that
// takes none) leaves the state, the side block and the call as they are.
#define CSTA_CATCH_ALL {CSTA_DEFAULT_EVENT, CstaHandleUnexpected}
// The states in which CLEARCONNECTION is the only request taken.
#define CSTA_CLEAR_ONLY                                                                                                \
    {                                                                                                                  \
        EvUCECstaRequest, CstaRejectExceptClearConnection                                                              \
    }

// The rows every digit-generation state has; the release request of the
// other side is the side's own row.
#define CSTA_GENDGTS_COMMON                                     \
        {EvUCECstaRequest, CstaGenDgtsHandleRequest},            \
        {EvUCECstaInfo, CstaGenDgtsCstaInfo},                   \
        {EvUCEReleaseA, CstaGenDgtsHandleRelease},              \
        {EvUCEReleaseB, CstaGenDgtsHandleRelease},              \
        {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout}

// A-side action tables.
constexpr sStateEvent IdleActionTableA[] = {CSTA_CLEAR_ONLY,
                                            {EvUCESetupCommon, CstaAIdleSetup},
                                            {EvUCESetupRequest, CstaAIdleSetupRequest},
                                            {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                            {EvUCEReleaseAckA, CstaAHandleRelease},
                                            CSTA_CATCH_ALL};
// The setup, its acknowledgement and the routing response leave the side in this state, because
// their handlers return -1; the address-complete can move it to ServiceInitiated. The request
// handler is the one of the ServiceInitiated table, so a change to it alters both states.
// EvUCEReleaseA, EvUCEReleaseReqS and EvUCEReleaseAckA share one handler here instead of the
// general CstaAHandleRelease. EvUCEReleaseB has no row and ends in the catch-all.
constexpr sStateEvent MakeCallActionTableA[] = {{EvUCECstaRequest, CstaASvcInitRequest},
                                                {EvUCESetupCommon, CstaAMakecallSetupCommon},
                                                {EvUCECstaInfo, CstaAMakecallCstaInfo},
                                                {EvUCESetupAck, CstaAMakecallSetupAck},
                                                {EvUCEReleaseA, CstaAMakecallRelease},
                                                {EvUCEReleaseReqS, CstaAMakecallRelease},
                                                {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                                {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                                {EvUCESetupAckTimeout, CstaAMakecallSetupAckTimeout},
                                                {CSTA_EV_CSTA_TIMEOUT, CstaAMakecallTimeout},
                                                {EvUCEAddrCompl, CstaAMakecallAddrCompl},
                                                {EvUCEAnswer, CstaAMakecallAnswer},
                                                {EvUCEReleaseAckA, CstaAMakecallRelease},
                                                {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                {EvUCERoutingResponse, CstaAMakecallRoutingResp},
                                                CSTA_CATCH_ALL};
// The setup is the main way forward: its handler returns Originated, Terminating, the routing wait
// or -1. An answer leaves the state alone, and a routing response leads to Releasing or changes
// nothing. EvUCEReleaseReqS runs CstaAHandleRelease here, together with the two releases and the
// acknowledgement, while the Originated table sends it to CstaAHandleReleaseReqS. No other table
// has a row for EvUCEMediaSrvrReq.
constexpr sStateEvent SvcInitiatedActionTableA[] = {{EvUCESetupCommon, CstaASvcInitSetup},
                                                    {EvUCECstaRequest, CstaASvcInitRequest},
                                                    {EvUCEAnswer, CstaASvcInitAnswer},
                                                    {EvUCEMWCInfoA, CstaASvcInitMWCInfoA},
                                                    {EvUCERoutingResponse, CstaASvcInitRoutingResponse},
                                                    {CSTA_EV_CSTA_TIMEOUT, CstaASvcInitTimeout},
                                                    {EvUCEMediaSrvrReq, CstaAHandleMediaSrvrReq},
                                                    {EvUCECstaInfo, CstaASvcInitCstaInfo},
                                                    {EvUCEProgressB, CstaAHandleProgress},
                                                    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                    {EvUCEReleaseA, CstaAHandleRelease},
                                                    {EvUCEReleaseB, CstaAHandleRelease},
                                                    {EvUCEReleaseAckA, CstaAHandleRelease},
                                                    {EvUCEReleaseReqS, CstaAHandleRelease},
                                                    {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                                    {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                                    CSTA_CATCH_ALL};
// An address-complete takes the side to Delivered or leaves it here; the hunt-group path inside
// that handler gives Delivered too. A further EvUCESetupCommon goes to CstaAHandleSecondSetup, as
// it does in Delivered. EvUCEReleaseB has a handler of its own, while EvUCEReleaseA takes the
// general one. Unlike ServiceInitiated and Delivered, this state has no CSTA_EV_CSTA_TIMEOUT row,
// so that expiry changes nothing here.
constexpr sStateEvent OriginatedActionTableA[] = {{EvUCEAddrCompl, CstaAOriginatedAddrCompl},
                                                  {EvUCEAnswer, CstaAOriginatedAnswer},
                                                  {EvUCECstaRequest, CstaAOriginatedRequest},
                                                  {EvUCEMWCInfoA, CstaAOriginatedMWCInfoA},
                                                  {EvUCEMWCInfoB, CstaAOriginatedMWCInfoB},
                                                  {EvUCEReleaseB, CstaAOriginatedHandleReleaseB},
                                                  {EvUCEProgressB, CstaAHandleProgress},
                                                  {EvUCESetupCommon, CstaAHandleSecondSetup},
                                                  {EvUCECstaInfo, CstaAOriginatedCstaInfo},
                                                  {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                  {EvUCEReleaseA, CstaAHandleRelease},
                                                  {EvUCEReleaseAckA, CstaAHandleRelease},
                                                  {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                                  {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                                  {EvUCEReleaseReqS, CstaAHandleReleaseReqS},
                                                  CSTA_CATCH_ALL};
// The answer handler returns Established, the answered state that still waits for media, or -1 for
// no change. The EvUCECstaInfo and EvUCECmsInfo handlers also serve the B side's Delivered table,
// so an edit to either reaches both sides; the MWC handlers are the A side's own. EvUCEReleaseB
// has no row and falls to the catch-all, whereas EvUCEReleaseReqB is handled.
constexpr sStateEvent DeliveredActionTableA[] = {{EvUCECstaRequest, CstaADeliveredRequest},
                                                 {EvUCESetupCommon, CstaAHandleSecondSetup},
                                                 {EvUCEAddrCompl, CstaADeliveredAddrCompl},
                                                 {EvUCEProgressB, CstaAHandleProgress},
                                                 {EvUCEAnswer, CstaADeliveredAnswer},
                                                 {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                 {CSTA_EV_CSTA_TIMEOUT, CstaAHandleAnswerTimeout},
                                                 {EvUCEReleaseA, CstaAHandleRelease},
                                                 {EvUCEReleaseAckA, CstaAHandleRelease},
                                                 {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                                 {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                                 {EvUCEReleaseReqS, CstaAHandleReleaseReqS},
                                                 {EvUCECstaInfo, CstaDeliveredCstaInfo},
                                                 {EvUCEMWCInfoA, CstaADeliveredMWCInfoA},
                                                 {EvUCEMWCInfoB, CstaADeliveredMWCInfoB},
                                                 {EvUCEInformationB, CstaADeliveredUceInfoB},
                                                 {EvUCECmsInfo, CstaDeliveredCmsInfo},
                                                 CSTA_CATCH_ALL};
// The MWC handlers are written by role, not by letter: for the A side EvUCEMWCInfoA is "my side"
// and EvUCEMWCInfoB the "other side", and the B table swaps the two. A clear-connection request
// ends in Releasing or leaves the state, which is why CstaEstablishedRequest stands in
// kAlwaysStoringRequests. EvUCECstaTimeout shares its handler with Holding, Held and Conferencing
// on both sides.
constexpr sStateEvent EstablishedActionTableA[] = {{EvUCECstaRequest, CstaEstablishedRequest},
                                                   {EvUCEReleaseA, CstaAEstablishedReleaseA},
                                                   {EvUCEReleaseAckA, CstaAHandleRelease},
                                                   {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                                   {EvUCETpccResp, CstaEstablishedTpccResp},
                                                   {EvUCECstaInfo, CstaAEstablishedCstaInfo},
                                                   {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                   {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                                   {EvUCEReleaseB, CstaAHandleReleaseB},
                                                   {EvUCEReleaseReqS, CstaAHandleReleaseReqS},
                                                   {EvUCEMWCInfoA, CstaEstablishedMWCInfoMySide},
                                                   {EvUCEMWCInfoB, CstaEstablishedMWCInfoOtherSide},
                                                   {EvUCECmsInfo, CstaAEstablishedCMSInfo},
                                                   {EvUCECstaTimeout, CstaConferencingTimeout},
                                                   CSTA_CATCH_ALL};
// The release of the B leg runs CstaASilmHandleReleaseB, which the suspended, whisper and
// in-progress monitor tables of this side use as well. There is no row for EvUCEReleaseReqA,
// EvUCEReleaseReqB, EvUCEReleaseReqS or the send-event timer, so those events meet the catch-all
// while the monitor runs.
constexpr sStateEvent InSilentMonitorActionTableA[] = {{EvUCECstaRequest, CstaAInSilentMonitorRequest},
                                                       {EvUCEReleaseAckA, CstaAHandleRelease},
                                                       {EvUCECstaInfo, CstaAInSilentMonitorCstaInfo},
                                                       {EvUCETpccResp, CstaAInSilentMonitorTpccResp},
                                                       {EvUCEMWCInfoA, CstaAInSilentMonitorMWCInfoA},
                                                       {EvUCEReleaseB, CstaASilmHandleReleaseB},
                                                       CSTA_CATCH_ALL};
// Lists the same fourteen events as the Established table, so a row added to one is worth checking
// against the other. The request, third-party response, MWC and CMS handlers are shared with the B
// side's Holding table; EvUCEReleaseA and EvUCECstaInfo have handlers for the A side alone.
constexpr sStateEvent HoldingActionTableA[] = {{EvUCECstaRequest, CstaHoldingRequest},
                                               {EvUCEReleaseA, CstaAHoldingReleaseA},
                                               {EvUCEReleaseAckA, CstaAHandleRelease},
                                               {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                               {EvUCETpccResp, CstaHoldingTpccResp},
                                               {EvUCECstaInfo, CstaAHoldingCstaInfo},
                                               {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                               {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                               {EvUCEReleaseB, CstaAHandleReleaseB},
                                               {EvUCEReleaseReqS, CstaAHandleReleaseReqS},
                                               {EvUCEMWCInfoA, CstaHoldingMWCInfoMySide},
                                               {EvUCEMWCInfoB, CstaHoldingMWCInfoOtherSide},
                                               {EvUCECmsInfo, CstaHoldingCMSInfo},
                                               {EvUCECstaTimeout, CstaConferencingTimeout},
                                               CSTA_CATCH_ALL};
// Takes the events of the Holding table except EvUCEReleaseA, which has no row here and therefore
// changes nothing through this table. EvUCEReleaseB is still handled. Its EvUCECstaInfo handler is
// common to both sides, where Holding has one for each side.
constexpr sStateEvent HeldActionTableA[] = {{EvUCECstaRequest, CstaHeldRequest},
                                            {EvUCEReleaseAckA, CstaAHandleRelease},
                                            {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                            {EvUCETpccResp, CstaHeldTpccResp},
                                            {EvUCECstaInfo, CstaHeldCstaInfo},
                                            {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                            {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                            {EvUCEReleaseB, CstaAHandleReleaseB},
                                            {EvUCEReleaseReqS, CstaAHandleReleaseReqS},
                                            {EvUCEMWCInfoA, CstaHeldMWCInfoMySide},
                                            {EvUCEMWCInfoB, CstaHeldMWCInfoOtherSide},
                                            {EvUCECmsInfo, CstaHeldCMSInfo},
                                            {EvUCECstaTimeout, CstaConferencingTimeout},
                                            CSTA_CATCH_ALL};
// Compared with the running silent monitor this table drops EvUCEMWCInfoA, so such a report is
// left to the catch-all while the monitor is suspended. Request, CSTA information and third-party
// response have handlers of their own; the two release rows are the shared ones.
constexpr sStateEvent SilmSuspendedActionTableA[] = {{EvUCECstaRequest, CstaASilmSuspendedRequest},
                                                     {EvUCEReleaseAckA, CstaAHandleRelease},
                                                     {EvUCECstaInfo, CstaASilmSuspendedCstaInfo},
                                                     {EvUCETpccResp, CstaASilmSuspendedTpccResp},
                                                     {EvUCEReleaseB, CstaASilmHandleReleaseB},
                                                     CSTA_CATCH_ALL};
// Answers the same six events as the silent-monitor table. Only the two release rows share their
// handlers with it; the other four run whisper versions, so a correction made for one kind of
// monitoring does not reach the other by itself.
constexpr sStateEvent InWhisperMonitorActionTableA[] = {{EvUCECstaRequest, CstaAInWhisperMonitorRequest},
                                                        {EvUCEReleaseAckA, CstaAHandleRelease},
                                                        {EvUCECstaInfo, CstaAInWhisperMonitorCstaInfo},
                                                        {EvUCETpccResp, CstaAInWhisperMonitorTpccResp},
                                                        {EvUCEMWCInfoA, CstaAInWhisperMonitorMWCInfoA},
                                                        {EvUCEReleaseB, CstaASilmHandleReleaseB},
                                                        CSTA_CATCH_ALL};
// Both release acknowledgements run CstaAHandleRelease, which returns Idle, the transfer-response
// wait or -1. EvUCEReleaseA, EvUCEReleaseB and EvUCEMWCInfoB have no row and go to the catch-all.
// The EvUCEReleaseReqS row matters further down: kAlwaysStoringInState names this handler for this
// state alone, so exchanging it here changes the answer of CstaRowAlwaysStores.
constexpr sStateEvent ReleasingActionTableA[] = {CSTA_CLEAR_ONLY,
                                                 {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                                 {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                                 {EvUCEReleaseAckA, CstaAHandleRelease},
                                                 {EvUCEReleaseAckB, CstaAHandleRelease},
                                                 {EvUCEMWCInfoA, CstaAReleasingMWCInfoA},
                                                 {EvUCECstaInfo, CstaAReleasingCstaInfo},
                                                 {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                 {EvUCEReleaseReqS, CstaAHandleReleaseReqS},
                                                 CSTA_CATCH_ALL};
// The transfer has a timer event of its own, EvUCECstaTransferringTimer, with a separate handler
// for each side; it is not the EvUCECstaTimeout of the conferencing states. EvUCEReleaseA and
// EvUCEReleaseReqS also get transfer-specific handlers instead of the general ones. EvUCEReleaseB
// has no row. The CMS and CSTA information handlers are common to both sides.
constexpr sStateEvent TransferringActionTableA[] = {{EvUCECstaRequest, CstaATransferringRequest},
                                                    {EvUCEReleaseA, CstaATransferringReleaseA},
                                                    {EvUCEReleaseReqS, CstaATransferringReleaseReqS},
                                                    {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                                    {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                                    {EvUCEMWCInfoB, CstaATransferringMWCInfoB},
                                                    {EvUCEMWCInfoA, CstaATransferringMWCInfoA},
                                                    {EvUCEReleaseAckA, CstaAHandleRelease},
                                                    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                    {EvUCECmsInfo, CstaTransferringCMSInfo},
                                                    {EvUCECstaInfo, CstaTransferringCSTAInfo},
                                                    {EvUCECstaTransferringTimer, CstaATransferringTimeout},
                                                    CSTA_CATCH_ALL};
// Of the MWC reports only the A side's own is listed; EvUCEMWCInfoB goes to the catch-all. The
// same holds for EvUCEReleaseA, EvUCEReleaseB and EvUCEReleaseReqS, so from the release family
// this state acts on the acknowledgement of A and the requests of A and B.
constexpr sStateEvent ConferencingActionTableA[] = {{EvUCECstaRequest, CstaAConferencingRequest},
                                                    {EvUCEMWCInfoA, CstaAConferencingMWCInfoA},
                                                    {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                                    {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                                    {EvUCEReleaseAckA, CstaAHandleRelease},
                                                    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                    {EvUCECstaInfo, CstaAConferencingCstaInfo},
                                                    {EvUCETpccResp, CstaConferencingTpccResp},
                                                    {EvUCECmsInfo, CstaAConferencingCMSInfo},
                                                    {EvUCECstaTimeout, CstaConferencingTimeout},
                                                    CSTA_CATCH_ALL};
// The acknowledgement goes to CstaTerminatingReleaseAck and not to CstaAHandleRelease, so a change
// to the general release does not touch this state. No release request and no send-event expiry
// has a row. The MWC rows follow the my-side and other-side pairing, so they are swapped in the B
// table.
constexpr sStateEvent TerminatingActionTableA[] = {CSTA_CLEAR_ONLY,
                                                   {EvUCEMWCInfoA, CstaTerminatingMWCInfoMySide},
                                                   {EvUCEMWCInfoB, CstaTerminatingMWCInfoOtherSide},
                                                   {EvUCEReleaseAckA, CstaTerminatingReleaseAck},
                                                   {EvUCECstaInfo, CstaTerminatingCstaInfo},
                                                   {EvUCEReleaseB, CstaTerminatingReleaseB},
                                                   CSTA_CATCH_ALL};
// CSTA_GENDGTS_COMMON supplies five rows; the release request of the other side is added by hand,
// which for A is EvUCEReleaseReqB. EvUCEReleaseReqA is therefore not handled in any of the seven
// digit tables of this side. The state waits for the media server's response, and EvUCECstaTimeout
// covers a response that does not come.
constexpr sStateEvent GenDgtsInitConfActionTableA[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqB, CstaGenDgtsHandleRelease},
    {EvUCEMediaSrvrResp, CstaInitConfMediaSvrResp}, {EvUCECstaTimeout, CstaGenDgtsConfMSRespTimeout},
    CSTA_CATCH_ALL};
// Media information from either leg runs the same handler, so the row itself does not tell which
// leg reported first. A media-server response or an EvUCECstaTimeout has no row in this state and
// goes to the catch-all.
constexpr sStateEvent GenDgtsWaitFirstMediaInfActionTableA[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqB, CstaGenDgtsHandleRelease},
    {EvUCEMediaInfoA, CstaWaitFirstMediaInfMediaInfo}, {EvUCEMediaInfoB, CstaWaitFirstMediaInfMediaInfo},
    CSTA_CATCH_ALL};
// Besides the second media information this state takes a media-server response, and its timeout
// handler is the one of the conference set-up state. A change to CstaGenDgtsConfMSRespTimeout thus
// has to suit both states on both sides.
constexpr sStateEvent GenDgtsWaitSecondMediaInfActionTableA[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqB, CstaGenDgtsHandleRelease},
    {EvUCEMediaInfoA, CstaWaitSecondMediaInfMediaInfo}, {EvUCEMediaInfoB, CstaWaitSecondMediaInfMediaInfo},
    {EvUCEMediaSrvrResp, CstaWaitSecondMediaInfMediaSvrResp}, {EvUCECstaTimeout, CstaGenDgtsConfMSRespTimeout},
    CSTA_CATCH_ALL};
// Beyond the rows common to digit generation and the release request, the only event taken is
// EvUCECstaTimeout. A media-server response or media information that arrives now is left to the
// catch-all, so the expiry is what carries the sequence on from here.
constexpr sStateEvent GenDgtsConfConnActionTableA[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqB, CstaGenDgtsHandleRelease},
    {EvUCECstaTimeout, CstaConfConnTimeout},
    CSTA_CATCH_ALL};
// Response and timeout have handlers of their own here, separate from those of the conference
// set-up, since the same two events mean something else while digits are being sent.
constexpr sStateEvent GenDgtsTransmittingActionTableA[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqB, CstaGenDgtsHandleRelease},
    {EvUCEMediaSrvrResp, CstaTransmittingMediaSvrResp}, {EvUCECstaTimeout, CstaTransmittingTimeout},
    CSTA_CATCH_ALL};
// Waits for the media-server response alone. There is no EvUCECstaTimeout row, so an expiry that
// arrives in this state changes nothing.
constexpr sStateEvent GenDgtsWaitConfRlsActionTableA[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqB, CstaGenDgtsHandleRelease},
    {EvUCEMediaSrvrResp, CstaWaitConfRlsMediaSvrResp},
    CSTA_CATCH_ALL};
// Holds nothing but the common rows, the release request of the other side and the catch-all.
// Media information, media-server responses and EvUCECstaTimeout are all left alone, so requests,
// CSTA information, releases and the send-event expiry are the events that act here.
constexpr sStateEvent GenDgtsReceivingActionTableA[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqB, CstaGenDgtsHandleRelease},
    CSTA_CATCH_ALL};
// The MWC handlers and the CMS handler are also those of the HoldingQueued table, so queue changes
// must suit a queued call whether or not it is being held. EvUCEReleaseA, EvUCEReleaseB and
// EvUCEReleaseReqS have no row in either state.
constexpr sStateEvent HuntGroupQueuedActionTableA[] = {
    {EvUCECstaRequest, CstaAHuntGroupQueuedRequest},
    {EvUCECstaInfo, CstaAHuntGroupQueuedCstaInfo},
    {EvUCEMWCInfoA, CstaAHandleQueuedMWCInfoA},
    {EvUCEMWCInfoB, CstaAHandleQueuedMWCInfoB},
    {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
    {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
    {EvUCEReleaseAckA, CstaAHandleRelease},
    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
    {EvUCECmsInfo, CstaHuntGroupQueuedCMSInfo},
    CSTA_CATCH_ALL};
// CstaAHandleRelease can bring the side here, so this state may be entered from a release
// acknowledgement. The next EvUCEReleaseAckA then goes to a handler made for this wait and not
// back to CstaAHandleRelease. The two releases have handlers of their own, and the release
// requests have no row. Request, CMS, CSTA information and answer handlers are common to both
// sides.
constexpr sStateEvent WaitTransferRespActionTableA[] = {
    {EvUCECstaRequest, CstaWaitTransferRespRequest},
    {EvUCEMWCInfoA, CstaWaitTransferRespMWCInfoMySide},
    {EvUCEMWCInfoB, CstaWaitTransferRespMWCInfoOtherSide},
    {EvUCEReleaseA, CstaAWaitTransferRespReleaseA},
    {EvUCEReleaseB, CstaAWaitTransferRespReleaseB},
    {EvUCEReleaseAckA, CstaWaitTransferRespReleaseAckMySide},
    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
    {EvUCECmsInfo, CstaWaitTransferRespCMSInfo},
    {EvUCEAnswer, CstaWaitTransferRespAnswer},
    {EvUCECstaInfo, CstaWaitTransferCstaInfo},
    CSTA_CATCH_ALL};
// The setup handler of ServiceInitiated is one way into this state. A routing response is the
// awaited event. Neither EvUCEReleaseAckA nor EvUCECstaInfo has a row here, while the B side's
// table lists both; on the other hand this table lists the release requests and the send-event
// timer, which the B table leaves out.
constexpr sStateEvent WaitingRoutingRespActionTableA[] = {
    CSTA_CLEAR_ONLY, {EvUCERoutingResponse, CstaAHandleRoutingResponse},
    {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
    {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
    CSTA_CATCH_ALL};
// EvUCEMWCInfoB borrows the handler of the Delivered state, so that handler must cope with a side
// that is still being redirected. The EvUCEReleaseReqS row is the case that keeps
// CstaAHandleReleaseReqS off the unconditional list further down: for a hunt-group pilot's failure
// it returns the side's previous state, whatever that was.
constexpr sStateEvent HuntGroupRedirectActionTableA[] = {CSTA_CLEAR_ONLY,
                                                         {EvUCECstaInfo, CstaAHuntGroupRedirectInfo},
                                                         {EvUCESetupCommon, CstaAHuntGroupRedirectSetup},
                                                         {EvUCEProgressB, CstaAHandleProgress},
                                                         {EvUCEReleaseAckA, CstaAHandleRelease},
                                                         {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                                         {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                                         {EvUCEReleaseReqS, CstaAHandleReleaseReqS},
                                                         {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                         {EvUCECmsInfo, CstaHuntGroupRedirectCmsInfo},
                                                         {EvUCEMWCInfoB, CstaADeliveredMWCInfoB},
                                                         CSTA_CATCH_ALL};
// Requests and the CSTA and MWC reports have handlers written for the time the change is under
// way, and both legs' MWC reports are told apart. The release rows are the general ones of this
// side. The send-event timer, EvUCEReleaseA, EvUCEReleaseB and EvUCEReleaseReqS are left to the
// catch-all.
constexpr sStateEvent SilMonChangeConInfoInProgressActionTableA[] = {
    {EvUCECstaRequest, CstaASilMonChangeConInfoInProgressRequest},
    {EvUCECstaInfo, CstaASilMonChangeConInfoInProgressInfo},
    {EvUCEMWCInfoA, CstaASilMonChangeConInfoInProgressMWCInfoA},
    {EvUCEMWCInfoB, CstaASilMonChangeConInfoInProgressMWCInfoB},
    {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
    {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
    {EvUCEReleaseAckA, CstaAHandleRelease},
    CSTA_CATCH_ALL};
// Both MWC events run one handler that the B side uses too, so nothing in the row says which side
// or leg is meant. The tables of the two sides differ only in the release row: EvUCEReleaseAckA
// with the A handler here, EvUCEReleaseAckB with the B handler there.
constexpr sStateEvent ParkRecallInProgressActionTableA[] = {CSTA_CLEAR_ONLY,
                                                             {EvUCEMWCInfoA, CstaParkRecallInProgressMWCInfo},
                                                             {EvUCEMWCInfoB, CstaParkRecallInProgressMWCInfo},
                                                             {EvUCECmsInfo, CstaParkRecallInProgressCMSInfo},
                                                             {EvUCEReleaseAckA, CstaAHandleRelease},
                                                             CSTA_CATCH_ALL};
// Entered when an answer was accepted before the media was ready. EvUCECstaInfo can complete the
// answer, giving Established, Holding or Held, or it returns -1 and the wait goes on;
// CSTA_EV_CSTA_TIMEOUT has a row for a wait that lasts too long. EvUCEAnswer itself has no row, so
// a second answer changes nothing.
constexpr sStateEvent AnsweredWaitForMediaActionTableA[] = {CSTA_CLEAR_ONLY,
                                                            {EvUCEReleaseAckA, CstaAHandleRelease},
                                                            {EvUCECstaInfo, CstaAnsweredWaitForMediaCstaInfo},
                                                            {EvUCEMWCInfoA, CstaAnsweredWaitForMediaMWCInfo},
                                                            {EvUCEMWCInfoB, CstaAnsweredWaitForMediaMWCInfo},
                                                            {CSTA_EV_CSTA_TIMEOUT, CstaAnsweredWaitForMediaTimeout},
                                                            {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                            {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                                            {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                                            CSTA_CATCH_ALL};
// Apart from the clear-connection request only EvUCEReleaseAckA is acted on. Whatever else still
// arrives after the transfer has timed out, such as an MWC report or a release request, leaves the
// side as it is.
constexpr sStateEvent TransferTimeoutActionTableA[] = {
    CSTA_CLEAR_ONLY, {EvUCEReleaseAckA, CstaTransferTimeoutRelAckA}, CSTA_CATCH_ALL};
// Reached from Idle, where CstaAIdleSetupRequest returns MakeCall, this state or -1. MWC report,
// CSTA information and EvUCECstaTimeout each have a handler for the wait. Releases,
// acknowledgement and release requests of every listed kind take the general handlers, so the wait
// can be broken off in each of those ways; the send-event timer has no row.
constexpr sStateEvent CallBackWaitForCCSResponseActionTableA[] = {
    CSTA_CLEAR_ONLY,
    {EvUCEMWCInfoA, CstaACallBackWaitForCCSResponseMWCInfo},
    {EvUCECstaInfo, CstaACallBackWaitForCCSResponseCstaInfo},
    {EvUCECstaTimeout, CstaACallBackWaitForCCSResponseTimeout},
    {EvUCEReleaseA, CstaAHandleRelease},
    {EvUCEReleaseB, CstaAHandleRelease},
    {EvUCEReleaseAckA, CstaAHandleRelease},
    {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
    {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
    {EvUCEReleaseReqS, CstaAHandleReleaseReqS},
    CSTA_CATCH_ALL};
// Waits for either a CMS or a CSTA report, with handlers common to both sides. The only release
// event listed is the acknowledgement of the side's own leg: EvUCEReleaseAckA here,
// EvUCEReleaseAckB in the B table.
constexpr sStateEvent WaitCPUCompleteActionTableA[] = {
    CSTA_CLEAR_ONLY, {EvUCECmsInfo, CstaWaitCPUCompleteCMSInfo}, {EvUCECstaInfo, CstaWaitCPUCompleteCstaInfo},
    {EvUCEReleaseAckA, CstaAHandleRelease}, CSTA_CATCH_ALL};
// A release of either leg runs one recall handler shared by both sides, and either acknowledgement
// runs the general release of this side. EvUCEReleaseReqS, the MWC reports and the send-event
// timer have no row, so they do not disturb the recall.
constexpr sStateEvent RecallingActionTableA[] = {CSTA_CLEAR_ONLY,
                                                 {EvUCECstaInfo, CstaRecallingCstaInfo},
                                                 {EvUCECmsInfo, CstaRecallingCMSInfo},
                                                 {EvUCETpccResp, CstaRecallingTpccResp},
                                                 {EvUCEReleaseA, CstaRecallingReleaseAorB},
                                                 {EvUCEReleaseB, CstaRecallingReleaseAorB},
                                                 {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
                                                 {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
                                                 {EvUCEReleaseAckA, CstaAHandleRelease},
                                                 {EvUCEReleaseAckB, CstaAHandleRelease},
                                                 CSTA_CATCH_ALL};
// While the monitor is being set up EvUCEReleaseReqS is taken, but EvUCEReleaseReqA and
// EvUCEReleaseReqB have no row. The release of the B leg uses the same handler as the running
// monitor states, which therefore also has to deal with a monitor that has not started yet.
constexpr sStateEvent SilmInProgressActionTableA[] = {CSTA_CLEAR_ONLY,
                                                      {EvUCEReleaseReqS, CstaAHandleReleaseReqS},
                                                      {EvUCEReleaseAckA, CstaAHandleRelease},
                                                      {EvUCECstaInfo, CstaASilmInProgressCstaInfo},
                                                      {EvUCEMWCInfoA, CstaASilmInProgressMWCInfoA},
                                                      {EvUCECmsInfo, CstaASilmInProgressCMSInfo},
                                                      {EvUCEReleaseB, CstaASilmHandleReleaseB},
                                                      CSTA_CATCH_ALL};
// Differs from the HuntGroupQueued table only in the handlers for EvUCECstaRequest and
// EvUCECstaInfo; the remaining rows are the same events with the same handlers. A row changed in
// one of the two tables usually needs a look at the other.
constexpr sStateEvent HoldingQueuedActionTableA[] = {
    {EvUCECstaRequest, CstaAHoldingQueuedRequest},
    {EvUCECstaInfo, CstaAHoldingQueuedCstaInfo},
    {EvUCEMWCInfoA, CstaAHandleQueuedMWCInfoA},
    {EvUCEMWCInfoB, CstaAHandleQueuedMWCInfoB},
    {EvUCEReleaseReqB, CstaAHandleReleaseReqB},
    {EvUCEReleaseReqA, CstaAHandleReleaseReqA},
    {EvUCEReleaseAckA, CstaAHandleRelease},
    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
    {EvUCECmsInfo, CstaHuntGroupQueuedCMSInfo},
    CSTA_CATCH_ALL};

// B-side action tables.
constexpr sStateEvent IdleActionTableB[] = {{EvUCECstaRequest, CstaBIdleRequest},
                                            {EvUCESetupCommon, CstaBIdleSetup},
                                            {EvUCECstaInfo, CstaBIdleCstaInfo},
                                            {EvUCEAddrCompl, CstaBIdleAddrCompl},
                                            {EvUCEAnswer, CstaBIdleAnswer},
                                            {EvUCEInformationB, CstaBHandleUceInfoB},
                                            {EvUCEMWCInfoA, CstaBIdleMWCInfoA},
                                            {EvUCESetupConfim, CstaBIdleSetupConfirm},
                                            {EvUCESetupAck, CstaBIdleSetupAck},
                                            {EvUCEProgressB, CstaBIdleProgressB},
                                            {EvUCERoutingResponse, CstaBHandleRoutingResponse},
                                            {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                            {CSTA_EV_CSTA_TIMEOUT, CstaBIdleYrvoTimeout},
                                            {EvUCEReleaseAckA, CstaBHandleRelease},
                                            {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                            {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                            {EvUCEReleaseReqS, CstaBHandleReleaseReqS},
                                            CSTA_CATCH_ALL};
// Answering uses CstaBDeliveredAnswer, which the B side's Held and AnsCallWaitRelease tables
// share; it returns Established, the wait for media or -1. Both acknowledgements are handled,
// where the A side lists EvUCEReleaseAckA alone. EvUCEReleaseA has a row but EvUCEReleaseB has
// none, the reverse of neither side's other tables, so check each release event separately. No
// setup is taken here.
constexpr sStateEvent DeliveredActionTableB[] = {{EvUCECstaRequest, CstaBDeliveredRequest},
                                                 {EvUCEAddrCompl, CstaBHandleAddrCompl},
                                                 {EvUCEAnswer, CstaBDeliveredAnswer},
                                                 {CSTA_EV_CSTA_TIMEOUT, CstaBDeliveredYrvoTimeout},
                                                 {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                 {EvUCEReleaseAckA, CstaBHandleRelease},
                                                 {EvUCEReleaseAckB, CstaBHandleRelease},
                                                 {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                                 {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                 {EvUCEReleaseA, CstaBHandleReleaseA},
                                                 {EvUCEReleaseReqS, CstaBHandleReleaseReqS},
                                                 {EvUCECstaInfo, CstaDeliveredCstaInfo},
                                                 {EvUCEMWCInfoA, CstaBDeliveredMWCInfoA},
                                                 {EvUCEMWCInfoB, CstaBDeliveredMWCInfoB},
                                                 {EvUCECmsInfo, CstaDeliveredCmsInfo},
                                                 {EvUCEInformationB, CstaBDeliveredUceInfoB},
                                                 CSTA_CATCH_ALL};
// The MWC rows are swapped against the A table: EvUCEMWCInfoB is "my side" here. A release of the
// B leg goes to CstaBEstablishedReleaseB, whose result is Releasing on every path.
// EvUCEReleaseReqS has no row, although the A side handles it in this state. The request handler
// is common to both sides, so its clear-connection entry in kAlwaysStoringRequests covers this
// table as well.
constexpr sStateEvent EstablishedActionTableB[] = {{EvUCECstaRequest, CstaEstablishedRequest},
                                                   {EvUCEReleaseA, CstaBEstablishedReleaseA},
                                                   {EvUCEReleaseB, CstaBEstablishedReleaseB},
                                                   {EvUCEReleaseAckA, CstaBHandleRelease},
                                                   {EvUCEReleaseAckB, CstaBHandleRelease},
                                                   {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                                   {EvUCETpccResp, CstaEstablishedTpccResp},
                                                   {EvUCECstaInfo, CstaBEstablishedCstaInfo},
                                                   {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                   {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                   {EvUCEMWCInfoB, CstaEstablishedMWCInfoMySide},
                                                   {EvUCEMWCInfoA, CstaEstablishedMWCInfoOtherSide},
                                                   {EvUCECmsInfo, CstaBEstablishedCMSInfo},
                                                   {EvUCECstaTimeout, CstaConferencingTimeout},
                                                   CSTA_CATCH_ALL};
// EvUCEReleaseA goes to the general CstaBHandleReleaseA, while Established has a handler of its
// own for it. EvUCEReleaseB and EvUCEReleaseReqS have no row here. Both acknowledgements lead to
// CstaBHandleRelease, which returns Idle or -1.
constexpr sStateEvent HoldingActionTableB[] = {{EvUCECstaRequest, CstaHoldingRequest},
                                               {EvUCEReleaseAckA, CstaBHandleRelease},
                                               {EvUCEReleaseAckB, CstaBHandleRelease},
                                               {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                               {EvUCETpccResp, CstaHoldingTpccResp},
                                               {EvUCECstaInfo, CstaBHoldingCstaInfo},
                                               {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                               {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                               {EvUCEReleaseA, CstaBHandleReleaseA},
                                               {EvUCEMWCInfoB, CstaHoldingMWCInfoMySide},
                                               {EvUCEMWCInfoA, CstaHoldingMWCInfoOtherSide},
                                               {EvUCECmsInfo, CstaHoldingCMSInfo},
                                               {EvUCECstaTimeout, CstaConferencingTimeout},
                                               CSTA_CATCH_ALL};
// Unlike the A side's Held table and both Holding tables, this one takes EvUCEAnswer, with the
// answer handler of Delivered: a B side can be marked held before its answer arrives. It also has
// the EvUCEReleaseReqS row that Holding and Established lack on this side. The remaining shared
// handlers are the role-based ones, with the MWC pair swapped for B.
constexpr sStateEvent HeldActionTableB[] = {{EvUCECstaRequest, CstaHeldRequest},
                                            {EvUCEAnswer, CstaBDeliveredAnswer},
                                            {EvUCEReleaseAckA, CstaBHandleRelease},
                                            {EvUCEReleaseAckB, CstaBHandleRelease},
                                            {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                            {EvUCETpccResp, CstaHeldTpccResp},
                                            {EvUCECstaInfo, CstaHeldCstaInfo},
                                            {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                            {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                            {EvUCEReleaseA, CstaBHandleReleaseA},
                                            {EvUCEReleaseReqS, CstaBHandleReleaseReqS},
                                            {EvUCEMWCInfoB, CstaHeldMWCInfoMySide},
                                            {EvUCEMWCInfoA, CstaHeldMWCInfoOtherSide},
                                            {EvUCECmsInfo, CstaHeldCMSInfo},
                                            {EvUCECstaTimeout, CstaConferencingTimeout},
                                            CSTA_CATCH_ALL};
// EvUCEReleaseReqS has a handler for this state instead of CstaBHandleReleaseReqS, so the
// Releasing entry in kAlwaysStoringInState speaks for the A side alone. Both MWC reports are
// handled separately here, whereas the A table lists only EvUCEMWCInfoA. EvUCEReleaseA and
// EvUCEReleaseB end in the catch-all.
constexpr sStateEvent ReleasingActionTableB[] = {CSTA_CLEAR_ONLY,
                                                 {EvUCEReleaseReqS, CstaBReleasingReleaseReqS},
                                                 {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                 {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                                 {EvUCEReleaseAckA, CstaBHandleRelease},
                                                 {EvUCEReleaseAckB, CstaBHandleRelease},
                                                 {EvUCEMWCInfoA, CstaBReleasingMWCInfoA},
                                                 {EvUCEMWCInfoB, CstaBReleasingMWCInfoB},
                                                 {EvUCECstaInfo, CstaBReleasingCstaInfo},
                                                 {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                 CSTA_CATCH_ALL};
// Address-complete and answer are taken here but not in the A table; the address-complete uses the
// handler of Delivered, the answer one made for the transfer. Neither EvUCEReleaseA nor
// EvUCEReleaseB has a row, so the release requests, EvUCEReleaseAckA and the transfer timer are
// the events that can break the transfer off, besides a request.
constexpr sStateEvent TransferringActionTableB[] = {{EvUCECstaRequest, CstaBTransferringRequest},
                                                    {EvUCEReleaseReqS, CstaBTransferringReleaseReqS},
                                                    {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                    {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                                    {EvUCEMWCInfoA, CstaBTransferringMWCInfoA},
                                                    {EvUCEMWCInfoB, CstaBTransferringMWCInfoB},
                                                    {EvUCEReleaseAckA, CstaBHandleRelease},
                                                    {EvUCEAddrCompl, CstaBHandleAddrCompl},
                                                    {EvUCEAnswer, CstaBTransferringAnswer},
                                                    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                    {EvUCECmsInfo, CstaTransferringCMSInfo},
                                                    {EvUCECstaInfo, CstaTransferringCSTAInfo},
                                                    {EvUCECstaTransferringTimer, CstaBTransferringTimeout},
                                                    CSTA_CATCH_ALL};
// The MWC row is mirrored, with EvUCEMWCInfoB as the report of the side's own leg, but the
// acknowledgement is not: both sides act on EvUCEReleaseAckA, and EvUCEReleaseAckB goes to the
// catch-all. Request, CSTA and CMS handlers are separate for each side; third-party response and
// timeout are common.
constexpr sStateEvent ConferencingActionTableB[] = {{EvUCECstaRequest, CstaBConferencingRequest},
                                                    {EvUCEMWCInfoB, CstaBConferencingMWCInfoB},
                                                    {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                    {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                                    {EvUCEReleaseAckA, CstaBHandleRelease},
                                                    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                    {EvUCECstaInfo, CstaBConferencingCstaInfo},
                                                    {EvUCETpccResp, CstaConferencingTpccResp},
                                                    {EvUCECmsInfo, CstaBConferencingCMSInfo},
                                                    {EvUCECstaTimeout, CstaConferencingTimeout},
                                                    CSTA_CATCH_ALL};
// MWC pair and acknowledgement are mirrored, so EvUCEReleaseAckB ends the state here.
// EvUCEReleaseB is not mirrored: both sides list the same event with the same handler, and
// EvUCEReleaseA has a row in neither table.
constexpr sStateEvent TerminatingActionTableB[] = {CSTA_CLEAR_ONLY,
                                                   {EvUCEMWCInfoB, CstaTerminatingMWCInfoMySide},
                                                   {EvUCEMWCInfoA, CstaTerminatingMWCInfoOtherSide},
                                                   {EvUCEReleaseB, CstaTerminatingReleaseB},
                                                   {EvUCEReleaseAckB, CstaTerminatingReleaseAck},
                                                   {EvUCECstaInfo, CstaTerminatingCstaInfo},
                                                   CSTA_CATCH_ALL};
// The seven digit tables of this side repeat the A tables handler for handler. The one difference
// is the release request of the other side, which is EvUCEReleaseReqA here, so EvUCEReleaseReqB is
// the request that has no row. A handler added to a digit state normally belongs in both its
// tables.
constexpr sStateEvent GenDgtsInitConfActionTableB[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqA, CstaGenDgtsHandleRelease},
    {EvUCEMediaSrvrResp, CstaInitConfMediaSvrResp}, {EvUCECstaTimeout, CstaGenDgtsConfMSRespTimeout},
    CSTA_CATCH_ALL};
// As on the A side, the handler is the same for both legs' media information, and no timeout row
// exists for this wait.
constexpr sStateEvent GenDgtsWaitFirstMediaInfActionTableB[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqA, CstaGenDgtsHandleRelease},
    {EvUCEMediaInfoA, CstaWaitFirstMediaInfMediaInfo}, {EvUCEMediaInfoB, CstaWaitFirstMediaInfMediaInfo},
    CSTA_CATCH_ALL};
// Together with the conference set-up table this is the second user of
// CstaGenDgtsConfMSRespTimeout on this side; the media-server response has a handler for this
// state.
constexpr sStateEvent GenDgtsWaitSecondMediaInfActionTableB[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqA, CstaGenDgtsHandleRelease},
    {EvUCEMediaInfoA, CstaWaitSecondMediaInfMediaInfo}, {EvUCEMediaInfoB, CstaWaitSecondMediaInfMediaInfo},
    {EvUCEMediaSrvrResp, CstaWaitSecondMediaInfMediaSvrResp}, {EvUCECstaTimeout, CstaGenDgtsConfMSRespTimeout},
    CSTA_CATCH_ALL};
// Only the expiry leads on from this state, apart from the common rows and the release request.
constexpr sStateEvent GenDgtsConfConnActionTableB[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqA, CstaGenDgtsHandleRelease},
    {EvUCECstaTimeout, CstaConfConnTimeout},
    CSTA_CATCH_ALL};
// A response during sending and a missing one are told apart by event: EvUCEMediaSrvrResp against
// EvUCECstaTimeout.
constexpr sStateEvent GenDgtsTransmittingActionTableB[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqA, CstaGenDgtsHandleRelease},
    {EvUCEMediaSrvrResp, CstaTransmittingMediaSvrResp}, {EvUCECstaTimeout, CstaTransmittingTimeout},
    CSTA_CATCH_ALL};
// The media-server response has a row, the timeout has none, just as for A.
constexpr sStateEvent GenDgtsWaitConfRlsActionTableB[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqA, CstaGenDgtsHandleRelease},
    {EvUCEMediaSrvrResp, CstaWaitConfRlsMediaSvrResp},
    CSTA_CATCH_ALL};
// With no media or timeout row, the state lasts until a request, CSTA information, a release or
// the send-event expiry brings a change.
constexpr sStateEvent GenDgtsReceivingActionTableB[] = {
    CSTA_GENDGTS_COMMON, {EvUCEReleaseReqA, CstaGenDgtsHandleRelease},
    CSTA_CATCH_ALL};
// Same events as the A table. Requests, CSTA information and MWC reports go to handlers of the B
// side, while CstaHuntGroupQueuedCMSInfo serves the queued and holding-queued tables of both
// sides. Note that EvUCEReleaseAckA is the acknowledgement taken here, not EvUCEReleaseAckB.
constexpr sStateEvent HuntGroupQueuedActionTableB[] = {
    {EvUCECstaRequest, CstaBHuntGroupQueuedRequest},
    {EvUCECstaInfo, CstaBHuntGroupQueuedCstaInfo},
    {EvUCEMWCInfoA, CstaBHandleQueuedMWCInfoA},
    {EvUCEMWCInfoB, CstaBHandleQueuedMWCInfoB},
    {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
    {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
    {EvUCEReleaseAckA, CstaBHandleRelease},
    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
    {EvUCECmsInfo, CstaHuntGroupQueuedCMSInfo},
    CSTA_CATCH_ALL};
// The role-based handlers are bound the other way round: EvUCEMWCInfoB and EvUCEReleaseAckB are
// "my side". In addition EvUCEReleaseAckA has a handler of its own, whereas the A table has no row
// for the opposite acknowledgement. EvUCEReleaseB is handled but EvUCEReleaseA is not, while the A
// table handles both.
constexpr sStateEvent WaitTransferRespActionTableB[] = {
    {EvUCECstaRequest, CstaWaitTransferRespRequest},
    {EvUCEMWCInfoA, CstaWaitTransferRespMWCInfoOtherSide},
    {EvUCEMWCInfoB, CstaWaitTransferRespMWCInfoMySide},
    {EvUCEReleaseB, CstaBWaitTransferRespReleaseB},
    {EvUCEReleaseAckA, CstaBWaitTransferRespReleaseAckA},
    {EvUCEReleaseAckB, CstaWaitTransferRespReleaseAckMySide},
    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
    {EvUCECmsInfo, CstaWaitTransferRespCMSInfo},
    {EvUCEAnswer, CstaWaitTransferRespAnswer},
    {EvUCECstaInfo, CstaWaitTransferCstaInfo},
    CSTA_CATCH_ALL};
// The routing row stands before the clear-only row, which makes no difference: the rows have
// different keys, and only the catch-all must come last. CstaBHandleRoutingResponse is also used
// by Idle and HuntGroupRedirect on this side, so it has to work from three states.
constexpr sStateEvent WaitingRoutingRespActionTableB[] = {{EvUCERoutingResponse, CstaBHandleRoutingResponse},
                                                          CSTA_CLEAR_ONLY,
                                                          {EvUCEReleaseAckA, CstaBHandleRelease},
                                                          {EvUCECstaInfo, CstaBWaitingRoutingRespCstaInfo},
                                                          CSTA_CATCH_ALL};
// EvUCEMWCInfoA borrows the handler of the B side's Delivered state, the counterpart of
// EvUCEMWCInfoB on the A side. Address-complete and routing response are taken here and not in the
// A table. Among the release requests only EvUCEReleaseReqB has a row; EvUCEReleaseReqA and
// EvUCEReleaseReqS go to the catch-all.
constexpr sStateEvent HuntGroupRedirectActionTableB[] = {CSTA_CLEAR_ONLY,
                                                         {EvUCECstaInfo, CstaBHuntGroupRedirectCstaInfo},
                                                         {EvUCESetupCommon, CstaBHuntGroupRedirectSetup},
                                                         {EvUCEAddrCompl, CstaBHuntGroupRedirectAddrCompl},
                                                         {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                         {EvUCEReleaseAckA, CstaBHandleRelease},
                                                         {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                         {EvUCEMWCInfoA, CstaBDeliveredMWCInfoA},
                                                         {EvUCECmsInfo, CstaHuntGroupRedirectCmsInfo},
                                                         {EvUCERoutingResponse, CstaBHandleRoutingResponse},
                                                         CSTA_CATCH_ALL};
// Only EvUCEReleaseAckB ends the recall by a release here. EvUCEReleaseAckA, which does so for the
// A side, has no row.
constexpr sStateEvent ParkRecallInProgressActionTableB[] = {CSTA_CLEAR_ONLY,
                                                             {EvUCEMWCInfoA, CstaParkRecallInProgressMWCInfo},
                                                             {EvUCEMWCInfoB, CstaParkRecallInProgressMWCInfo},
                                                             {EvUCECmsInfo, CstaParkRecallInProgressCMSInfo},
                                                             {EvUCEReleaseAckB, CstaBHandleRelease},
                                                             CSTA_CATCH_ALL};
// Shares the three media handlers with the A side and adds EvUCEReleaseAckB, so either leg's
// acknowledgement runs the release. The completed answer may end in Holding or Held as well as
// Established, so code that follows must not take Established for granted.
constexpr sStateEvent AnsweredWaitForMediaActionTableB[] = {CSTA_CLEAR_ONLY,
                                                            {EvUCEReleaseAckA, CstaBHandleRelease},
                                                            {EvUCEReleaseAckB, CstaBHandleRelease},
                                                            {EvUCECstaInfo, CstaAnsweredWaitForMediaCstaInfo},
                                                            {EvUCEMWCInfoA, CstaAnsweredWaitForMediaMWCInfo},
                                                            {EvUCEMWCInfoB, CstaAnsweredWaitForMediaMWCInfo},
                                                            {CSTA_EV_CSTA_TIMEOUT, CstaAnsweredWaitForMediaTimeout},
                                                            {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                            {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                                            {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                            CSTA_CATCH_ALL};
// Identical to the A table, acknowledgement included: the B side too waits for EvUCEReleaseAckA,
// and EvUCEReleaseAckB changes nothing.
constexpr sStateEvent TransferTimeoutActionTableB[] = {
    CSTA_CLEAR_ONLY, {EvUCEReleaseAckA, CstaTransferTimeoutRelAckA}, CSTA_CATCH_ALL};
// One timeout handler serves two different waits, so it must find out for itself which of them ran
// out. Requests are handled in full and not limited to clearing. EvUCEAnswer, EvUCEAddrCompl, the
// MWC reports and EvUCECstaInfo have no row, so news about the call does not move the side while
// it is merely offered.
constexpr sStateEvent OfferedActionTableB[] = {{CSTA_EV_CSTA_TIMEOUT, CstaBOfferedOrYrvoTimeout},
                                               {EvUCEReleaseAckA, CstaBHandleRelease},
                                               {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                               {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                               {EvUCEReleaseReqS, CstaBHandleReleaseReqS},
                                               {EvUCECstaRequest, CstaBOfferedRequest},
                                               {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                               CSTA_CATCH_ALL};
// Used in place of the ordinary Idle table for a hunt group, and much shorter: there is no row for
// address-complete, setup acknowledgement, routing response or CSTA_EV_CSTA_TIMEOUT. Setup,
// request, CSTA information, answer and the MWC report of A have hunt-group handlers; the release
// rows are the general ones of this side.
constexpr sStateEvent HuntGroupIdleActionTableB[] = {{EvUCESetupCommon, CstaBHuntGroupIdleSetup},
                                                     {EvUCECstaRequest, CstaBHuntGroupIdleRequest},
                                                     {EvUCECstaInfo, CstaBHuntGroupIdleInfo},
                                                     {EvUCEAnswer, CstaBHuntGroupIdleAnswer},
                                                     {EvUCEMWCInfoA, CstaBHuntGroupIdleMWCInfoA},
                                                     {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                     {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                                     {EvUCEReleaseAckA, CstaBHandleRelease},
                                                     {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                     {EvUCEReleaseReqS, CstaBHandleReleaseReqS},
                                                     CSTA_CATCH_ALL};
// While a member is being sought, setup, address-complete, answer and routing response each have a
// handler for this state. Both acknowledgements are taken, as is EvUCEReleaseA, but
// EvUCEReleaseReqA has no row. The request handler also serves the state with CAC, so an edit to
// it has to hold for both.
constexpr sStateEvent HuntGroupRoutingActionTableB[] = {{EvUCECstaRequest, CstaBHuntGroupRoutingRequest},
                                                        {EvUCECstaInfo, CstaBHuntGroupRoutingCstaInfo},
                                                        {EvUCESetupCommon, CstaBHuntGroupRoutingSetup},
                                                        {EvUCEAddrCompl, CstaBHuntGroupRoutingAddrCompl},
                                                        {EvUCEAnswer, CstaBHuntGroupRoutingAnswer},
                                                        {EvUCEMWCInfoA, CstaBHuntGroupRoutingMWCInfoA},
                                                        {EvUCEReleaseA, CstaBHandleReleaseA},
                                                        {EvUCEReleaseReqS, CstaBHandleReleaseReqS},
                                                        {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                        {EvUCERoutingResponse, CstaBHuntGroupRoutingHandleRoutingResp},
                                                        {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                        {EvUCEReleaseAckA, CstaBHandleRelease},
                                                        {EvUCEReleaseAckB, CstaBHandleRelease},
                                                        CSTA_CATCH_ALL};
// Answer and MWC reports go to the handlers of Delivered, which therefore run for a side in this
// state as well. EvUCEReleaseReqS has a handler of its own, since the release of an existing call
// is just what is awaited here. EvUCECstaInfo has no row.
constexpr sStateEvent AnsCallWaitReleaseActionTableB[] = {CSTA_CLEAR_ONLY,
                                                          {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                          {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                                          {EvUCEReleaseReqS, CstaBAnsCallWaitReleaseReleaseReqS},
                                                          {EvUCEAnswer, CstaBDeliveredAnswer},
                                                          {EvUCEReleaseAckA, CstaBHandleRelease},
                                                          {EvUCEReleaseAckB, CstaBHandleRelease},
                                                          {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                          {EvUCEMWCInfoA, CstaBDeliveredMWCInfoA},
                                                          {EvUCEMWCInfoB, CstaBDeliveredMWCInfoB},
                                                          CSTA_CATCH_ALL};
// EvUCECstaInfo borrows the handler of the Idle state. The steps of the new call, from setup and
// its acknowledgement to address-complete and answer, have separate handlers, so changes to the
// Idle versions of those steps do not carry over. EvUCEReleaseA is specific to this state too.
constexpr sStateEvent AnsCallInProgressActionTableB[] = {CSTA_CLEAR_ONLY,
                                                         {EvUCESetupCommon, CstaBAnsCallInProgressSetup},
                                                         {EvUCESetupAck, CstaBAnsCallInProgressSetupAck},
                                                         {EvUCECstaInfo, CstaBIdleCstaInfo},
                                                         {EvUCEReleaseA, CstaBAnsCallInProgressReleaseA},
                                                         {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                         {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                                         {EvUCEAddrCompl, CstaBAnsCallInProgressAddrCompl},
                                                         {EvUCEAnswer, CstaBAnsCallInProgressAnswer},
                                                         {EvUCEReleaseAckA, CstaBHandleRelease},
                                                         {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                         {EvUCEReleaseReqS, CstaBHandleReleaseReqS},
                                                         CSTA_CATCH_ALL};
// Holds the side until a request has been completed; CSTA_EV_CSTA_TIMEOUT is there for one that is
// not. Further requests go to a handler for this wait and are not limited to clear-connection.
// Answer, address-complete and MWC reports have no row and leave the side waiting.
constexpr sStateEvent WaitRequestCompleteActionTableB[] = {
    {EvUCECstaRequest, CstaBWaitRequestCompleteRequest},
    {CSTA_EV_CSTA_TIMEOUT, CstaBWaitRequestCompleteTimeout},
    {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
    {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
    {EvUCEReleaseAckA, CstaBHandleRelease},
    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
    {EvUCECstaInfo, CstaBWaitRequestCompleteCSTAInfo},
    CSTA_CATCH_ALL};
// The two report handlers are the ones of the A table; the acknowledgement is that of the B leg.
constexpr sStateEvent WaitCPUCompleteActionTableB[] = {
    CSTA_CLEAR_ONLY, {EvUCECmsInfo, CstaWaitCPUCompleteCMSInfo}, {EvUCECstaInfo, CstaWaitCPUCompleteCstaInfo},
    {EvUCEReleaseAckB, CstaBHandleRelease}, CSTA_CATCH_ALL};
// The first five rows after the clear-only row match the A table exactly, since the recall
// handlers do not belong to a side. Only the release requests and acknowledgements run B versions.
// EvUCEReleaseReqS has no row on either side.
constexpr sStateEvent RecallingActionTableB[] = {CSTA_CLEAR_ONLY,
                                                 {EvUCECstaInfo, CstaRecallingCstaInfo},
                                                 {EvUCECmsInfo, CstaRecallingCMSInfo},
                                                 {EvUCETpccResp, CstaRecallingTpccResp},
                                                 {EvUCEReleaseA, CstaRecallingReleaseAorB},
                                                 {EvUCEReleaseB, CstaRecallingReleaseAorB},
                                                 {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                 {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                                 {EvUCEReleaseAckA, CstaBHandleRelease},
                                                 {EvUCEReleaseAckB, CstaBHandleRelease},
                                                 CSTA_CATCH_ALL};
// Both acknowledgements are listed, against EvUCEReleaseAckA alone on the A side, and the MWC
// report is that of the B leg. EvUCEReleaseB has no row here, while the A side treats it with its
// monitor release handler.
constexpr sStateEvent SilmInProgressActionTableB[] = {CSTA_CLEAR_ONLY,
                                                      {EvUCEReleaseReqS, CstaBHandleReleaseReqS},
                                                      {EvUCEReleaseAckB, CstaBHandleRelease},
                                                      {EvUCEReleaseAckA, CstaBHandleRelease},
                                                      {EvUCECstaInfo, CstaBSilmInProgressCstaInfo},
                                                      {EvUCEMWCInfoB, CstaBSilmInProgressMWCInfoB},
                                                      {EvUCECmsInfo, CstaBSilmInProgressCMSInfo},
                                                      CSTA_CATCH_ALL};
// A narrower form of HuntGroupRouting: the request handler is shared, but CSTA information,
// address-complete, answer, routing response and EvUCEReleaseReqS have versions for this state.
// Setup, MWC reports, EvUCEReleaseA, EvUCEReleaseReqB and EvUCEReleaseAckB are taken in the plain
// routing state and not here.
constexpr sStateEvent HuntGroupRoutingWithCacActionTableB[] = {{EvUCECstaRequest, CstaBHuntGroupRoutingRequest},
                                                               {EvUCECstaInfo, CstaBHuntGroupRoutingWithCacCstaInfo},
                                                               {EvUCEAddrCompl, CstaBHuntGroupRoutingWithCacAddrCompl},
                                                               {EvUCEAnswer, CstaBHuntGroupRoutingWithCacAnswer},
                                                               {EvUCEReleaseReqS, CstaBHuntGroupRoutingWithCacReleaseReqS},
                                                               {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
                                                               {EvUCEReleaseAckA, CstaBHandleRelease},
                                                               {EvUCERoutingResponse,
                                                                CstaBHuntGroupRoutingWithCacRoutingResponse},
                                                               CSTA_CATCH_ALL};
// As on the A side, only the request and CSTA information rows differ from the HuntGroupQueued
// table; the MWC, release, timer and CMS rows are the same in both.
constexpr sStateEvent HoldingQueuedActionTableB[] = {
    {EvUCECstaRequest, CstaBHoldingQueuedRequest},
    {EvUCECstaInfo, CstaBHoldingQueuedCstaInfo},
    {EvUCEMWCInfoA, CstaBHandleQueuedMWCInfoA},
    {EvUCEMWCInfoB, CstaBHandleQueuedMWCInfoB},
    {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
    {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
    {EvUCEReleaseAckA, CstaBHandleRelease},
    {CSTA_EV_SEND_EVENT_TIMER, CstaSendEventTimeout},
    {EvUCECmsInfo, CstaHuntGroupQueuedCMSInfo},
    CSTA_CATCH_ALL};
// The awaited reply comes as EvUCECstaInfo. All release events except EvUCEReleaseB have rows, so
// the wait can be given up in many ways, but neither a timeout nor the send-event timer is listed,
// so no expiry ends it through this table.
constexpr sStateEvent WaitThrowbackRespActionTableB[] = {CSTA_CLEAR_ONLY,
                                                         {EvUCEReleaseAckA, CstaBHandleRelease},
                                                         {EvUCEReleaseAckB, CstaBHandleRelease},
                                                         {EvUCEReleaseReqA, CstaBHandleReleaseReqA},
                                                         {EvUCEReleaseReqB, CstaBHandleReleaseReqB},
                                                         {EvUCEReleaseA, CstaBHandleReleaseA},
                                                         {EvUCEReleaseReqS, CstaBHandleReleaseReqS},
                                                         {EvUCECstaInfo, CstaBWaitThrowbackRespCstaInfo},
                                                         CSTA_CATCH_ALL};

}  // namespace

// Of the 35 states 27 also appear in the B table; the eight found only here include MakeCall,
// ServiceInitiated, Originated and the monitor states. The end row is what stops every walk below,
// so a new state goes before it and the size of 36 has to grow with it. The keyword extern gives
// the constant external linkage, which a constexpr array would otherwise lack.
extern constexpr sStateEvent fsmATable[36] = {
    {CSTA_IDLE, IdleActionTableA},
    {CSTA_A_MAKECALL, MakeCallActionTableA},
    {CSTA_A_SVC_INITIATED, SvcInitiatedActionTableA},
    {CSTA_A_ORIGINATED, OriginatedActionTableA},
    {CSTA_DELIVERED, DeliveredActionTableA},
    {CSTA_ESTABLISHED, EstablishedActionTableA},
    {CSTA_A_IN_SILENT_MONITOR, InSilentMonitorActionTableA},
    {CSTA_HOLDING, HoldingActionTableA},
    {CSTA_HELD, HeldActionTableA},
    {CSTA_A_SILM_SUSPENDED, SilmSuspendedActionTableA},
    {CSTA_A_IN_WHISPER_MONITOR, InWhisperMonitorActionTableA},
    {CSTA_RELEASING, ReleasingActionTableA},
    {CSTA_TRANSFERRING, TransferringActionTableA},
    {CSTA_CONFERENCING, ConferencingActionTableA},
    {CSTA_TERMINATING, TerminatingActionTableA},
    {CSTA_GENDGTS_INIT_CONF, GenDgtsInitConfActionTableA},
    {CSTA_GENDGTS_WAIT_FIRST_MEDIA_INF, GenDgtsWaitFirstMediaInfActionTableA},
    {CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF, GenDgtsWaitSecondMediaInfActionTableA},
    {CSTA_GENDGTS_CONF_CONN, GenDgtsConfConnActionTableA},
    {CSTA_GENDGTS_TRANSMITTING, GenDgtsTransmittingActionTableA},
    {CSTA_GENDGTS_WAIT_CONF_RLS, GenDgtsWaitConfRlsActionTableA},
    {CSTA_GENDGTS_RECEIVING, GenDgtsReceivingActionTableA},
    {CSTA_HUNT_GROUP_QUEUED, HuntGroupQueuedActionTableA},
    {CSTA_WAIT_TRANSFER_RESP, WaitTransferRespActionTableA},
    {CSTA_WAITING_ROUTING_RESP, WaitingRoutingRespActionTableA},
    {CSTA_HUNT_GROUP_REDIRECT, HuntGroupRedirectActionTableA},
    {CSTA_A_SILMON_CHANGE_CONINFO_IN_PROGRESS, SilMonChangeConInfoInProgressActionTableA},
    {CSTA_PARK_RECALL_IN_PROGRESS, ParkRecallInProgressActionTableA},
    {CSTA_ANSWERED_WAIT_FOR_MEDIA, AnsweredWaitForMediaActionTableA},
    {CSTA_TRANSFER_TIMEOUT, TransferTimeoutActionTableA},
    {CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE, CallBackWaitForCCSResponseActionTableA},
    {CSTA_WAIT_CPU_COMPLETE, WaitCPUCompleteActionTableA},
    {CSTA_RECALLING, RecallingActionTableA},
    {CSTA_SILM_IN_PROGRESS, SilmInProgressActionTableA},
    {CSTA_HOLDING_QUEUED, HoldingQueuedActionTableA},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};

// The eight states found only here include Offered, the hunt-group idle and routing states and the
// answer-call states. A state held by one side alone has no row for the other: asking about
// MakeCall on this side finds nothing, which CstaEventIsUnhandled reports as true for events
// outside its exempt list. A handler placed in the wrong side's table still compiles, since all
// handlers have the same type.
extern constexpr sStateEvent fsmBTable[36] = {
    {CSTA_IDLE, IdleActionTableB},
    {CSTA_DELIVERED, DeliveredActionTableB},
    {CSTA_ESTABLISHED, EstablishedActionTableB},
    {CSTA_HOLDING, HoldingActionTableB},
    {CSTA_HELD, HeldActionTableB},
    {CSTA_RELEASING, ReleasingActionTableB},
    {CSTA_TRANSFERRING, TransferringActionTableB},
    {CSTA_CONFERENCING, ConferencingActionTableB},
    {CSTA_TERMINATING, TerminatingActionTableB},
    {CSTA_GENDGTS_INIT_CONF, GenDgtsInitConfActionTableB},
    {CSTA_GENDGTS_WAIT_FIRST_MEDIA_INF, GenDgtsWaitFirstMediaInfActionTableB},
    {CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF, GenDgtsWaitSecondMediaInfActionTableB},
    {CSTA_GENDGTS_CONF_CONN, GenDgtsConfConnActionTableB},
    {CSTA_GENDGTS_TRANSMITTING, GenDgtsTransmittingActionTableB},
    {CSTA_GENDGTS_WAIT_CONF_RLS, GenDgtsWaitConfRlsActionTableB},
    {CSTA_GENDGTS_RECEIVING, GenDgtsReceivingActionTableB},
    {CSTA_HUNT_GROUP_QUEUED, HuntGroupQueuedActionTableB},
    {CSTA_WAIT_TRANSFER_RESP, WaitTransferRespActionTableB},
    {CSTA_WAITING_ROUTING_RESP, WaitingRoutingRespActionTableB},
    {CSTA_HUNT_GROUP_REDIRECT, HuntGroupRedirectActionTableB},
    {CSTA_PARK_RECALL_IN_PROGRESS, ParkRecallInProgressActionTableB},
    {CSTA_ANSWERED_WAIT_FOR_MEDIA, AnsweredWaitForMediaActionTableB},
    {CSTA_TRANSFER_TIMEOUT, TransferTimeoutActionTableB},
    {CSTA_B_OFFERED, OfferedActionTableB},
    {CSTA_B_HUNT_GROUP_IDLE, HuntGroupIdleActionTableB},
    {CSTA_B_HUNT_GROUP_ROUTING, HuntGroupRoutingActionTableB},
    {CSTA_B_ANS_CALL_WAIT_RELEASE, AnsCallWaitReleaseActionTableB},
    {CSTA_B_ANS_CALL_IN_PROGRESS, AnsCallInProgressActionTableB},
    {CSTA_B_WAIT_REQUEST_COMPLETE, WaitRequestCompleteActionTableB},
    {CSTA_WAIT_CPU_COMPLETE, WaitCPUCompleteActionTableB},
    {CSTA_RECALLING, RecallingActionTableB},
    {CSTA_SILM_IN_PROGRESS, SilmInProgressActionTableB},
    {CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, HuntGroupRoutingWithCacActionTableB},
    {CSTA_HOLDING_QUEUED, HoldingQueuedActionTableB},
    {CSTA_WAIT_THROWBACK_RESP, WaitThrowbackRespActionTableB},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};

// 35 states and the end row each; every action table ends with its catch-all.
static_assert(stateTableIsValid(fsmATable, CSTA_DEFAULT_EVENT));
// The walks below have no length check: they run until they meet the end row or the catch-all.
// Checking both tables at compile time stops the build if that condition is broken, before such a
// walk could run beyond an array.
static_assert(stateTableIsValid(fsmBTable, CSTA_DEFAULT_EVENT));

// The machine is built on the same array that the walks below read, so what they answer and what
// it runs come from one set of rows. The third argument names the key of the catch-all row.
const cStateEventMachine CstaAFsm(fsmATable, "Csta A-side State Machine", CSTA_DEFAULT_EVENT);
// Takes the same default key as the A machine, as the tables of both sides end with the same
// catch-all macro.
const cStateEventMachine CstaBFsm(fsmBTable, "CstaB B-side State Machine", CSTA_DEFAULT_EVENT);

namespace
{
// The answer from the tables themselves (a walk of the state's rows).
bool unhandledInTables(int32_t side, int32_t state, int32_t event)
{
    // The exempt events are sorted out before side and state are looked at, so their answer does
    // not depend on either.
    switch (event)
    {
    // For these events the answer is false even if the state has no row for them. The send-event
    // timer in Terminating is an example: the table would run the catch-all, yet the event is not
    // reported as unhandled. An event taken off this list would from then on be judged by the rows
    // alone.
    case EvUCECstaRequest:
    case EvUCESetupRequest:
    case EvUCESetupCommon:
    case EvUCECstaInfo:
    case EvUCECmsInfo:
    case EvUCEMWCInfoA:
    case EvUCEMWCInfoB:
    case EvUCEAddrCompl:
    case EvUCEInformationB:
    case EvUCECstaTimeout:
    case CSTA_EV_SEND_EVENT_TIMER:
        return false;
    default:
        break;
    }
    // An unknown side has no table to judge by, so nothing is claimed to be unhandled. Without
    // this test the choice below would read side 2 as the B side.
    if (side != 0 && side != 1)
        return false;
    // Stays null if the walk reaches the end row, which tells an absent state from one whose rows
    // were found.
    const sStateEvent* actions = nullptr;
    // Compares row by row and takes the first match; a state with two rows would be judged by the
    // earlier one.
    for (const sStateEvent* row = side == 0 ? fsmATable : fsmBTable; row->key != STATE_TABLE_END; ++row)
        if (row->key == state)
        {
            actions = row->table;
            break;
        }
    if (!actions)
        return true;  // the machine runs nothing for a state without a row
    // A row counts as inert if it has no handler or names the catch-all handler. An event listed
    // explicitly with CstaHandleUnexpected would thus be reported like one that is not listed at
    // all.
    auto inert = [](tStateEventHandler handler) { return !handler || handler == CstaHandleUnexpected; };
    // No end test is needed, because every action table closes with the default row and the loop
    // returns there at the latest.
    for (const sStateEvent* row = actions;; ++row)
    {
        // The event's own row is tested before the default row, so a listed event is judged by its
        // own handler. For EvUCEReleaseA on the A side, Holding finds CstaAHoldingReleaseA and
        // gives false, while Held reaches the catch-all and gives true.
        if (row->key == event)
            return inert(row->handler);
        // Reaching the default row means that the event was not listed, so the catch-all decides.
        if (row->key == CSTA_DEFAULT_EVENT)
            return inert(row->handler);
    }
}

// Handlers that end every path with -1 (no change) or a state of 1 and above,
// each of which the side model stores (the return to Idle stores the emptied
// side): an event whose row runs one of them, and that the side model does
// not end before its machine, always stores the record. Each was read with
// every return of its own and of the helpers whose result it returns; one
// that may come to return 0 or a value below -1 leaves this list.
constexpr tStateEventHandler kAlwaysStoring[] = {
    CstaAIdleSetupRequest,             // MakeCall, call-back wait, -1
    CstaAMakecallSetupCommon,          // -1
    CstaAMakecallSetupAck,             // -1
    CstaAMakecallRoutingResp,          // -1
    CstaAMakecallAddrCompl,            // ServiceInitiated, -1 (releaseForBinding: -1)
    CstaASvcInitSetup,                 // Originated, Terminating, routing wait, -1 (thirdPartyCallSetup: Originated, -1)
    CstaASvcInitRoutingResponse,       // Releasing, -1
    CstaASvcInitAnswer,                // -1
    CstaAOriginatedAddrCompl,          // Delivered, -1 (huntGroupDelivered: Delivered)
    CstaADeliveredAnswer,              // Established, -1 (dlvWaitForMedia: answered waiting for media)
    CstaBDeliveredAnswer,              // the same
    CstaAnsweredWaitForMediaCstaInfo,  // -1 (wfmCompleteAnswer: Established, Holding, Held)
    CstaBIdleSetup,                    // -1 (takeSubscriberRerouting: Idle, -1)
    CstaBIdleSetupAck,                 // Idle, -1
    CstaBIdleAddrCompl,                // Delivered, Idle, -1
    CstaBEstablishedReleaseB,          // Releasing
    CstaAHandleRelease,                // aHandleRelease: Idle, transfer-response wait, -1
    CstaBHandleRelease,                // bHandleRelease: Idle, -1
};

// Handlers that store on every path in one state: the same, for that state's
// rows only.
struct sStoringInState
{
    // Compared by address with what rowHandler finds, so the entry holds for this exact function
    // and not for another one that calls it.
    tStateEventHandler handler;
    // The state in which the row stands, that is, the state before the event and not the one the
    // handler returns.
    int32_t state;
};
// A handler belongs here and not in kAlwaysStoring when some state lets it return a value outside
// the promised range. Moving the entry to the general list would extend the promise to all tables
// that use the handler, among them Delivered and HuntGroupRedirect.
constexpr sStoringInState kAlwaysStoringInState[] = {
    // Originated, -1; the side's previous state (which may be any) only for
    // a hunt-group pilot's failure in the hunt-group redirect, and the side
    // is stamped Releasing for the event here.
    {CstaAHandleReleaseReqS, CSTA_RELEASING},
};

// Handlers of the request row that, for one kind of request taken whole into
// the side block, end every path with -1 or a state of 1 and above (read as
// those above, for that kind's path only).
struct sStoringRequest
{
    // The handler of a state's EvUCECstaRequest row. Naming the handler instead of the state lets
    // one entry cover all tables that use it.
    tStateEventHandler handler;
    // Which CSTA_REQ_ kind the promise holds for; other kinds taken by the same handler are not
    // covered.
    int32_t kind;
};
// The one entry serves the Established state of both sides, as both tables name this handler.
// Adding a kind needs a reading of the handler's whole path for that kind, including the helpers
// whose result it returns.
constexpr sStoringRequest kAlwaysStoringRequests[] = {
    {CstaEstablishedRequest, CSTA_REQ_CLEARCONNECTION},  // Releasing, -1 (refused in a handover, not cleared)
};

// The handler the side's machine runs for the event in that state (the
// event's row, else the catch-all), or null when it runs none or only the
// hook of a state without a row.
tStateEventHandler rowHandler(int32_t side, int32_t state, int32_t event)
{
    // Keeps a side other than 0 or 1 from being read as the B side by the choice below.
    if (side != 0 && side != 1)
        return nullptr;
    // Walks the state rows up to the end row; a state without a row falls out of the loop and
    // gives null.
    for (const sStateEvent* row = side == 0 ? fsmATable : fsmBTable; row->key != STATE_TABLE_END; ++row)
    {
        // Once the state matches, the inner loop always returns, so no later row is tried.
        if (row->key != state)
            continue;
        // Rows are tested in order for the event or the default key, whichever comes first. The
        // catch-all must therefore stand last: a row behind it could not be reached. An event that
        // is not listed gives CstaHandleUnexpected here, not null.
        for (const sStateEvent* action = row->table;; ++action)
            if (action->key == event || action->key == CSTA_DEFAULT_EVENT)
                return action->handler;
    }
    // Reached only if the side has no row for the state, as with MakeCall on side 1.
    return nullptr;
}

// Finds the handler first and then looks it up in the two lists, so the answer follows the tables:
// a row given another handler loses or gains the promise without an edit here. An unlisted
// handler, the catch-all included, gives false, which says that storing is not guaranteed and not
// that it does not happen.
bool alwaysStoresInTables(int32_t side, int32_t state, int32_t event)
{
    // Request rows go through the same lookup, but the promise for a single kind of request is
    // answered by CstaRequestRowAlwaysStores instead.
    const tStateEventHandler handler = rowHandler(side, state, event);
    // Covers an unknown side, a state without a row and a row without a handler alike.
    if (!handler)
        return false;
    // The general list holds for any state: CstaBDeliveredAnswer gives true in Delivered, Held and
    // AnsCallWaitRelease.
    for (tStateEventHandler marked : kAlwaysStoring)
        if (marked == handler)
            return true;
    // Here the state has to match too. CstaAHandleReleaseReqS gives true for Releasing but false
    // for Originated, although both tables run it for EvUCEReleaseReqS.
    for (const sStoringInState& marked : kAlwaysStoringInState)
        if (marked.handler == handler && marked.state == state)
            return true;
    // A handler that is in neither list has not been shown to store on every path, so no promise
    // is made.
    return false;
}

// The answers of every side, state and event below the bounds, worked out
// once from the constant tables: each event of a side model asks.
constexpr int32_t kAnswerStates = 64;
// Together the two bounds fix the layout of the answer bits. They limit only what is worked out
// ahead: a state or event at or above its bound is still answered, by a walk of the tables, so a
// new value beyond them costs time but not correctness.
constexpr int32_t kAnswerEvents = 256;
// Works out both answers for all 2 * 64 * 256 = 32768 combinations of side, state and event, so
// that a later question costs one bit lookup instead of a walk through two levels of tables.
// Nothing writes the bits after the constructor, which suits tables that are constant themselves.
struct sUnhandledAnswers
{
    // One bit for each combination, set if unhandledInTables says true. Combinations whose state
    // has no row are filled in as well.
    std::bitset<2 * kAnswerStates * kAnswerEvents> m_unhandled;
    // Uses the same index as m_unhandled, so one position answers both questions for the same
    // side, state and event.
    std::bitset<2 * kAnswerStates * kAnswerEvents> m_alwaysStores;
    sUnhandledAnswers()
    {
        // The three loops stay exactly within the bounds that withinAnswers checks, so no bit that
        // can be asked for is left unset by omission.
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t state = 0; state < kAnswerStates; ++state)
                for (int32_t event = 0; event < kAnswerEvents; ++event)
                {
                    // Side is the slowest part of the index and event the fastest. Side 1, state
                    // 3, event 10 gives (64 + 3) * 256 + 10 = 17162, and the largest, side 1,
                    // state 63, event 255, gives 32767, the last bit. The formula must stay equal
                    // to the one in answerAt, or questions would read another combination's bit.
                    const size_t at = static_cast<size_t>((side * kAnswerStates + state) * kAnswerEvents + event);
                    // Calls the same function that answers outside the bounds, so both ways give
                    // the same result.
                    m_unhandled[at] = unhandledInTables(side, state, event);
                    m_alwaysStores[at] = alwaysStoresInTables(side, state, event);
                }
    }
};
// Hands out the one shared set of answers. It is built at the first call and not at load time, so
// the first event that asks pays for the whole calculation.
const sUnhandledAnswers& answers()
{
    // A local static is initialised once even if several threads arrive together, as C++
    // guarantees since C++11; afterwards the object is only read.
    static const sUnhandledAnswers worked;
    return worked;
}
// Has to be asked before answerAt. A negative value would turn into a huge index there, and an
// event of 256 would silently land on event 0 of the next state.
bool withinAnswers(int32_t side, int32_t state, int32_t event)
{
    // The lower limits matter as much as the upper ones, since all three arguments are signed.
    return side >= 0 && side <= 1 && state >= 0 && state < kAnswerStates && event >= 0 && event < kAnswerEvents;
}
// Expects values that withinAnswers has accepted and does no check of its own. The cast follows
// the arithmetic, which stays far inside the range of int32_t for such values.
size_t answerAt(int32_t side, int32_t state, int32_t event)
{
    return static_cast<size_t>((side * kAnswerStates + state) * kAnswerEvents + event);
}
}  // namespace

// Tells whether the side's table would leave the event without effect, except for the events that
// unhandledInTables exempts. For side 0 in TransferTimeout, EvUCEReleaseA gives true and
// EvUCEReleaseAckA gives false, as only the latter has a row there.
bool CstaEventIsUnhandled(int32_t side, int32_t state, int32_t event)
{
    // Values outside the prepared range are worked out on the spot: a state of 70 has no row, so
    // it gives true unless the event is exempt, and side 2 gives false.
    if (!withinAnswers(side, state, event))
        return unhandledInTables(side, state, event);
    // The bitset's index operator does no range check, so the test above is what keeps this read
    // inside the set.
    return answers().m_unhandled[answerAt(side, state, event)];
}

// Answers for one kind of request what CstaRowAlwaysStores cannot, because a request handler may
// store for one kind and not promise it for another. Established with CSTA_REQ_CLEARCONNECTION
// gives true on both sides; the same kind in Holding gives false, as CstaHoldingRequest is not
// listed.
bool CstaRequestRowAlwaysStores(int32_t side, int32_t state, int32_t kind)
{
    // Walks the tables at each call, since the prepared answers have no place for the kind of
    // request.
    const tStateEventHandler handler = rowHandler(side, state, EvUCECstaRequest);
    if (!handler)
        return false;
    // Both handler and kind must match. A state with the clear-only row gives false even for
    // clear-connection, because CstaRejectExceptClearConnection has no entry.
    for (const sStoringRequest& marked : kAlwaysStoringRequests)
        if (marked.handler == handler && marked.kind == kind)
            return true;
    return false;
}

// Tells whether the row run for the event is known to end in a stored record on every path. True
// is a promise that rests on the hand-kept lists above; false only means that no such promise
// exists. It says nothing about events that the side model ends before its machine runs.
bool CstaRowAlwaysStores(int32_t side, int32_t state, int32_t event)
{
    // Outside the prepared range the tables are walked directly. A state without a row or an
    // unknown side finds no handler and gives false, so no promise is made for values the tables
    // do not know.
    if (!withinAnswers(side, state, event))
        return alwaysStoresInTables(side, state, event);
    return answers().m_alwaysStores[answerAt(side, state, event)];
}
