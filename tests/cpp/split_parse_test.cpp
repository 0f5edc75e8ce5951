// A parse on two threads against one pass over the same text: the same
// table, record for record, wherever the text is cut, whether or not the
// second thread's part could be used, and whichever way the two halves run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "document/shred.h"
#include "random_document.h"
#include "split_parse/shred_in_two.h"
#include "table_difference.h"
#include "table_text.h"

namespace brindlex {
namespace {

// The ways a caller may run the two halves.
void on_two_threads(const std::function<void()>& first, const std::function<void()>& second) {
  std::thread helper(second);
  try {
    first();
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
}
// The second half on another thread, done before the first starts: where
// each half runs, with the second part always there to use.
void second_elsewhere_then_first(const std::function<void()>& first, const std::function<void()>& second) {
  std::thread helper(second);
  helper.join();
  first();
}
void first_then_second(const std::function<void()>& first, const std::function<void()>& second) {
  first();
  second();
}
void second_then_first(const std::function<void()>& first, const std::function<void()>& second) {
  second();
  first();
}

// Parses `text` cut at byte `cut` both ways and returns whether the second
// part was used; any difference from one pass fails the test. The halves run
// second first by default, so that the second part is always there to use
// (on two threads, a first half that ends before the second starts parses
// on by itself).
bool expect_same_table(const std::string& text, std::size_t cut, const RunBoth& run_both = second_then_first) {
  SCOPED_TRACE("cut at " + std::to_string(cut) + " of " +
               testing::escape_bytes({text.data(), std::min<std::size_t>(text.size(), 300)}));
  const NodeTable one_pass = shred(text.data(), text.size());
  SplitOutcome outcome;
  const NodeTable in_two = shred_in_two(text.data(), text.size(), text.data() + cut, PollHook(), run_both, &outcome);
  EXPECT_EQ(testing::table_difference(in_two, one_pass), "");
  EXPECT_EQ(in_two.capacity, one_pass.capacity);
  return outcome.joined;
}

struct SeamCase {
  const char* what;
  std::string text;
  std::string cut_at;  // the cut is at its first occurrence in text...
  bool joined;         // whether the second part can be used
  std::size_t past = 0;  // ...or this many bytes further on
};

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ShredInTwo, SeamsOfEveryKind) {
  const std::string long_run(70000, 'x');
  const std::vector<SeamCase> cases = {
      {"between siblings", "<r><a>1</a><b>2</b></r>", "<b>", true},
      {"end tags closing above the cut", "<r><a><b>t</b>u</a><c/></r><!--after--><d/>", "</b>", true},
      {"stray end tags at the top", "<a></a></x></y><b/></z><c/>", "</x>", true},
      {"root element after the cut", "<!--c--> text <?pi x?><root><x/></root>", "<root>", true},
      {"text before the root", "hello <r>x</r>", "<r>", true},
      {"nothing but text after the cut", "<r></r>tail", "tail", true},
      {"text byte right after markup", "<r>abc</r>", "abc", true},
      {"at a declaration", "<?xml version='1.0'?><r/>", "<?xml", true},
      {"at a lone < at the end", "<r>x<", "x<", true, 1},
      {"70,000-byte text runs on both sides",
       "<r>" + long_run + "<b a='" + long_run + "'/>" + long_run + "</r>", "<b", true},
      {"inside a text run", "<r>abcdef</r>", "def", false},
      {"inside a comment", "<r><!-- <b>x</b> --></r>", "<b>", false},
      {"inside a CDATA section", "<r><![CDATA[ <b>x</b> ]]></r>", "<b>", false},
      {"inside a processing instruction", "<r><?pi <b>x</b> ?></r>", "<b>", false},
      {"inside a document type declaration", "<!DOCTYPE r [ <!ELEMENT r ANY> ]><r/>", "<!ELEMENT", false},
      {"inside an attribute value", "<r a=\"<b>\" c='d'>x</r>", "<b>", false},
      {"inside a tag", "<r a=\"1\" b=\"2\">x</r>", "b=", false},
      {"inside an end tag", "<r>x</r  ><s/>", "r  >", false},
      {"long text run across the cut", "<r>" + long_run + "<b/></r>", long_run.substr(0, 10) + "<b", false},
  };
  for (const SeamCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t found = c.text.find(c.cut_at);
    ASSERT_NE(found, std::string::npos);
    EXPECT_EQ(expect_same_table(c.text, found + c.past), c.joined);
  }
}

TEST(ShredInTwo, DepthLimitAcrossTheCut) {
  struct DepthCase {
    int before, after;  // elements opened before and after the cut
    bool joined;
  };
  const std::vector<DepthCase> cases = {
      {200, 55, true},  {200, 56, false}, {255, 1, false}, {254, 1, true},
      {300, 0, true},   {0, 300, true},   {1, 300, false},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " open before the cut, " + std::to_string(c.after) + " after");
    const std::string head = repeated("<e>", c.before);
    const std::string text = head + repeated("<f>", c.after) + "x<g/>" + repeated("</f>", c.after + c.before) +
                             "<tail/>";
    EXPECT_EQ(expect_same_table(text, head.size()), c.joined);
  }
}

TEST(ShredInTwo, EveryWayOfRunningTheHalves) {
  const std::string text = "<r><a><b>t</b>u</a><c/></r><d/>";
  const std::size_t cut = text.find("</b>");
  expect_same_table(text, cut, on_two_threads);
  EXPECT_TRUE(expect_same_table(text, cut, second_then_first));
  // The first half takes over a second that has not started: it never does.
  EXPECT_FALSE(expect_same_table(text, cut, first_then_second));
}

TEST(ShredInTwo, RandomDocumentsCutAtEveryByte) {
  std::mt19937 rng(7);
  for (int round = 0; round < 6; ++round) {
    const std::string text = testing::random_document(rng, 40);
    int joined = 0;
    for (std::size_t cut = 0; cut <= text.size(); ++cut) joined += expect_same_table(text, cut);
    EXPECT_GT(joined, 0);
  }
}

TEST(ShredInTwo, MiddleCutOpensATag) {
  const std::string text = "<r>" + std::string(40, ' ') + "<!--c--><?p?>< ><y/></r>";
  const char* cut = middle_cut(text.data(), text.size());
  ASSERT_NE(cut, text.data() + text.size());
  EXPECT_EQ(std::string(cut, 4), "<y/>");
  EXPECT_TRUE(expect_same_table(text, static_cast<std::size_t>(cut - text.data())));
  const std::string no_tag = "<r>" + std::string(20, 'x') + "a < b";
  EXPECT_EQ(middle_cut(no_tag.data(), no_tag.size()), no_tag.data() + no_tag.size());
}

// Large enough that both halves reach polls (`polls` of them in the whole).
std::string large_document(std::size_t polls = 3) {
  std::mt19937 rng(11);
  std::string text = "<big>";
  while (text.size() < polls * kShredPollBytes) text += testing::random_document(rng, 200);
  return text + "</big>";
}

TEST(ShredInTwo, PollsOnTheCallingThreadOnly) {
  const std::string text = large_document();
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> polls{0}, elsewhere{0};
  const PollHook poll = [&] {
    ++polls;
    if (std::this_thread::get_id() != caller) ++elsewhere;
  };
  SplitOutcome outcome;
  const NodeTable in_two = shred_in_two(text.data(), text.size(), middle_cut(text.data(), text.size()), poll,
                                        second_elsewhere_then_first, &outcome);
  EXPECT_TRUE(outcome.joined);
  EXPECT_GT(polls.load(), 0);
  EXPECT_EQ(elsewhere.load(), 0);
  EXPECT_EQ(testing::table_difference(in_two, shred(text.data(), text.size())), "");
}

// The second thread copies half of its own records when the first is
// running as its parse ends. Left to the scheduler that needs two idle
// CPUs (a test running beside this one on the other made it fail), so the
// first thread's first poll waits for the second to have started, then
// sleeps long enough for it to be well into its parse: the first then
// finds it running or done, never still to start. Every cut leaves the
// first thread more than one poll's worth of text.
TEST(ShredInTwo, BothThreadsCopyTheSecondPart) {
  const std::string text = large_document(12);
  const NodeTable one_pass = shred(text.data(), text.size());
  const std::string shifted = " " + text;
  for (const char* cut : {middle_cut(text.data(), text.size()), middle_cut(text.data(), text.size() / 4),
                          middle_cut(text.data() + text.size() / 2, text.size() / 2)}) {
    SplitOutcome outcome;
    for (int attempt = 0; attempt < 20 && !outcome.copied_on_both; ++attempt) {
      // Freed tables are kept for reuse: one with other records in every
      // place comes first, so that a record left uncopied cannot pass for
      // the one a previous attempt put there.
      { const NodeTable other = shred(shifted.data(), shifted.size()); }
      std::atomic<bool> second_entered{false};
      bool waited = false;
      const PollHook first_waits = [&] {
        if (waited) return;
        waited = true;
        while (!second_entered.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      };
      const RunBoth second_first = [&](const std::function<void()>& first, const std::function<void()>& second) {
        std::thread helper([&] {
          second_entered = true;
          second();
        });
        first();
        helper.join();
      };
      const NodeTable in_two = shred_in_two(text.data(), text.size(), cut, first_waits, second_first, &outcome);
      ASSERT_TRUE(waited) << "the first thread never polled before the cut";
      ASSERT_EQ(testing::table_difference(in_two, one_pass), "");
      ASSERT_EQ(in_two.capacity, one_pass.capacity);
    }
    EXPECT_TRUE(outcome.copied_on_both);
  }
}

TEST(ShredInTwo, WhatThePollThrowsEndsBothHalves) {
  const std::string text = large_document();
  const PollHook poll = [] { throw std::runtime_error("stop"); };
  for (const RunBoth& run_both : {RunBoth(on_two_threads), RunBoth(second_then_first)}) {
    EXPECT_THROW(shred_in_two(text.data(), text.size(), middle_cut(text.data(), text.size()), poll, run_both),
                 std::runtime_error);
  }
}

TEST(ShredLarge, TwoThreadsOnlyForLargeTexts) {
  std::atomic<int> runs{0};
  const RunBoth counting = [&](const std::function<void()>& first, const std::function<void()>& second) {
    ++runs;
    on_two_threads(first, second);
  };
  const std::string small = "<r><a/></r>";
  const NodeTable small_table = shred_large(small.data(), small.size(), PollHook(), counting);
  EXPECT_EQ(runs.load(), 0);
  EXPECT_EQ(testing::table_difference(small_table, shred(small.data(), small.size())), "");
  std::string large = "<r>";
  while (large.size() < kTwoThreadShredBytes) large += "<item id='1'><name>n</name></item>";
  large += "</r>";
  const NodeTable large_table = shred_large(large.data(), large.size(), PollHook(), counting);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(testing::table_difference(large_table, shred(large.data(), large.size())), "");
}

}  // namespace
}  // namespace brindlex
