# The monitoring session of an agent leg (events, tables, handlers and the
# routines they use). The core's session machine runs its tables, so these
# sources go wherever the core's do.
list(APPEND SILM_SOURCES
    agent/src/silmagSessionEvents.cpp agent/src/silmagEvFsmTables.cpp
    agent/src/silmagMessageBuilder.cpp agent/src/silmagFsmRoutinesMedia.cpp)
