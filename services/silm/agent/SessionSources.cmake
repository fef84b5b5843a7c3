# The monitoring session of an agent leg (events, tables, handlers and the
# routines they use). The core's session machine runs its tables, so these
# sources go wherever the core's do, with the agent's outside calls
# (silmagent).
list(APPEND SILM_SOURCES
    agent/src/silmagSessionEvents.cpp agent/src/silmagEvFsmTables.cpp
    agent/src/silmagMessageBuilder.cpp
    agent/src/silmagFsmRoutinesSupervisors.cpp agent/src/silmagFsmRoutinesMedia.cpp
    agent/src/silmagFsmRoutinesCompletion.cpp agent/src/silmagFsmRoutinesSecurity.cpp
    agent/src/silmagToneMonitoringRoutines.cpp agent/src/silmagExceptionHandlers.cpp
    agent/src/silmagEvFsmWaitRequest.cpp agent/src/silmagEvFsmContinuous.cpp agent/src/silmagEvFsmOnDemand.cpp
    agent/src/silmagEvFsmBargeInWhisper.cpp agent/src/silmagEvFsmCircuit.cpp
    agent/src/silmagEvFsmInMonitor.cpp agent/src/silmagEvFsmSuspended.cpp agent/src/silmagEvFsmTagged.cpp
    agent/src/silmagEvFsmRestart.cpp
    agent/src/silmagEvFsmFailover.cpp agent/src/silmagEvFsmCallEvents.cpp
    agent/src/silmagEvFsmHandover.cpp agent/src/silmagEvFsmMediaEvents.cpp)
