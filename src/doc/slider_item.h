/* Slider items: what one variable slider holds (variable name and range)
   and the arithmetic between its value, its range and the 101 slider
   positions; assigning a value redefines the variable in the engine. */
#ifndef VANTREL_DOC_SLIDER_ITEM_H
#define VANTREL_DOC_SLIDER_ITEM_H

#include <string>

#include "doc/wsrecord.h"
#include "engine/calc.h"

enum { SLIDER_POSITIONS = 100 }; /* positions 0 to 100 */

struct SliderItem {
  std::string name;  /* the name field */
  double low = 0.0;  /* position 0 */
  double high = 1.0; /* position 100; may be below low */
  std::string error{}; /* why the name binds no variable; empty when it binds one or is empty */
};

/* True when text is a number as a whole (strtod, no trailing characters). */
bool slider_parse(const std::string &text, double *value);

/* The variable a name binds: a symbol without parameters, or null. */
CalcSymbol *slider_bind(CalcEngine *engine, const std::string &name);
/* Binds as the name field does: item->name := name, and item->error says
   why it binds nothing (a name nothing defines, or a function); an empty
   name binds nothing without a message. The bound variable, or null. */
CalcSymbol *slider_item_bind(SliderItem *item, CalcEngine *engine, const std::string &name);

/* floor((value - low) * 100 / (high - low) + 0.5); 0 when low equals high. */
int slider_position(double value, double low, double high);
/* low + (high - low) * (position / 100). */
double slider_value_at(int position, double low, double high);
/* Widens [low, high] (in its direction) to contain value; returns which
   ends moved: bit 0 low, bit 1 high. */
int slider_widen(double value, double *low, double *high);
/* Clamps value into [low, high] (in its direction). */
double slider_clamp(double value, double low, double high);

/* A number as the value and range fields show it (calc_number_text): "%g"
   when that reads back exactly, else the fewest digits that do. */
std::string slider_format(double value);
/* A range end as a panel shows it when it is created: slider_format, with ".0"
   added to a whole number, so the default range reads "0.0" to "1.0". */
std::string slider_range_text(double value);

/* The variable's current value as a real scalar, in double precision: 0
   when the name names no symbol, a function, or a definition that does not
   evaluate to a real scalar (messages are discarded). */
double slider_variable_value(CalcEngine *engine, const std::string &name);

/* Defines the variable name as exactly value (calc_variable_assign_real);
   false, silently, for a name that is not an identifier. */
bool slider_assign_value(CalcEngine *engine, const std::string &name, double value);

/* The "slid" block. Reading keeps the item's values for anything missing
   or unsound; true when all was present and sound. */
bool slider_item_write(WsWriter *writer, const SliderItem &item);
bool slider_item_read(WsReader *reader, SliderItem *item);

#endif
