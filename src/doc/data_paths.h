/* Where the program's installed data (the manual, the example worksheets)
   is: relative to the running executable, so that a moved install works,
   or else in the source and build trees of an uninstalled build. */
#ifndef VANTREL_DOC_DATA_PATHS_H
#define VANTREL_DOC_DATA_PATHS_H

#include <string>
#include <vector>

enum class DataItem {
  kManual,   /* the manual's first HTML page */
  kExamples, /* the directory of example worksheets */
};

/* The places item is looked for, in order, for an executable in exe_dir:
   the installed layout from PREFIX/bin and from PREFIX/libexec/vantrel,
   then the trees this program was built from. */
std::vector<std::string> data_candidates(DataItem item, const std::string &exe_dir);

/* The first candidate that exists, made absolute without "..";
   empty when none does. */
std::string data_find(DataItem item, const std::string &exe_dir);

/* data_find for the running executable. */
std::string data_path(DataItem item);

/* data_candidates for the running executable, for messages when the
   item is missing. */
std::vector<std::string> data_searched(DataItem item);

#endif
