/* Where vantrel's sibling programs are: beside the running executable, or
   in ../libexec/vantrel/ from it (an installed layout). */
#ifndef VANTREL_DOC_SIBLING_PROGRAM_H
#define VANTREL_DOC_SIBLING_PROGRAM_H

#include <string>
#include <vector>

/* The directory of the running executable, from the kernel (not argv[0],
   which the caller chooses); empty when it cannot be read. */
std::string sibling_own_directory();

/* The places the program name is looked for, in order (never on PATH, so
   that nothing in the environment chooses what runs); empty when the own
   directory cannot be read. */
std::vector<std::string> sibling_candidates(const std::string &name);

/* The first candidate that is executable; empty when none is. */
std::string sibling_program(const std::string &name);

#endif
