/* The short red line under an item that says why it fails. */
#ifndef VANTREL_UI_ERROR_LINE_H
#define VANTREL_UI_ERROR_LINE_H

#include <wx/stattext.h>

#include <string>

class ErrorLine : public wxStaticText {
 public:
  explicit ErrorLine(wxWindow *parent);

  /* Shows the message's first line, cut with "..." to the width it gets,
     and the whole message as its tooltip; hidden for an empty message.
     Returns true when it appeared or went (the caller lays out again). */
  bool SetMessage(const std::string &message);

  /* Engine messages are 8-bit text; the user's own text in them is UTF-8. */
  static wxString FromMessage(const std::string &text);
};

#endif
