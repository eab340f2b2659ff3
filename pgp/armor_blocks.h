#ifndef PGP_ARMOR_BLOCKS_H_
#define PGP_ARMOR_BLOCKS_H_

#include <string_view>
#include <vector>

#include "pgp/status.h"

namespace pgp {

struct Segment {
  enum class Kind {
    kText,           // plain text around the messages, copied through
    kMessage,        // "-----BEGIN PGP MESSAGE-----" to its END line, or a whole binary file
    kSignedMessage,  // "-----BEGIN PGP SIGNED MESSAGE-----" to "-----END PGP SIGNATURE-----"
  };
  Kind kind;
  std::string_view bytes;  // a part of the input, line ends included
};

// Cuts a file to be decoded into the messages it holds and the text between them. A mail file
// may hold several messages; an armor line counts only at the start of a line, with nothing
// but blanks after it, so a quoted message ("> -----BEGIN ...") stays text. A file without any
// armor line is taken as one binary message (GnuPG then tells whether it is one). A message
// without its END line, and an empty file, are failures.
Status SplitMessages(std::string_view input, std::vector<Segment>* segments);

}  // namespace pgp

#endif  // PGP_ARMOR_BLOCKS_H_
