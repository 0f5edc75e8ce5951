// Records read in pieces: the scanner's idea of a record, and tables from a
// stream fed in tiny pieces, with and without worker threads, equal to the
// table of the whole document.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/shred.h"
#include "record_reading.h"
#include "extract/extracted_table.h"
#include "stream/record_scanner.h"
#include "stream/record_starts.h"
#include "stream/record_stream.h"
#include "xpath/query.h"

namespace brindlex::stream {
namespace {

using Row = std::map<std::string, std::string>;  // the non-null cells of a row

// Copies out the bytes of each record the scanner reports. The scanner passes offsets, not text,
// so `buffer` must point at the scanned text before the scan begins and the text must stay in
// place until it ends.
struct Collect : RecordSink {
  std::vector<std::string> records;
  const char* buffer = nullptr;
  void record(std::size_t begin, std::size_t end) override {
    records.emplace_back(buffer + begin, end - begin);
  }
};

// Scans the whole text in a single call, from offset 0 and with the flag that says no more text
// follows, and returns the records in the order they were reported.
std::vector<std::string> records_of(const std::string& text, const std::string& name) {
  Collect sink;
  sink.buffer = text.data();
  ScanState state;
  scan_records(text.data(), text.size(), 0, true, name, state, sink);
  return sink.records;
}

// The name turns up in an entity value, a comment, a CDATA section, an instruction and an
// attribute value, and none of these may start a record. Nor may `items` or `itemx`, which only
// begin with the name. The nested item stays inside its outer record, so three records come out,
// and the end tag inside the last comment must not close the third.
TEST(RecordScanner, StepsOverMarkupThatMentionsTheName) {
  const std::string text =
      "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e '<item>'>]><r>"
      "<!-- <item>not</item> --><![CDATA[<item>]]><?pi <item>?>"
      "<item a='>' b=\"<item>\">1<item>nested</item></item>"
      "<items/><item/><itemx>no</itemx><item>2<!-- </item> --></item></r>";
  EXPECT_EQ(records_of(text, "item"),
            (std::vector<std::string>{"<item a='>' b=\"<item>\">1<item>nested</item></item>",
                                      "<item/>", "<item>2<!-- </item> --></item>"}));
}

// The text is scanned in two calls that share one state and one sink. The first sees only `cut`
// bytes and is told more will come; the second sees the whole text but starts at the offset the
// first returned. A record reported twice or lost at the seam changes the list, whichever byte the
// cut falls on, the two ends included.
TEST(RecordScanner, ResumesAtAnIncompleteConstruct) {
  const std::string text = "<r><item a='x'>1</item><!-- c --><item>2</item><item/><x/></r>";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    Collect sink;
    sink.buffer = text.data();
    ScanState state;
    const std::size_t resume = scan_records(text.data(), cut, 0, false, "item", state, sink);
    // The second call starts here, so an offset past the cut would skip bytes that no scan has
    // seen.
    ASSERT_LE(resume, cut);
    scan_records(text.data(), text.size(), resume, true, "item", state, sink);
    EXPECT_EQ(sink.records,
              (std::vector<std::string>{"<item a='x'>1</item>", "<item>2</item>", "<item/>"}));
  }
}

// Gives nothing for a null cell and an empty string for a valid cell without bytes, so the two
// stay distinct. A cell's end is the offset of the cell after it, so the offsets hold one more
// entry than there are cells.
std::optional<std::string> cell_text(const extract::StringColumn& column, std::uint64_t cell) {
  if (!extract::cell_is_valid(column, cell)) return std::nullopt;
  const auto begin = extract::cell_offset(column, cell);
  const auto end = extract::cell_offset(column, cell + 1);
  return std::string(column.data.data() + begin, end - begin);
}

// A list column's cell reads as its items between brackets, a null item as
// "-"; an empty list is left out like a null, since a chunk in which no
// record has the name has no such column at all.
std::vector<Row> rows_of(const extract::ExtractedTable& table) {
  // One map per row from the start: a row whose cells are all null stays as an empty map, and row
  // counts and positions still compare.
  std::vector<Row> rows(table.rows);
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const extract::StringColumn& column = table.columns[c];
    const ByteBuffer& list = table.list_offsets[c];
    for (std::uint64_t r = 0; r < table.rows; ++r) {
      if (!extract::is_list(list)) {
        if (auto text = cell_text(column, r)) rows[r][table.names[c]] = *text;
        continue;
      }
      // These offsets count cells of the column, not bytes: row r owns the cells from `begin` up
      // to but not including `end`, and each of those is then looked up as a cell of its own.
      const auto begin = extract::list_offset(list, r), end = extract::list_offset(list, r + 1);
      if (begin == end) continue;
      std::string items = "[";
      for (auto i = begin; i < end; ++i) {
        // Every item ends in a semicolon, so the items "a" and null read as "[a;-;]" and
        // neighbouring items do not run together.
        items += cell_text(column, static_cast<std::uint64_t>(i)).value_or("-") + ";";
      }
      rows[r][table.names[c]] = items + "]";
    }
  }
  return rows;
}

// The expected rows, found without the stream: the whole text is parsed into one node table and
// every element with the record's name becomes a row, at whatever depth. Nested records therefore
// have rows of their own, which the streamed tables must match.
std::vector<Row> whole_document_rows(const std::string& text, const ChunkSettings& settings) {
  const NodeTable table = shred(text.data(), text.size());
  auto rows = xpath::run_query(table, {table.root_index}, "//" + settings.record_name);
  extract::to_document_order(rows);
  // Two independent ways of finding the elements must agree before either serves as the reference.
  // The query result is put in document order first, since the comparison depends on order.
  EXPECT_EQ(rows, extract::elements_named(table, settings.record_name));
  if (settings.infer_columns) {
    return rows_of(extract::record_table(table, rows, settings.form, settings.list_columns));
  }
  // The views borrow the strings held by `settings`, which outlives the call below.
  std::vector<std::string_view> queries(settings.column_queries.begin(), settings.column_queries.end());
  return rows_of(extract::query_table(table, rows, settings.column_names, queries, settings.form,
                                      settings.list_columns));
}

// The largest size_t, so no piece range in streamed_rows contains it and it never equals a text's
// size: the workers are left running.
constexpr std::size_t kNever = static_cast<std::size_t>(-1);

// The rows of `text` fed in pieces of `piece` bytes; the workers are stopped
// before the byte at `stop_workers_at` is fed (at the end for text.size()).
std::vector<Row> streamed_rows(const std::string& text, const ChunkSettings& settings,
                               std::size_t piece, StreamLimits limits,
                               std::size_t stop_workers_at = kNever) {
  RecordStream stream(settings, limits);
  std::vector<Row> rows;
  extract::ExtractedTable table;
  // Takes tables until the stream has none to give. Without waiting it picks up what is ready
  // between pieces; with waiting, after finish(), it runs to the end of the stream. Rows are
  // appended in the order the tables arrive, so a table out of order fails the comparison.
  auto take = [&](bool wait) {
    while (stream.next(table, wait) == RecordStream::Poll::kTable) {
      for (Row& row : rows_of(table)) rows.push_back(std::move(row));
    }
  };
  for (std::size_t at = 0; at < text.size(); at += piece) {
    // True for the one piece whose half-open range holds the stop byte, and checked before that
    // piece is fed. With pieces of 7 and a stop at byte 10, the workers stop before byte 7 goes
    // in; only pieces of one byte stop exactly at the given place.
    if (at <= stop_workers_at && stop_workers_at < at + piece) stream.stop_workers();
    stream.feed(text.data() + at, std::min(piece, text.size() - at));
    take(false);
  }
  // With one-byte pieces the last range ends just below text.size(), so the loop does not reach
  // this stop. It falls after all the text is fed but before finish().
  if (stop_workers_at == text.size()) stream.stop_workers();
  stream.finish();
  take(true);
  // Holds only for a text that closes all its elements, so this helper cannot be used with a
  // truncated one.
  EXPECT_EQ(stream.truncated_bytes(), 0u);
  EXPECT_EQ(stream.open_element(), "");
  return rows;
}

// Holds five outermost items and one nested in the first, which makes six rows. The other mentions
// of the name, in the entity, comment, CDATA section and instruction, are no elements. Records sit
// at different depths and under two regions, and one attribute value contains a ">".
const std::string kDocument =
    "<?xml version='1.0'?>\n<!DOCTYPE r [<!ENTITY e '<item>'>]>\n<r><region>"
    "<item id='1' k=\"a>b\"><name>one &amp; two</name><n><item id='1.1'><name>inner</name></item></n></item>"
    "<!-- <item id='x'> --><![CDATA[</item><item>]]><?pi <item id='y'>?>"
    "<item id='2'/><other><item id='3'><name>th<![CDATA[r<e>e]]></name><extra>e</extra></item></other>"
    "</region><region><item id='4'><!--c4-->text<?p4 d?></item><item id='5'><name/></item></region></r>\n";

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Texts whose cuts fall inside every construct: each is read in blocks cut
// at every byte, at every pair of bytes (the shorter ones) and in blocks of
// every size, and must give what the serial scan gives.
const struct {
  const char* what;
  std::string text;
  const char* name;
} kCutTexts[] = {
    {"doctype, comments, sections, instructions, quoted values", kDocument, "item"},
    {"markup naming the record inside values and sections",
     "<r><item a='<item>' b=\"</item>\">x</item><!-- <item> </item> --><![CDATA[</item><item>]]>"
     "<?pi </item>?><item/><item c='>'>y<!----></item></r>",
     "item"},
    {"nested records", "<r><item><item>in</item><item/></item><item>b<n><item>c</item></n></item></r>",
     "item"},
    {"the record is the root", "<r><item><item>in</item></item></r><r/>", "r"},
    {"short comments and a comment left open", "<r><!----><item>1</item><!---->x<item/><!--></r>",
     "item"},
    {"an internal subset", "<!DOCTYPE r [<!ELEMENT item ANY><!ATTLIST item a CDATA '<item>'>]><r><item>1</item></r>",
     "item"},
    {"stray end tags at depth 0", "</x></x><item>1</item></r></r><item>2</item>x</item><item/>", "item"},
    {"past the depth limit", repeated("<a>", 300) + "<item>deep<item/></item>" + repeated("</a>", 290) +
                                 "<item>in</item>" + repeated("</a>", 12) + "<item>out</item>",
     "item"},
    {"records under a deep open element", repeated("<a>", 254) + "<item><b><c/></b></item><item/>" +
                                              repeated("</a>", 254),
     "item"},
    {"a record left open", "<r><item>1</item><item>2<sub>", "item"},
    {"a start tag cut off", "<r><item>1</item><item a='x", "item"},
    {"an empty record at the end", "<r><item>1</item><item/", "item"},
    {"an element left open after the records", "<r><item/></r>\n<second><item/>", "item"},
    {"a start tag left open after the records", "<r><item/></r><tail a='x", "item"},
    {"a record name cut off", "<r><item>1</item><ite", "item"},
};

// The serial reading is the reference for each text. Cuts at 0 and at text.size() are included, as
// are two equal cuts, so empty blocks at the front, in the middle and at the end must change
// nothing.
TEST(BlockScan, EveryCutGivesTheSerialScansRecords) {
  for (const auto& c : kCutTexts) {
    SCOPED_TRACE(c.what);
    const std::string& text = c.text;
    const testing::Reading serial = testing::read_serially(text, c.name);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      ASSERT_EQ(testing::read_in_blocks(text, c.name, {cut}), serial) << "cut at " << cut;
      // The number of pairs grows with the square of the length: a text of 200 bytes already has
      // 20,301 of them. Longer texts get the single cuts and the even blocks only.
      if (text.size() > 200) continue;
      for (std::size_t second = cut; second <= text.size(); ++second) {
        ASSERT_EQ(testing::read_in_blocks(text, c.name, {cut, second}), serial)
            << "cut at " << cut << " and " << second;
      }
    }
    for (std::size_t size = 1; size <= text.size(); ++size) {
      std::vector<std::size_t> cuts;
      // Cuts lie strictly inside the text: 25 bytes in blocks of 10 are cut at 10 and 20. A size
      // equal to the whole text gives no cut, hence one block.
      for (std::size_t at = size; at < text.size(); at += size) cuts.push_back(at);
      ASSERT_EQ(testing::read_in_blocks(text, c.name, cuts), serial) << "blocks of " << size;
    }
  }
}

// Blocks cut between records are taken from their own scans, not scanned
// again: every record after the first block arrives as a piece of its block.
TEST(BlockScan, ACleanCutIsNotScannedAgain) {
  // Counts which of the two callbacks each record arrives through: one is given a bare pointer,
  // the other the shared text of a block and a range in it.
  struct Count : stream::RecordHandler {
    int copied = 0, pieces = 0;
    void on_record(const char*, std::size_t, std::uint64_t) override { ++copied; }
    void on_block_record(const SharedText&, std::size_t, std::size_t, std::uint64_t) override {
      ++pieces;
    }
  };
  const std::string block = "<item a='1'><b>x</b></item>\n<item/>\n";
  RecordReader reader("item");
  Count count;
  for (int i = 0; i < 4; ++i) {
    auto text = std::make_shared<ByteBuffer>();
    // Only the first block opens the root, so the later ones begin in the middle of an element
    // that their own scan cannot know about.
    if (i == 0) text->append("<r>", 3);
    text->append(block.data(), block.size());
    // scan_block sees nothing but this block's bytes and the name; fitting its result to what came
    // before is left to the reader, which must therefore be fed the blocks in text order.
    reader.feed_block(text, scan_block(text->data(), text->size(), "item"), count);
  }
  // The root is never closed, yet the result is 0, since no record is open at the end.
  EXPECT_EQ(reader.finish(count), 0u);
  // Four blocks of two records each: those of the first block count as well.
  EXPECT_EQ(count.pieces, 8);
  EXPECT_EQ(count.copied, 0);
}

TEST(RecordStream, TinyPiecesAndChunksGiveTheWholeDocumentsRows) {
  ChunkSettings inferred;
  inferred.record_name = "item";
  // Each variant is a copy of an earlier one, so a setting added to `queried` after this point
  // reaches only the copies made later.
  ChunkSettings queried = inferred;
  queried.infer_columns = false;
  queried.column_names = {"id", "name", "all", "text", "comment"};
  queried.column_queries = {"@id", "name", ".", "text()", "comment()"};
  ChunkSettings decoded = queried;
  decoded.form = extract::TextForm::kDecoded;
  ChunkSettings inferred_lists = inferred;
  inferred_lists.list_columns = {"name", "id"};
  ChunkSettings queried_lists = queried;
  // Names and queries are matched by position, so the two lists must grow together.
  queried_lists.column_names.push_back("names");
  queried_lists.column_queries.push_back(".//name | name");
  queried_lists.list_columns = {"names"};
  for (const ChunkSettings* settings :
       {&inferred, &queried, &decoded, &inferred_lists, &queried_lists}) {
    const std::vector<Row> expected = whole_document_rows(kDocument, *settings);
    // In document order the ids are 1, 1.1, 2, 3, 4 and 5. The nested item takes the second place,
    // which puts item 4 at index 4.
    ASSERT_EQ(expected.size(), 6u);
    // Item 4 holds a comment and an instruction around its text: neither is
    // part of its text, and text() skips them.
    const Row& item4 = expected[4];
    // An inferred table keeps a record's own text in a column named after the record; the queried
    // ones get it from the "." query, under "all".
    EXPECT_EQ(item4.at(settings->infer_columns ? "item" : "all"), "text");
    if (!settings->infer_columns) {
      EXPECT_EQ(item4.at("text"), "text");
      EXPECT_EQ(item4.at("comment"), "c4");
    }
    for (unsigned threads : {0u, 2u}) {
      for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64},
                                kDocument.size()}) {
        for (std::size_t batch : {1, 2, 100}) {
          SCOPED_TRACE("threads " + std::to_string(threads) + ", piece " + std::to_string(piece) +
                       ", batch " + std::to_string(batch));
          StreamLimits limits;
          limits.threads = threads;
          limits.batch_records = batch;
          // A limit of 1 is smaller than any record here, while 4096 is larger than the whole
          // document, which leaves the batch size to decide where tables end.
          limits.chunk_bytes = piece == 1 ? 1 : 4096;
          EXPECT_EQ(streamed_rows(kDocument, *settings, piece, limits), expected);
        }
      }
    }
  }
}

TEST(RecordStream, ATruncatedTextCountsItsOpenRecord) {
  const struct {
    const char* tail;
    std::size_t truncated;
  } cases[] = {
      {"<item>3<sub>", 12},
      // A start tag cut off by the end still makes an element for the parser.
      {"<item", 5},
      {"<item a='x", 10},
      {"<item/", 0},   // complete: the parser ends the tag at the "/"
      {"<items", 0},   // another name
      {"<!-- <item>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    // Two complete records come before every tail, so there is a table to read even when the tail
    // adds no row.
    const std::string text = std::string("<r><item>1</item><item>2</item>") + c.tail;
    ChunkSettings settings;
    settings.record_name = "item";
    RecordStream stream(settings, StreamLimits{});
    stream.feed(text.data(), text.size());
    stream.finish();
    extract::ExtractedTable table;
    ASSERT_EQ(stream.next(table, true), RecordStream::Poll::kTable);
    // An open record is counted in bytes but gets no row. "<item/" is the exception among the
    // tails: it counts as complete, so it adds a third row and no truncated bytes.
    EXPECT_EQ(table.rows, std::string(c.tail) == "<item/" ? 3u : 2u);
    EXPECT_EQ(stream.next(table, true), RecordStream::Poll::kDone);
    // The count runs from the start of the open record to the end of the text: "<item>3<sub>" is 6
    // + 1 + 5 = 12 bytes. It is read once the stream has reported that it is done.
    EXPECT_EQ(stream.truncated_bytes(), c.truncated);
  }
}

TEST(RecordStream, NamesTheOutermostElementTheTextLeavesOpen) {
  const struct {
    const char* text;
    const char* open;
  } cases[] = {
      {"<r><item>1</item><item>2</item>", "r"},
      {"<r><item>1</item><item>2</item></r>", ""},
      {"<?xml version='1.0'?><catalog><region><item/></region>", "catalog"},
      {"<r><item/></r>\n<second><item/>", "second"},
      {"<r><item/></r><tail a='x", "tail"},  // a start tag the end cut off
      {"<r><item/></r><!-- a comment the end cut off", ""},
      {"<item/><item/>", ""},
      {"<r><item/></r", "r"},  // an end tag cut off closes nothing
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    // One byte at a time splits every tag and name, the whole text at once splits none, and the
    // answer must be the same.
    for (std::size_t piece : {std::size_t{1}, text.size()}) {
      SCOPED_TRACE(text + ", piece " + std::to_string(piece));
      ChunkSettings settings;
      settings.record_name = "item";
      RecordStream stream(settings, StreamLimits{});
      for (std::size_t at = 0; at < text.size(); at += piece) {
        stream.feed(text.data() + at, std::min(piece, text.size() - at));
      }
      stream.finish();
      // In none of these texts is a record itself left open, so nothing counts as truncated even
      // where another element is.
      EXPECT_EQ(stream.truncated_bytes(), 0u);
      EXPECT_EQ(stream.open_element(), c.open);
    }
  }
}

TEST(RecordStream, StoppedWorkersLeaveTheRestToTheCallingThread) {
  ChunkSettings settings;
  settings.record_name = "item";
  settings.infer_columns = false;
  settings.column_names = {"id"};
  settings.column_queries = {"@id"};
  const std::vector<Row> expected = whole_document_rows(kDocument, settings);
  StreamLimits limits;
  limits.threads = 2;
  limits.batch_records = 1;
  // Stops before the first byte, halfway, and after the last byte but before finish(). One record
  // per batch gives the workers many small tables, and the rows must still come out complete, in
  // order and without repeats.
  for (std::size_t stop_at : {std::size_t{0}, kDocument.size() / 2, kDocument.size()}) {
    SCOPED_TRACE(stop_at);
    EXPECT_EQ(streamed_rows(kDocument, settings, 1, limits, stop_at), expected);
  }
}

TEST(RecordStream, AStreamLeftUnreadStopsItsWorkers) {
  ChunkSettings settings;
  settings.record_name = "i";
  StreamLimits limits;
  limits.threads = 2;
  // With one record per batch, the three records make several tables that nobody takes.
  limits.batch_records = 1;
  RecordStream stream(settings, limits);
  const std::string text = "<r><i>1</i><i>2</i><i>3</i></r>";
  stream.feed(text.data(), text.size());
  // Destroyed with tables waiting and no finish(): must neither hang nor leak.
}

TEST(RecordStarts, FirstRecordAtOrAfterEachTarget) {
  //                        0         1         2         3         4
  //                        0123456789012345678901234567890123456789012345
  const std::string text = "<r><i>1</i><!--<i>--><i>2<i/></i>x<i>3</i></r>";
  const std::vector<std::uint64_t> targets{0, 3, 4, 12, 21, 22, 36, 40};
  // A target that is itself a record's start gives that start (3 gives 3). Target 12 passes over
  // the name in the comment to 21, and 22 passes over the nested record at 25 to 34. Past the last
  // start the answer is the text's length, 46.
  const std::vector<std::uint64_t> expected{3, 3, 21, 21, 21, 34, 46, 46};
  for (std::size_t piece : {std::size_t{1}, std::size_t{5}, text.size()}) {
    RecordStarts starts("i", targets);
    for (std::size_t at = 0; at < text.size(); at += piece) {
      starts.feed(text.data() + at, std::min(piece, text.size() - at));
    }
    EXPECT_EQ(starts.finish(), expected) << "piece " << piece;
  }
}

}  // namespace
}  // namespace brindlex::stream
