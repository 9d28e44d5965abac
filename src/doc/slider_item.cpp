/* Slider items: range arithmetic, assignment and the worksheet record. */
#include "doc/slider_item.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "doc/wsblock.h"

// Text is accepted only when strtod consumes every character: "1.5" passes, while "1.5 " and ""
// fail. The length check also rejects an embedded NUL, where strtod stops early. *value is left
// untouched when the text is refused.
bool slider_parse(const std::string &text, double *value) {
  if (text.empty()) return false;
  const char *start = text.c_str();
  char *end = nullptr;
  double v = strtod(start, &end);
  if (end == start || *end != '\0' || (size_t)(end - start) != text.size()) return false;
  *value = v;
  return true;
}

CalcSymbol *slider_bind(CalcEngine *engine, const std::string &name) {
  CalcSymbol *symbol = calc_symbol_lookup(engine, name.c_str());
  // A symbol with parameters is a function and binds nothing.
  return symbol && symbol->param_count == 0 ? symbol : nullptr;
}

CalcSymbol *slider_item_bind(SliderItem *item, CalcEngine *engine, const std::string &name) {
  item->name = name;
  item->error.clear();
  CalcSymbol *variable = slider_bind(engine, name);
  // An empty name returns null with error left empty.
  if (variable || name.empty()) return variable;
  // A name holding a NUL skips the lookup, so it cannot match a shorter symbol's name; it gets the
  // "not defined" message.
  const CalcSymbol *symbol = name.find('\0') == std::string::npos ? calc_symbol_lookup(engine, name.c_str()) : nullptr;
  if (symbol)
    item->error = "\"" + name + "\" is a function: a slider moves a variable";
  else
    item->error = "\"" + name + "\" is not defined: define it as a variable (for example " + name + "=0)";
  return nullptr;
}

int slider_position(double value, double low, double high) {
  if (low == high) return 0;
  // The position is rounded to the nearest step. With value 0.25, low 0 and high 1: 25 + 0.5
  // floors to 25. With the range reversed (low 1, high 0), (0.25 - 1) * 100 / -1 = 75, which gives
  // 75.
  double p = std::floor((value - low) * SLIDER_POSITIONS / (high - low) + 0.5);
  // Values below the range give 0 and values above it give 100.
  if (!(p >= 0)) return 0; /* also NaN */
  return p > SLIDER_POSITIONS ? SLIDER_POSITIONS : (int)p;
}

double slider_value_at(int position, double low, double high) {
  // This inverts slider_position at whole positions, for ranges in either direction.
  return low + (high - low) * (position / (double)SLIDER_POSITIONS);
}

int slider_widen(double value, double *low, double *high) {
  // With low equal to high the else branch applies: value 5 with both ends at 3 moves low to 5,
  // giving a downward range. One call moves only one end, so it returns 1 or 2 but never 3.
  if (*low < *high) {
    if (value < *low) { *low = value; return 1; }
    if (value > *high) { *high = value; return 2; }
  } else {
    if (value > *low) { *low = value; return 1; }
    if (value < *high) { *high = value; return 2; }
  }
  return 0;
}

double slider_clamp(double value, double low, double high) {
  if (low < high) {
    if (value < low) return low;
    if (value > high) return high;
  } else {
    if (value > low) return low;
    if (value < high) return high;
  }
  return value;
}

std::string slider_format(double value) {
  char text[CALC_NUMBER_TEXT_SIZE];
  return calc_number_text(value, text);
}

std::string slider_range_text(double value) {
  std::string text = slider_format(value);
  // Only a whole number gets ".0": "3" becomes "3.0" and "-2" becomes "-2.0", while "0.5" and
  // "1e+20" are unchanged.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

double slider_variable_value(CalcEngine *engine, const std::string &name) {
  CalcSymbol *symbol = slider_bind(engine, name);
  double value = 0;
  // Messages go to the null stream. A failure returns 0, which cannot be told apart from a
  // variable holding 0.
  if (!symbol || calc_variable_get_real(engine, symbol, &value, calc_null_stream()) != 0) return 0;
  return value;
}

bool slider_assign_value(CalcEngine *engine, const std::string &name, double value) {
  /* A name with a NUL would be cut short: it names no variable. */
  if (name.find('\0') != std::string::npos) return false;
  return calc_variable_assign_real(engine, name.c_str(), value, calc_null_stream()) == 0;
}

/* {====== Worksheet record */

bool slider_item_write(WsWriter *w, const SliderItem &item) {
  // The record is section "slid", version 1, name, low, high, then end. Only the closing write's
  // result is returned.
  w->WriteStructure(WsStructure::kSection, "slid");
  w->WriteInt(1);
  w->WriteString(item.name);
  w->WriteReal(item.low);
  w->WriteReal(item.high);
  return w->WriteStructure(WsStructure::kEnd, "slid");
}

bool slider_item_read(WsReader *r, SliderItem *item) {
  if (!ws_open_block(r, "slid")) return false;
  int version;
  // Every read is attempted even after an earlier one fails, and the block is always closed, so
  // the reader stays in step with the record. The version is read but not checked.
  bool ok = ws_read_int(r, &version);
  ok = ws_read_string(r, &item->name) && ok;
  ok = ws_read_real(r, &item->low) && ok;
  ok = ws_read_real(r, &item->high) && ok;
  return ws_close_block(r) && ok;
}

/* }====== */
