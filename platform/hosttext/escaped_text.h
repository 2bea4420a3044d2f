// The escaped one-line form of a text that the host tools write: the log
// capture of liblog and the modem simulator's command record. A backslash
// is written \\, LF \n, CR \r, TAB \t, and every other byte outside
// 0x20..0x7e \xHH (lowercase hex), so that any text fits on one line.
#pragma once

#include <string>
#include <string_view>

namespace orvalex::hosttext {

std::string escape(std::string_view text);

// Undoes escape(). A backslash that starts no escape stands for itself.
std::string unescape(std::string_view text);

}  // namespace orvalex::hosttext
