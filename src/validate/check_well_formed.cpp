#include "validate/check_well_formed.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "document/find_byte.h"
#include "document/same_bytes.h"

namespace brindlex {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Bytes that end a name: '>' and the spaces (tab to carriage return, ' ')
// always, '/' in a start tag.
constexpr std::uint8_t kEndsEndTagName = 0x01;
constexpr std::uint8_t kEndsStartTagName = 0x02;

constexpr std::array<std::uint8_t, 256> make_name_ends() {
  std::array<std::uint8_t, 256> table{};
  for (int c : {'>', ' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = kEndsEndTagName | kEndsStartTagName;
  table['/'] = kEndsStartTagName;
  return table;
}

constexpr std::array<std::uint8_t, 256> kNameEnds = make_name_ends();

// Position of the first byte at or after `from` that ends a name of the
// given kind, or the length of the text.
std::size_t name_end(std::string_view text, std::size_t from, std::uint8_t kind) {
  while (from < text.size() && (kNameEnds[static_cast<unsigned char>(text[from])] & kind) == 0) ++from;
  return from;
}

// Position of the first `c` at or after `from`, or npos.
std::size_t find(std::string_view text, char c, std::size_t from) {
  if (from >= text.size()) return npos;
  const char* end = text.data() + text.size();
  const char* hit = find_byte(text.data() + from, end, c);
  return hit == end ? npos : static_cast<std::size_t>(hit - text.data());
}

// Position just past `marker`, searched from `from`, or npos when missing.
std::size_t past(std::string_view text, std::string_view marker, std::size_t from) {
  std::size_t hit = marker.size() == 1 ? find(text, marker[0], from) : text.find(marker, from);
  return hit == npos ? npos : hit + marker.size();
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size());
}

class Checker {
 public:
  Checker(std::string_view text, const PollHook& poll) : text_(text), poll_(poll, kCheckPollBytes) {}

  std::vector<std::string> run() {
    std::size_t pos = 0;
    while (pos < text_.size()) {
      poll_.at(pos);
      std::size_t lt = find(text_, '<', pos);
      // A less-than sign as the last byte is ignored.
      if (lt == npos || lt + 1 == text_.size()) break;
      pos = markup(lt);
    }
    // Still open at the end, innermost first.
    for (auto open = open_.rbegin(); open != open_.rend(); ++open) {
      std::string message = "Unclosed tag: <";
      message.append(open->data(), open->size());
      message += '>';
      messages_.push_back(std::move(message));
    }
    return std::move(messages_);
  }

 private:
  // Handles the construct whose '<' is at `lt`; returns where the scan goes
  // on (npos or the length when the input is used up).
  std::size_t markup(std::size_t lt) {
    const char next = text_[lt + 1];
    if (next == '?') return past(text_, "?>", lt + 1);
    if (next == '!') return declaration(lt);
    if (next == '/') return end_tag(lt);
    return start_tag(lt);
  }

  // Comments, CDATA sections and other declarations; unterminated ones hide
  // the rest of the input.
  std::size_t declaration(std::size_t lt) {
    if (lt + 2 < text_.size() && text_[lt + 2] == '-') return past(text_, "-->", lt + 3);
    if (lt + 8 < text_.size() && text_.compare(lt + 2, 7, "[CDATA[") == 0) {
      return past(text_, "]]>", lt + 9);
    }
    return past(text_, ">", lt + 1);
  }

  std::size_t end_tag(std::size_t lt) {
    const std::size_t start = lt + 2;
    const std::size_t end = name_end(text_, start, kEndsEndTagName);
    const std::string_view name = text_.substr(start, end - start);
    if (open_.empty()) {
      std::string message = "End tag </";
      message.append(name.data(), name.size());
      message += "> without matching start tag";
      messages_.push_back(std::move(message));
    } else {
      // A mismatching end tag still closes the innermost element.
      if (!same_name(open_.back(), name)) {
        std::string message = "Mismatched tags: expected </";
        message.append(open_.back().data(), open_.back().size());
        message += ">, got </";
        message.append(name.data(), name.size());
        message += '>';
        messages_.push_back(std::move(message));
      }
      open_.pop_back();
    }
    return past(text_, ">", end);
  }

  std::size_t start_tag(std::size_t lt) {
    const std::size_t start = lt + 1;
    const std::size_t end = name_end(text_, start, kEndsStartTagName);
    // Attribute values are not parsed: the tag ends at the first '>'.
    const std::size_t gt = find(text_, '>', end);
    const bool empty_element = gt != npos && text_[gt - 1] == '/';
    if (!empty_element && end > start) open_.emplace_back(text_.data() + start, end - start);
    return gt == npos ? npos : gt + 1;
  }

  std::string_view text_;
  PollSchedule poll_;
  // Views into the text, which outlives the check.
  std::vector<std::string_view> open_;
  std::vector<std::string> messages_;
};

}  // namespace

std::vector<std::string> check_well_formed(std::string_view text, const PollHook& poll) {
  return Checker(text, poll).run();
}

}  // namespace brindlex
