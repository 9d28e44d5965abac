/* The two text output streams that connect the engine and the graph library
   to the log window: logErrStream logs error records, logMsgStream
   informational ones. Static, usable without set-up for the whole run. */
#ifndef VANTREL_UI_LOG_STREAMS_H
#define VANTREL_UI_LOG_STREAMS_H

#include "engine/calc.h"

extern CalcStream logErrStream;
extern CalcStream logMsgStream;

#endif
