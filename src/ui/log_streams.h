/* The two text output streams that carry engine and graph messages to the log.

   logErrStream logs error records, logMsgStream informational ones. Static,
   usable without set-up for the whole run. */
#ifndef VANTREL_UI_LOG_STREAMS_H
#define VANTREL_UI_LOG_STREAMS_H

#include "engine/calc.h"

extern CalcStream logErrStream;
extern CalcStream logMsgStream;

#endif
