/* Lines and menu labels of the symbols list. */
#include "doc/symbols_list.h"

#include "doc/symbols_section.h"

std::vector<SymbolLine> symbols_list_lines(const CalcEngine *engine) {
  std::vector<SymbolLine> lines;
  for (const CalcSymbol *s : symbols_to_save(engine)) lines.push_back(SymbolLine{s->name, s->text});
  return lines;
}

std::string symbols_list_remove_label(const CalcSymbol *s) {
  std::string label = "Remove \"";
  label += s->name;
  if (s->param_count) {
    label += '(';
    for (unsigned i = 0; i < s->param_count; i++) {
      if (i) label += ',';
      label += s->params[i];
    }
    label += ')';
  }
  return label + "\"";
}
