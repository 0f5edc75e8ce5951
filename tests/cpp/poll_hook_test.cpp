// Long work calls its poll hook as it goes, gives the same result as without
// one, and unwinds cleanly, leaking nothing, when the hook throws.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/shred.h"
#include "poll/poll_hook.h"
#include "serialize/write_options.h"
#include "serialize/xml_writer.h"
#include "table_text.h"
#include "validate/check_well_formed.h"

namespace brindlex {
namespace {

TEST(PollSchedule, PollsOnceEachTimeProgressCrossesTheNextInterval) {
  std::vector<std::size_t> polled_at;
  std::size_t progress = 0;
  const PollHook hook = [&] { polled_at.push_back(progress); };
  PollSchedule schedule(hook, 10);
  for (std::size_t p : {0, 3, 9, 10, 11, 19, 35, 36, 44, 45}) {
    progress = p;
    schedule.at(p);
  }
  // Due at 10; then 10 after each poll: 20 (reached at 35), 45.
  EXPECT_EQ(polled_at, (std::vector<std::size_t>{10, 35, 45}));
}

TEST(PollSchedule, WithoutAHookNothingIsDue) {
  const PollHook none;
  PollSchedule schedule(none, 1);
  schedule.at(static_cast<std::size_t>(-2));  // would call an empty hook, which throws
}

// Many small elements with attributes, text, comments and CDATA: each record
// kind the work meets, in a text of `bytes` or a little more.
std::string many_records(std::size_t bytes) {
  std::string xml = "<?xml version=\"1.0\"?><root>";
  for (std::size_t i = 0; xml.size() < bytes; ++i) {
    xml += "<item id=\"" + std::to_string(i) + "\">t &amp; " + std::to_string(i) +
           "<!--c--><![CDATA[<x>]]></item>";
  }
  return xml + "</root>";
}

const std::string& large_text() {
  static const std::string text = many_records(8 * kShredPollBytes);
  return text;
}

const PyDocument& large_document() {
  static const PyDocument doc(copy_source(large_text().data(), large_text().size()));
  return doc;
}

std::string shred_text(const PollHook& poll) {
  return testing::describe_table(shred(large_text().data(), large_text().size(), poll));
}

std::string write_text(const PollHook& poll) {
  XmlWriter writer(document_write_options(true));
  writer.watch(poll);
  std::string out;
  writer.write_document(large_document().table, out);
  return out;
}

std::string check_text(const PollHook& poll) {
  std::string joined;
  for (const std::string& m : check_well_formed(large_text() + "<open><b></c>", poll)) joined += m + "\n";
  return joined;
}

struct PolledWork {
  const char* name;
  std::function<std::string(const PollHook&)> run;
  // Polls the large text must at least give: its size over the interval.
  std::size_t fewest_polls;
};

// The writer counts the records it walks to; attributes are written with
// their element.
std::size_t records_walked(const NodeTable& table) {
  std::size_t n = 0;
  for (std::size_t i = 2; i < table.count; ++i) n += table.nodes[i].kind != kAttribute;
  return n;
}

std::vector<PolledWork> polled_work() {
  return {
      {"shred", shred_text, 7},
      {"write", write_text, records_walked(large_document().table) / kWritePollRecords},
      {"check", check_text, 7},
  };
}

TEST(PolledWork, CallsTheHookAsItGoesAndGivesTheSameResult) {
  for (const PolledWork& work : polled_work()) {
    SCOPED_TRACE(work.name);
    std::size_t polls = 0;
    const std::string watched = work.run([&] { ++polls; });
    EXPECT_EQ(watched, work.run(PollHook()));
    EXPECT_GE(polls, work.fewest_polls);
    EXPECT_GE(work.fewest_polls, 3u);  // the text is large enough to show it
  }
}

struct Stop {};

// What the hook throws leaves the work unchanged, at the first poll and at
// a later one; the sanitized build checks that nothing it built is leaked.
TEST(PolledWork, AnExceptionFromTheHookEndsTheWork) {
  for (const PolledWork& work : polled_work()) {
    for (std::size_t stop_at : {1, 3}) {
      SCOPED_TRACE(std::string(work.name) + " stopped at poll " + std::to_string(stop_at));
      std::size_t polls = 0;
      EXPECT_THROW(work.run([&] {
        if (++polls == stop_at) throw Stop{};
      }),
                   Stop);
      EXPECT_EQ(polls, stop_at);
    }
  }
}

TEST(PolledWork, ADocumentParseReleasesItsOwnerWhenTheHookThrows) {
  const std::string& text = large_text();
  bool released = false;
  {
    SourceOwner owner(&text, [&](const void*) { released = true; });
    const SourceOwner caller_copy = owner;
    EXPECT_THROW(PyDocument(text.data(), text.size(), std::move(owner), [] { throw Stop{}; }), Stop);
    EXPECT_FALSE(released);  // the caller's copy still holds it
  }
  EXPECT_TRUE(released);
}

}  // namespace
}  // namespace brindlex
