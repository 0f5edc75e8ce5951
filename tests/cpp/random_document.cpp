/*
 * Builds XML text by appending one randomly chosen piece per turn, while a stack of open names
 * supplies the matching end tags. Whatever is still open after the last turn is closed before the
 * root, which keeps the result well formed. The same generator state and count give the same text.
 */
#include "random_document.h"

#include <vector>

namespace brindlex::testing {

std::string random_document(std::mt19937& rng, int constructs) {
  const char* names[] = {"a", "bb", "c"};
  std::string out = "<r>";
  std::vector<std::string> open;
  for (int i = 0; i < constructs; ++i) {
    switch (rng() % 9) {
      case 0:
      case 1:
        open.push_back(names[rng() % 3]);
        out += "<" + open.back() + (rng() % 2 ? " x='1&amp;2'" : " y=\"&lt;\"") + ">";
        break;
      case 2:
        // With nothing open this turn adds nothing, so a document can hold fewer pieces than asked
        // for.
        if (!open.empty()) {
          out += "</" + open.back() + ">";
          open.pop_back();
        }
        break;
      case 3:
        out += std::string("<") + names[rng() % 3] + "/>";
        break;
      case 4:
      case 5:
        out += rng() % 2 ? "\n  " : "\n\t \n";
        break;
      case 6: {
        const char* texts[] = {"t\xc3\xa9xt", "a > b", "<![CDATA[<x> & y]]>"};
        out += texts[rng() % 3];
        break;
      }
      case 7:
        out += rng() % 2 ? "<!-- c <x/> -->" : "<!---->";
        break;
      default:
        out += rng() % 2 ? "<?pi data?>" : "<?empty?>";
    }
  }
  while (!open.empty()) {
    out += "</" + open.back() + ">";
    open.pop_back();
  }
  return out + "</r>";
}

}  // namespace brindlex::testing
