/* Lines and menu labels of the symbols list. */
#include "doc/symbols_list.h"

#include "doc/console.h"
#include "doc/definition_text.h"
#include "doc/symbols_section.h"

// Selection and order come from symbols_to_save, so the panel lists exactly the symbols a save
// writes, sorted by name.
std::vector<SymbolLine> symbols_list_lines(const CalcEngine *engine, const FuncSymbolSet &owned) {
  std::vector<SymbolLine> lines;
  for (const CalcSymbol *s : symbols_to_save(engine, owned)) lines.push_back(SymbolLine{s->name, s->text});
  return lines;
}

bool symbols_define_line(CalcEngine *engine, const std::string &line, CalcStream *out, CalcStream *err) {
  // The same label goes to both checks and the run, so every message about this line names the
  // panel.
  const char what[] = "Symbols";
  if (!console_one_line(line, what, err)) return false;
  std::string message;
  if (!definition_line_parses(line, &message)) {
    calc_print(err, "%s\n", message.c_str());
    return false;
  }
  return console_run_line(engine, line, what, out, err);
}

std::string symbols_list_remove_label(const CalcSymbol *s) {
  std::string label = "Remove \"";
  label += s->name;
  // A zero param_count leaves out the parentheses; otherwise params are joined in order with
  // commas and no spaces.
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
