/* The expression engine's public interface, in one include. */
#ifndef VANTREL_ENGINE_CALC_H
#define VANTREL_ENGINE_CALC_H

#include "engine/builtin.h"
#include "engine/check.h"
#include "engine/errors.h"
#include "engine/eval.h"
#include "engine/kernel.h"
#include "engine/lut.h"
#include "engine/stream.h"
#include "engine/symbol.h"
#include "engine/tree.h"
#include "engine/value.h"
#include "engine/variable.h"

#endif
